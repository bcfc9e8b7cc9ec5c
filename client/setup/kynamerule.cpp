#include "client/setup/kynamerule.h"

#include "client/settingsapplicationname.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace KYNameRule {

const char kForbidden[] = "\\/:*?\"<>|,";

const char kSiteNameMessage[] =
    "Site name cannot contain the following characters:\n \\ / : * ? \" < > | , \n";
const char kShortMessage[] = "Cannot contain the following characters: \\ / : * ? \" < > | ,";

bool containsForbidden(const QString &text)
{
    for (const char *c = kForbidden; *c; ++c) {
        if (text.contains(QLatin1Char(*c)))
            return true;
    }
    return false;
}

QString cleaned(const QString &text)
{
    QString result = text;
    for (const char *c = kForbidden; *c; ++c)
        result.remove(QLatin1Char(*c));
    return result;
}

namespace {

// Steps 4 and 5: the cleaned text, the cursor at its end, the focus in the field.
void putCleaned(QLineEdit *field, const QString &text)
{
    const QString clean = cleaned(text);
    field->setText(clean);
    field->setCursorPosition(clean.size());
    field->setFocus(Qt::OtherFocusReason);
}

} // namespace

bool applyWithBox(QLineEdit *field, const QString &message)
{
    const QString text = field->text();
    if (!containsForbidden(text))
        return false;
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(KY_PRODUCT_NAME), message);
    box.exec();
    putCleaned(field, text);
    return true;
}

bool applyWithLabel(QLineEdit *field, QLabel *label, const QString &message)
{
    const QString text = field->text();
    if (!containsForbidden(text))
        return false;
    label->setText(message);
    putCleaned(field, text);
    return true;
}

} // namespace KYNameRule
