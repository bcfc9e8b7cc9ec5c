#include "client/setup/kynamerule.h"

#include "client/shell/settingsapplicationname.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace KYNameRule {

const char kForbidden[] = "\\/:*?\"<>|,";

const char kSiteNameMessage[] =
    "Site name cannot contain the following characters:\n \\ / : * ? \" < > | , \n";
const char kShortMessage[] = "Cannot contain the following characters: \\ / : * ? \" < > | ,";

bool containsForbidden(const QString &text, const char *forbidden)
{
    for (const char *c = forbidden; *c; ++c) {
        if (text.contains(QLatin1Char(*c)))
            return true;
    }
    return false;
}

QString cleaned(const QString &text, const char *forbidden)
{
    QString result = text;
    for (const char *c = forbidden; *c; ++c)
        result.remove(QLatin1Char(*c));
    return result;
}

namespace {

// Steps 4 and 5: the cleaned text, the cursor at its end, the focus in the field.
void putCleaned(QLineEdit *field, const QString &text, const char *forbidden)
{
    const QString clean = cleaned(text, forbidden);
    field->setText(clean);
    field->setCursorPosition(clean.size());
    field->setFocus(Qt::OtherFocusReason);
}

} // namespace

bool applyWithBox(QLineEdit *field, const QString &message, const char *forbidden)
{
    const QString text = field->text();
    if (!containsForbidden(text, forbidden))
        return false;
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(KY_PRODUCT_NAME), message);
    box.exec();
    putCleaned(field, text, forbidden);
    return true;
}

bool applyWithLabel(QLineEdit *field, QLabel *label, const QString &message)
{
    const QString text = field->text();
    if (!containsForbidden(text))
        return false;
    label->setText(message);
    putCleaned(field, text, kForbidden);
    return true;
}

} // namespace KYNameRule
