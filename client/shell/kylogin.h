#pragma once

#include <QDialog>

namespace Ui {
class KYLogin;
}

// The login dialog: names a local account and its password before the main
// window is shown, pre-filled from the remembered login. In set-up mode it
// only edits the remembered login and checks nothing.
class KYLogin : public QDialog
{
    Q_OBJECT

public:
    explicit KYLogin(bool setupMode, QWidget *parent = nullptr);
    ~KYLogin() override;

    // True only when an account check of Login() accepted the account.
    bool loginAccepted = false;
    bool setupMode = false;

    bool eventFilter(QObject *object, QEvent *event) override;

public slots:
    void AutoLogin(bool checked);
    void Login();
    void Cancel();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void slotClearPassword();

private:
    Ui::KYLogin *ui;
};
