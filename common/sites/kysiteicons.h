#pragma once

#include <QString>

struct siteInfo;
class QTreeWidgetItem;

// The site tree's icon rules: which picture a unit item and a camera item
// show for the record's state. Pure functions of the record, plus the one
// step that puts the chosen pictures on the record's tree items.
class KYSiteIcons
{
public:
    enum class UnitState { Connected, Viewed, Event, LoginFailed, Disconnected };

    // "dvr", "nvr" or "ipcam" by siteInfo::type; empty for any other type.
    static QString typePrefix(int type);
    // ":/img/dvr_cam/<prefix><state>.png"; an unknown type gives a path
    // that names no resource (the item then shows no picture).
    static QString unitIconPath(int type, UnitState state);
    // The state of a logged-in unit: Event when a camera below the count has
    // video loss, an alarm, panic or motion; else Viewed while a camera is
    // shown live; else Connected. Counts are clamped to the 64 channels.
    static UnitState liveUnitState(const siteInfo &site);
    // First matching rule: video loss or inactive, alarm or panic, motion,
    // shown live, connected. Channels outside 0..63 give the connected picture.
    static QString cameraIconPath(const siteInfo &site, int channel);
    static QString cameraDisconnectedPath();
    static QString cameraConnectedPath();
    static QString folderClosedPath();

    // Shows the picture on column 0 and keeps its path in KY_ITEM_ROLE_ICON.
    static void setItemIcon(QTreeWidgetItem *item, const QString &path);
    static QString itemIconPath(const QTreeWidgetItem *item);

    // The camera item of `channel` and then the unit item get the pictures of
    // the record's state. False (nothing changed) for a null record or a
    // channel outside 0..63; a missing camera item is logged and the unit
    // item still updated.
    static bool updateSiteIcons(siteInfo *site, int channel);
};
