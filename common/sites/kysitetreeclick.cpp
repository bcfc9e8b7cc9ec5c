/*
 * Tells folder, unit and camera items apart by their depth in the tree, and decides whether a
 * clicked unit becomes the playback site now or waits as pending.
 */
#include "common/sites/kysitetreeclick.h"

#include "common/sites/kyitemroles.h"

#include <QTreeWidgetItem>

KYSiteTreeClick::Target KYSiteTreeClick::target(const QTreeWidgetItem *item)
{
    Target t;
    if (!item || !item->parent())
        return t; // a folder
    const QString uuid = item->data(0, KY_ITEM_ROLE_UUID).toString();
    if (uuid.isEmpty())
        return t;
    const QTreeWidgetItem *parent = item->parent();
    // A grandparent marks a camera item. Its channel is its position among its siblings, so the
    // third child gives 2, and the uuid reported is the parent unit's.
    if (parent->parent()) {
        t.camera = true;
        t.channel = parent->indexOfChild(const_cast<QTreeWidgetItem *>(item));
        t.uuid = parent->data(0, KY_ITEM_ROLE_UUID).toString();
        t.valid = !t.uuid.isEmpty() && t.channel >= 0;
        return t;
    }
    if (item->childCount() == 0)
        return t; // a unit that is not connected
    t.uuid = uuid;
    t.valid = true;
    return t;
}

void KYSiteTreeClick::choosePlaybackSite(const QString &uuid, bool playbackRunning, QString &playbackSite,
                                         QString &pendingPlaybackSite)
{
    // Clicking the site already in playback therefore cancels an earlier pending choice.
    pendingPlaybackSite.clear();
    if (uuid == playbackSite)
        return;
    if (playbackSite.isEmpty() || !playbackRunning)
        playbackSite = uuid;
    else
        pendingPlaybackSite = uuid;
}
