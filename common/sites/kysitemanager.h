#pragma once

#include "common/sites/kyaddedunit.h"
#include "common/sites/siteinfo.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTreeWidget;

// Modes of KYSiteManager::fillTree.
constexpr int KY_FILL_TREE_MAIN = 0;     // main site tree: records remember their unit items
constexpr int KY_FILL_TREE_SETUP = 1;    // site set-up and scheduled-download dialogs
constexpr int KY_FILL_TREE_CAMERAS = 2;  // favourite editor: camera items under units that answered
constexpr int KY_FILL_TREE_REPORT = 4;   // status-report selection: checkable items

// The registry of configured units: the records of the site list file, their
// lookups, the file itself and the site trees.
//
// Threads: every member runs on the thread the registry lives on (the GUI
// thread). Records are written only there. A unit's control connection, which
// reports from its own thread, copies what it reports and posts it to the
// apply* members (they are invokable: QMetaObject::invokeMethod with
// Qt::QueuedConnection), so no record, camera-name block or file is written
// from another thread.
class KYSiteManager : public QObject
{
    Q_OBJECT

public:
    explicit KYSiteManager(QObject *parent = nullptr);
    // Frees every record, also those of earlier loads; control connections
    // must have been released before.
    ~KYSiteManager() override;

    QString sitePath() const { return m_sitePath; }
    void setSitePath(const QString &path) { m_sitePath = path; }

    // The records in list order (file order after a load).
    const QList<siteInfo *> &sites() const { return m_sites; }

    // Lookups and edits.
    siteInfo *findSite(const QString &uuid) const;
    bool isSiteNameUsed(const QString &uuid, const QString &name) const;
    int maxSiteNameLength() const;
    void renameFolder(const QByteArray &oldName, const QByteArray &newName);
    void renameFolder(const QString &oldName, const QString &newName)
    {
        renameFolder(oldName.toUtf8(), newName.toUtf8());
    }
    // Takes a tile copy's colour values of its curChannel into the registry's
    // record and marks them saved in the copy.
    void saveColorControl(siteInfo *copy);

    // The site list file. loadXML replaces the list (earlier records stay
    // valid until the registry is destroyed); saveXML refuses an empty list.
    bool loadXML();
    bool saveXML();

    // Clears the tree and fills it with the folders and units; false when the
    // registry has no records.
    bool fillTree(QTreeWidget *tree, int mode);
    // Writes the site set-up dialog's tree as the new site list file; units
    // added in the dialog are resolved by `findAddedUnit`. The records are not
    // changed: the caller reloads.
    bool saveSiteSetupResult(QTreeWidget *tree, const KYAddedUnitLookup &findAddedUnit);

    // Resource path of a unit's icon from its type and state; empty for an
    // unknown type.
    static QString unitIconPath(const siteInfo &site);

    // Record updates from a unit's reports (GUI thread). Each returns the
    // updated record, or null when no record has the uuid.
    //
    // The unit reported another MAC address: new identity texts and counts,
    // camera names "CAM1".. and every per-channel, relay and disk value reset.
    Q_INVOKABLE siteInfo *applyUnitInfoChange(const QString &uuid, const QByteArray &mac, const QByteArray &model,
                                              int cameras, int audio, int sensors, int relays);
    // Device information: versions and model.
    Q_INVOKABLE siteInfo *applyDeviceInfo(const QString &uuid, int firmwareVersion, int hardwareVersion,
                                          const QString &model);
    // Unit information: counts and motion grid. A changed camera count resizes
    // the camera-name block, keeping the names it had and naming new channels "CAM%d".
    Q_INVOKABLE siteInfo *applyDvrInfo(const QString &uuid, int cameras, int audio, int sensors, int relays,
                                       int motionWidth, int motionHeight);

private:
    void clearList();

    QString m_sitePath;
    QList<siteInfo *> m_sites;
    // Records of earlier loads: their addresses may still travel in queued
    // signals, so they live as long as the registry.
    QList<siteInfo *> m_retired;
};
