/*
 * Shows the designed form as a splash-screen window and empties its title whenever the language
 * changes.
 */
#include "client/shell/kyinfodialog.h"

#include "ui_kyinfodialog.h"

KYInfoDialog::KYInfoDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::KYInfoDialog)
{
    ui->setupUi(this);
    // Replaces the dialog's flags altogether.
    setWindowFlags(Qt::SplashScreen);
}

KYInfoDialog::~KYInfoDialog()
{
    delete ui;
}

void KYInfoDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(QString());
}
