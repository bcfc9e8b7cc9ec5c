#pragma once

#include <QDialog>
#include <QString>

class KYChangePassword;
class Ui_KYSystemSetup;

// The local accounts' set-up: eight rows, one per account (row N is account
// N-1), each with its may-log-in right, its name, ten further rights and its
// password. Row 1 is the administrator, whose name and rights are fixed.
// Nothing is stored before OK (Apply); then everything goes to the account
// manager, which rewrites the account file. One instance lives with the main
// window and is reloaded before every showing.
class KYSystemSetup : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kRows = 8;
    static constexpr int kWidth = 943;
    static constexpr int kHeight = 411;

    explicit KYSystemSetup(QWidget *parent = nullptr);
    ~KYSystemSetup() override;

    // Fills rows 2 to 8 from the account manager and forgets pending passwords.
    void loadAccounts();
    // KYChangePassword::checkUser of the name: 2 when the account has no password.
    int checkPasswordSet(const QString &name) const;

    KYChangePassword *changePasswordWidget = nullptr;
    bool passwordChanged[kRows] = {};
    QString newPassword[kRows];

public slots:
    void pressApply();
    bool changePassword1();
    bool changePassword2();
    bool changePassword3();
    bool changePassword4();
    bool changePassword5();
    bool changePassword6();
    bool changePassword7();
    bool changePassword8();
    // A new password from the change-password window, pending until Apply.
    bool changePassword(int row, const QString &password);

private slots:
    void slotSetSiteList2(bool checked);
    void slotSetSiteList3(bool checked);
    void slotSetSiteList4(bool checked);
    void slotSetSiteList5(bool checked);
    void slotSetSiteList6(bool checked);
    void slotSetSiteList7(bool checked);
    void slotSetSiteList8(bool checked);
    void slotSetPlayback2(bool checked);
    void slotSetPlayback3(bool checked);
    void slotSetPlayback4(bool checked);
    void slotSetPlayback5(bool checked);
    void slotSetPlayback6(bool checked);
    void slotSetPlayback7(bool checked);
    void slotSetPlayback8(bool checked);

protected:
    void changeEvent(QEvent *event) override;

private:
    // Row 1..8 as the form's index.
    bool openPasswordChange(int row);
    // Playback needs Site List: unchecking one unchecks the other, checking
    // the other checks the one.
    void siteListClicked(int row, bool checked);
    void playbackClicked(int row, bool checked);
    // The first typed name of rows 2 to 8 that cannot be an account name
    // (a folder name), or -1 when all can.
    int firstRefusedName() const;
    bool storeAccounts();

    Ui_KYSystemSetup *ui;
};
