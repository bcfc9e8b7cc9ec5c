#pragma once

#include "common/sites/discoverinfo.h"
#include "common/sites/kyaddedunit.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class KYDiscovery;
class KYSiteAdd;
class KYSiteManager;
class KYWebClient;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class KYSiteSetup;
}

// The site list set-up: the units found on the LAN beside the site list in
// folders, and a direct find of one unit by address. The site tree is a
// working copy filled from the registry at each opening; OK hands it to the
// main window, which writes the site list file from it and connects every
// unit again; Cancel drops it.
//
// Units added here are kept as discovery records in addedUnits, their tree
// items marked "n" + the record's own uuid; units of the registry deleted
// here are listed in removedUuids. Both lists are emptied at each opening.
//
// GUI thread; the LAN search's receive loop runs on its own thread and
// reaches the LAN list through queued signals.
class KYSiteSetup : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kFindTimeoutMs = 10000;
    static constexpr int kDefaultFindPort = 80;

    explicit KYSiteSetup(QWidget *parent = nullptr);
    ~KYSiteSetup() override;

    // The registry whose sites the tree shows (the main window's).
    void setSiteManager(KYSiteManager *sites) { m_sites = sites; }

    std::vector<std::unique_ptr<discoverInfo>> addedUnits;
    QStringList removedUuids;
    KYDiscovery *discovery = nullptr;

    // The record of an added unit by its uuid (without the "n"); null when none.
    discoverInfo *findAddedUnit(const QString &uuid) const;
    // findAddedUnit as the registry's save asks it.
    KYAddedUnitLookup addedUnitLookup() const;
    // True when a unit of any folder under `root` shows exactly `name`.
    static bool isExistSiteName(QTreeWidgetItem *root, const QString &name);

    // The receiver of refreshTree tells whether the site list file was
    // written; only then does OK end the dialog.
    void setSiteListSaved(bool saved) { m_saved = saved; }
    // Empties addedUnits and removedUuids (after the main window took an OK).
    void clearSetupLists();

    QTreeWidget *siteTree() const;
    QTreeWidget *lanTree() const;

    // Tests: a shorter direct-find wait.
    void setFindTimeoutMs(int ms) { m_findTimeoutMs = ms; }
    bool isFinding() const { return findTimerId != 0; }
    const discoverInfo &foundRecord() const { return foundUnit; }

signals:
    // OK: the site tree to save. Connected directly: the receiver saves at
    // once and answers with setSiteListSaved().
    void refreshTree(QTreeWidget *tree);

public slots:
    void loadForRemoteSite();
    void refreshNetwork();
    void addSite();
    void addFindSite();
    void newFolder();
    void deleteSite();
    void moveUpSite();
    void moveDownSite();
    void httpDone(int id, bool error, const QByteArray &body);
    void FindUnit();
    void applySetup();
    void cancel();

private slots:
    void slotEditdIpPort(const QString &text);

protected:
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The folder a new unit goes to: the current folder, the current unit's
    // folder, else the first folder.
    QTreeWidgetItem *targetFolder() const;
    // Runs the add-site dialog until it is cancelled (false) or yields a
    // name no unit of the tree shows.
    bool runSiteAdd(KYSiteAdd &dialog);
    // Keeps a copy of the found unit with what the add-site dialog says and
    // puts its item into the folder.
    void addUnit(const discoverInfo &found, const KYSiteAdd &dialog, QTreeWidgetItem *folder);
    void moveSite(bool up);
    void stopDiscovery();
    // Ends the running direct find's wait: its timer and its wait cursor.
    void endFindWait();
    // Empties the found unit's labels and record; Add goes off.
    void clearFoundUnit();
    // The found unit cleared and OK off, as OK and Cancel leave the dialog.
    void resetDirectFind();
    void reportDiscoveryFailure();

    Ui::KYSiteSetup *ui;
    KYSiteManager *m_sites = nullptr;
    KYWebClient *http = nullptr;
    int findTimerId = 0;
    int m_findRequest = 0;
    int m_findTimeoutMs = kFindTimeoutMs;
    QString findHost;
    int findPort = 0;
    discoverInfo foundUnit;
    bool m_saved = false;
    // A broadcast failure to show once the dialog is on screen.
    QString m_pendingDiscoveryError;
    // The broadcast failure told in this opening of the dialog.
    QString m_shownDiscoveryError;
};
