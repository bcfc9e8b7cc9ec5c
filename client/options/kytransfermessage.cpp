/*
 * Wraps QMessageBox's static calls, which block in a nested event loop until the operator has
 * answered.
 */
#include "client/options/kytransfermessage.h"

#include "client/shell/settingsapplicationname.h"

#include <QMessageBox>

namespace KYTransferMessage {

void warning(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QLatin1String(KY_PRODUCT_NAME), text, QMessageBox::Ok);
}

void information(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, QLatin1String(KY_PRODUCT_NAME), text, QMessageBox::Ok);
}

bool question(QWidget *parent, const QString &text)
{
    // Compared with Yes rather than with No, so any other result counts as a refusal.
    return QMessageBox::question(parent, QLatin1String(KY_PRODUCT_NAME), text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

} // namespace KYTransferMessage
