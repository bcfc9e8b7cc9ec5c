#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class KYChangePassword;
}

// Results of KYChangePassword::accountCheck.
constexpr int KY_PASSWORD_FILE_ERROR = -1;    // no account file, or not one
constexpr int KY_PASSWORD_MATCH = 0;
constexpr int KY_PASSWORD_MISMATCH = 1;
constexpr int KY_PASSWORD_NEW_USER = 2;       // no such user, or no password stored

// The window in which the password of one row of the account set-up is
// changed: the current password is checked against the account file as
// stored, the new one is asked for twice and handed back by a signal; it is
// stored only by the set-up's Apply. A user without a stored password is a
// new user and is asked for no current password.
class KYChangePassword : public QWidget
{
    Q_OBJECT

public:
    // Account files larger than this are not account files.
    static constexpr qint64 kMaxAccountFileBytes = 1 << 20;

    explicit KYChangePassword(QWidget *parent = nullptr);
    ~KYChangePassword() override;

    // The set-up's row (1..8) being changed and its user name as typed there.
    int row = 0;
    QString userName;

    // The account file read; empty: the program's account manager's file.
    void setAccountFilePath(const QString &path) { m_accountFilePath = path; }
    QString accountFilePath() const;

    // The first account of that name decides: KY_PASSWORD_* above.
    int accountCheck(const QString &name, const QString &password) const;
    // accountCheck with an empty password: KY_PASSWORD_NEW_USER when the
    // account has no password yet.
    int checkUser(const QString &name) const { return accountCheck(name, QString()); }
    // The digest the account file stores after its "ZARIM" marker.
    static QString passwordDigest(const QString &password);

signals:
    void changePassword(int row, const QString &password);

public slots:
    bool checkChangePassword();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Ui::KYChangePassword *ui;
    QString m_accountFilePath;
};
