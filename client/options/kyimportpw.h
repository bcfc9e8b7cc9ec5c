#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Import Password": finds the export's marker for the chosen folder, reads
// the stored password and the one-time flag, and takes one password attempt.
class KYImportPW : public QDialog
{
    Q_OBJECT

public:
    explicit KYImportPW(QWidget *parent = nullptr, const QString &homePath = QString());
    ~KYImportPW() override;

    // True when the password dialog is to be shown: a marker lies in the
    // folder or its parent, the folder is not the configuration root, and the
    // marker is an export's. Otherwise the operator has been told why.
    bool checkImportFolder(const QString &folder);
    // Reads the marker at configPath; sets oneTime; the stored password, or
    // an empty text after a message (ok false).
    QString readConfigFile(bool *ok = nullptr);

    QString storedPassword;
    bool passwordAccepted = false;
    bool oneTime = false;
    QString configPath;

    QLabel *label;
    QLineEdit *editPassword;
    QPushButton *btnOk, *btnCancel;

public slots:
    void checkPassword();

private:
    QString m_home;
};
