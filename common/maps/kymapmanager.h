#pragma once

#include "common/maps/kymapinfo.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
struct siteInfo;

// The maps of the logged-in user, read from orvamap.xml, their lookups and
// the map tree (map entries, their sites, the sites' devices). It owns the
// map records; the sites belong to the site registry, whose list it reads.
// GUI thread only.
class KYMapManager : public QObject
{
    Q_OBJECT

public:
    explicit KYMapManager(bool ownsSiteList, QObject *parent = nullptr);
    ~KYMapManager() override;

    // The client never hands the list over: the registry keeps it.
    const bool ownsSiteList;
    QString mapFile;
    QString siteFile; // stored only
    KYMapList maps;
    // The registry's list, read by findSite; null until the main window sets it.
    const QList<siteInfo *> *siteList = nullptr;

    int mapCount() const { return int(maps.size()); }
    void setFilePaths(const QString &mapFilePath, const QString &siteFilePath);
    // The empty map file at path; false (nothing written) when it cannot.
    bool createEmptyMapFile(const QString &path);
    // Replaces the maps by the content of mapFile; false (no maps) when the
    // file cannot be read, is not XML or has another root.
    bool loadMapFile();
    void clearMaps();

    mapInfo *mapAt(int index) const;
    QString mapNameAt(int index) const;
    // Position of the first map with that uuid (exact text); -1 when none.
    int mapIndexByUuid(const QString &uuid) const;
    // First site of the list with that uuid (exact text); null for empty text.
    siteInfo *findSite(const QString &uuid) const;

    // Where a map's picture lies: an absolute path as stored; a relative one
    // inside the map file's folder; a path written on another system (a
    // drive letter or backslashes) by its base name in that folder.
    QString picturePath(const mapInfo &map) const;

    // Rebuilds the tree; false (tree empty) without maps.
    bool buildMapTree(QTreeWidget *tree);
    // Renews the camera entries of the site under every map; true when one
    // was set.
    bool refreshMapViewTree(QTreeWidgetItem *root, const siteInfo *site);
    // The entry of the site under a map entry of that uuid; null when none.
    QTreeWidgetItem *findSiteItem(QTreeWidgetItem *root, const QString &mapUuid, const QString &siteUuid) const;

    // The device part of a tree entry and of a canvas item's label: the
    // camera's name (empty for a channel the site lacks), "Sensor%1",
    // "Relay%1"; `sensorPrefix` puts the tree's ":" before a sensor's label.
    static QString deviceLabel(const mapItemInfo &item, const siteInfo &site, bool sensorPrefix = false);

private:
    QIcon m_folderIcon, m_dvrIcon, m_nvrIcon, m_ipcamIcon, m_cameraIcon, m_sensorIcon, m_relayIcon;
};
