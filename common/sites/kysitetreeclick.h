#pragma once

#include <QString>

class QTreeWidgetItem;

// What a left click on a site-tree item asks for, and which site becomes the
// playback site. The window acts on the answer (assigning tiles, selecting
// the playback tile). GUI thread only.
class KYSiteTreeClick
{
public:
    struct Target
    {
        bool valid = false;   // a unit or camera item that can be shown
        bool camera = false;  // a camera item (else a unit item)
        int channel = 0;      // the camera's position under its unit; 0 for a unit
        QString uuid;         // the unit's uuid
    };

    // Folder items, items without a uuid and unit items without camera items
    // (not connected) are no target.
    static Target target(const QTreeWidgetItem *item);

    // The clicked unit becomes the playback site, or the pending one while
    // another site plays back; the pending site is emptied first.
    static void choosePlaybackSite(const QString &uuid, bool playbackRunning, QString &playbackSite,
                                   QString &pendingPlaybackSite);
};
