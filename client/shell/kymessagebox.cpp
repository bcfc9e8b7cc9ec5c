#include "client/shell/kymessagebox.h"

#include "client/shell/settingsapplicationname.h"

QMessageBox *KYMessageBox::open(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    auto *box = new QMessageBox(icon, QLatin1String(KY_PRODUCT_NAME), text, QMessageBox::Ok, parent,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return box;
}
