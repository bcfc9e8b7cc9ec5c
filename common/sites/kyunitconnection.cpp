/*
 * Applies a unit's connect and disconnect to its record and tree items: camera items, session id,
 * status and icon. The returned flags tell the caller what changed, and they are worked out from
 * the record's earlier state, which is read before it is overwritten.
 */
#include "common/sites/kyunitconnection.h"

#include "platform/log/tracelog.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/siteinfo.h"

#include <QTreeWidgetItem>

#include <cstring>

KYUnitConnection::Result KYUnitConnection::connected(siteInfo &site, const QByteArray &sessionId)
{
    Result result;
    const QString uuid = siteText(site.uuid);
    const int cameras = siteClampCameraCount(site.camera);
    if (site.treeItem) {
        for (int ch = 0; ch < cameras; ++ch) {
            // A channel that already has an item keeps it, so a repeated connect adds no
            // duplicates.
            if (site.channelItems[ch])
                continue;
            auto *item = new QTreeWidgetItem(site.treeItem);
            item->setText(0, siteCameraName(site, ch));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
            item->setData(0, KY_ITEM_ROLE_UUID, uuid);
            KYSiteIcons::setItemIcon(item, KYSiteIcons::cameraConnectedPath());
            site.channelItems[ch] = item;
        }
    }
    if (!sessionId.isEmpty()) {
        // Checked before the new id is stored; any earlier id counts as replaced, even an equal
        // one.
        if (!siteSessionId(site).isEmpty()) {
            KY_LOG << "connectedUnit reset sid " << maskedSecret(sessionId);
            result.sessionReplaced = true;
        }
        // Bounded to the 40-byte field.
        siteSetSessionId(site, sessionId);
    }
    // True only if no connected bit was set before, so a second connect in a row does not report
    // the unit online again.
    result.networkOnline = !(site.status & KY_SITE_STATUS_CONNECTED_MASK);
    site.status = KY_SITE_STATUS_CONNECTED_MASK;
    if (!KYSiteIcons::typePrefix(site.type).isEmpty())
        KYSiteIcons::setItemIcon(site.treeItem,
                                 KYSiteIcons::unitIconPath(site.type, KYSiteIcons::UnitState::Connected));
    return result;
}

KYUnitConnection::Result KYUnitConnection::disconnected(siteInfo &site, int status)
{
    Result result;
    const uint32_t oldStatus = site.status;
    site.status = 0;
    // Deleting an item also removes it from its parent, so the child loop below meets only items
    // that no channel pointer held and nothing is deleted twice.
    for (int ch = KY_MAX_CHANNELS - 1; ch >= 0; --ch) {
        delete site.channelItems[ch];
        site.channelItems[ch] = nullptr;
    }
    // Camera items are a unit item's only children.
    for (int i = site.treeItem ? site.treeItem->childCount() - 1 : -1; i >= 0; --i)
        delete site.treeItem->child(i);
    std::memset(site.sid, 0, sizeof site.sid);
    // Without a reason the record ends with status 0, the icon stays as it was and no flag is set.
    if (status == kNoReason)
        return result;
    const bool refused = status == kLoginRefused;
    KYSiteIcons::setItemIcon(site.treeItem,
                             KYSiteIcons::unitIconPath(site.type, refused ? KYSiteIcons::UnitState::LoginFailed
                                                                          : KYSiteIcons::UnitState::Disconnected));
    if (refused) {
        site.status = KY_SITE_STATUS_REACHED;
        return result;
    }
    site.status = KY_SITE_STATUS_DISCONNECTED;
    // Uses the status saved on entry, so repeated losses report the unit offline once until its
    // status changes again.
    result.networkOffline = !(oldStatus & KY_SITE_STATUS_DISCONNECTED);
    result.userCountMessage = status == kUserCount;
    return result;
}
