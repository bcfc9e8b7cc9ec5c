#pragma once

#include <QDialog>
#include <QStringList>

class KYAccountManager;
class QComboBox;
class QPushButton;

// "Export Site Configuration": gives other local accounts the administrator's
// set-up by replacing an account's data folder ("<home>/tessiv/<name>") with a
// copy of "<home>/tessiv/admin". One account, or every account but the
// administrator ("All Users").
class KYExportSiteConf : public QDialog
{
    Q_OBJECT

public:
    // The accounts are read from `accounts` (the program's account manager
    // when none is given); the folders lie under `homePath`.
    explicit KYExportSiteConf(QWidget *parent, KYAccountManager *accounts = nullptr,
                              const QString &homePath = QString());

    // Replaces the account's data folder by a copy of the administrator's.
    // Refused (false, nothing touched) when the administrator's folder is
    // missing, the name cannot name a folder, or it names the source itself.
    bool setExport(const QString &name);

    QComboBox *combo;
    QPushButton *button;
    QStringList entries;

public slots:
    void slotApply();

private:
    QWidget *m_parent;
    QString m_home;
};
