#include "client/setup/kysetupmessage.h"

#include "client/shell/settingsapplicationname.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace KYSetupMessage {

namespace {

const char kRussianTranslation[] = "/translations/tessiv_ru.qm";

int show(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons, QWidget *parent)
{
    QMessageBox box(icon, QLatin1String(KY_PRODUCT_NAME), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void warning(const QString &text, QWidget *parent)
{
    show(QMessageBox::Warning, text, QMessageBox::Ok, parent);
}

void critical(const QString &text, QWidget *parent)
{
    show(QMessageBox::Critical, text, QMessageBox::Ok, parent);
}

void information(const QString &text, QWidget *parent)
{
    show(QMessageBox::NoIcon, text, QMessageBox::Ok, parent);
}

bool question(const QString &text, QWidget *parent)
{
    return show(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, parent) == QMessageBox::Yes;
}

bool russianTranslationPresent()
{
    return QFileInfo::exists(QCoreApplication::applicationDirPath() + QLatin1String(kRussianTranslation));
}

} // namespace KYSetupMessage
