/*
 * Asks for a user name and password and hands them to the global account manager. The constructor
 * fills the form from what the manager remembers; Login() checks the entries, stores them with the
 * three ticks and closes. In setup mode the check is left out and the entries are only stored.
 * Whether a login succeeded is told by loginAccepted, not by the dialog's result, as both buttons
 * just close the window.
 */
#include "client/shell/kylogin.h"

#include "client/clientglobals.h"
#include "client/shell/settingsapplicationname.h"
#include "client/shell/translationfiles.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyaccountmanager.h"
#include "ui_kylogin.h"

#include <QMessageBox>
#include <QMouseEvent>

namespace {

const char kOn[] = "1";

void showLoginMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QLatin1String(KY_PRODUCT_NAME), text, QMessageBox::Ok);
    box.exec();
}

} // namespace

KYLogin::KYLogin(bool setupMode, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::KYLogin)
{
    ui->setupUi(this);

    // The Russian texts are longer.
    if (russianTranslationPresent())
        setMinimumSize(365, 195);

    // Without an account manager the fields stay empty and Login() returns at once.
    if (g_accountManager) {
        if (g_accountManager->lastRName == QLatin1String(kOn)) {
            ui->checkSaveUserName->setChecked(true);
            ui->editUserName->setText(g_accountManager->lastUserName);
        }
        if (g_accountManager->lastRPass == QLatin1String(kOn)) {
            ui->checkSavePassword->setChecked(true);
            ui->editPassword->setText(g_accountManager->getLastPassword());
        }
        if (g_accountManager->lastAutoLogin == QLatin1String(kOn))
            ui->checkAutoLogin->setChecked(true);
    }
    // Typing then replaces the remembered name, which also clears the password.
    ui->editUserName->selectAll();
    ui->editUserName->installEventFilter(this);

    // Set to true only by a passed check, so it stays false after Cancel and in setup mode.
    loginAccepted = false;
    this->setupMode = setupMode;
    if (setupMode)
        ui->btnLogin->setText(tr("OK"));

    // Made after the pre-fill, so filling the name keeps the remembered password.
    connect(ui->checkAutoLogin, &QCheckBox::clicked, this, &KYLogin::AutoLogin);
    connect(ui->btnLogin, &QPushButton::clicked, this, &KYLogin::Login);
    connect(ui->btnCancel, &QPushButton::clicked, this, &KYLogin::Cancel);
    connect(ui->editUserName, &QLineEdit::textChanged, this, &KYLogin::slotClearPassword);
}

KYLogin::~KYLogin()
{
    delete ui;
}

// Logging in automatically needs both the name and the password kept, so ticking it ticks those
// too. Unticking leaves them as they are.
void KYLogin::AutoLogin(bool checked)
{
    if (checked) {
        ui->checkSaveUserName->setChecked(true);
        ui->checkSavePassword->setChecked(true);
    }
}

void KYLogin::Login()
{
    const QString name = ui->editUserName->text();
    const QString password = ui->editPassword->text();
    if (!g_accountManager)
        return;
    if (!setupMode) {
        // 0 lets the user in, a negative result means wrong entries and a positive one a refused
        // permission. After either message the dialog stays open for another try.
        const int result = g_accountManager->accountCheck(name, password);
        KY_LOG << "Login:" << name << "result" << result;
        if (result < 0) {
            showLoginMessage(tr("Invalid account information was entered.\nPlease try again with correct information"));
            return;
        }
        if (result > 0) {
            showLoginMessage(tr("Permission Denied.\nContact the administrator for permission questions."));
            return;
        }
        loginAccepted = true;
    }
    g_accountManager->lastAccountUpdate(name, password, ui->checkSaveUserName->isChecked(),
                                        ui->checkSavePassword->isChecked(), ui->checkAutoLogin->isChecked());
    close();
}

void KYLogin::Cancel()
{
    close();
}

// Runs on every change of the name, even a single letter: the password belonged to the name before
// it.
void KYLogin::slotClearPassword()
{
    ui->editPassword->clear();
}

bool KYLogin::eventFilter(QObject *object, QEvent *event)
{
    // Done on release, because the press before it sets the cursor and drops the selection. The
    // event still goes on to the field.
    if (object == ui->editUserName && event->type() == QEvent::MouseButtonRelease)
        ui->editUserName->selectAll();
    return QDialog::eventFilter(object, event);
}

void KYLogin::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // This puts the designed text back on the login button, so setup mode has to set its own
        // again.
        ui->retranslateUi(this);
        if (setupMode)
            ui->btnLogin->setText(tr("OK"));
    }
}
