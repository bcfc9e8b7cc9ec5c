#include "common/sites/kysiteicons.h"

#include "platform/log/tracelog.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/siteinfo.h"

#include <QIcon>
#include <QTreeWidgetItem>

namespace {

constexpr char kIconFolder[] = ":/img/dvr_cam/";

bool channelFlagged(const siteInfo &site, int ch)
{
    return site.noVideo[ch] || site.sensorOn[ch] || site.motionOn[ch] || site.panicOn[ch];
}

const char *stateSuffix(KYSiteIcons::UnitState state)
{
    switch (state) {
    case KYSiteIcons::UnitState::Connected:
        return "Connected";
    case KYSiteIcons::UnitState::Viewed:
        return "Viewed";
    case KYSiteIcons::UnitState::Event:
        return "Event";
    case KYSiteIcons::UnitState::LoginFailed:
        return "LoginFailed";
    case KYSiteIcons::UnitState::Disconnected:
        return "Disconnected";
    }
    return "Connected";
}

} // namespace

QString KYSiteIcons::typePrefix(int type)
{
    switch (type) {
    case KY_UNIT_TYPE_DVR:
        return QStringLiteral("dvr");
    case KY_UNIT_TYPE_NVR:
        return QStringLiteral("nvr");
    case KY_UNIT_TYPE_IPCAM:
        return QStringLiteral("ipcam");
    default:
        return {};
    }
}

QString KYSiteIcons::unitIconPath(int type, UnitState state)
{
    return QLatin1String(kIconFolder) + typePrefix(type) + QLatin1String(stateSuffix(state))
        + QLatin1String(".png");
}

KYSiteIcons::UnitState KYSiteIcons::liveUnitState(const siteInfo &site)
{
    // All 64 channels take part: a full unit's events show like any other's.
    const int cameras = siteClampCameraCount(site.camera);
    for (int ch = 0; ch < cameras; ++ch) {
        if (channelFlagged(site, ch))
            return UnitState::Event;
    }
    return site.liveMask ? UnitState::Viewed : UnitState::Connected;
}

QString KYSiteIcons::cameraIconPath(const siteInfo &site, int channel)
{
    if (channel < 0 || channel >= KY_MAX_CHANNELS)
        return cameraConnectedPath();
    if (site.noVideo[channel])
        return cameraDisconnectedPath();
    if (site.sensorOn[channel] || site.panicOn[channel])
        return QStringLiteral(":/img/dvr_cam/camAlarm.png");
    if (site.motionOn[channel])
        return QStringLiteral(":/img/dvr_cam/camMotion.png");
    if (site.liveMask & (uint64_t(1) << channel))
        return QStringLiteral(":/img/dvr_cam/camViewed.png");
    return cameraConnectedPath();
}

QString KYSiteIcons::cameraDisconnectedPath()
{
    return QStringLiteral(":/img/dvr_cam/camDisconnected.png");
}

QString KYSiteIcons::cameraConnectedPath()
{
    return QStringLiteral(":/img/dvr_cam/camConnected.png");
}

QString KYSiteIcons::folderClosedPath()
{
    return QStringLiteral(":/img/dvr_cam/folderClose.png");
}

void KYSiteIcons::setItemIcon(QTreeWidgetItem *item, const QString &path)
{
    if (!item)
        return;
    item->setIcon(0, QIcon(path));
    item->setData(0, KY_ITEM_ROLE_ICON, path);
}

QString KYSiteIcons::itemIconPath(const QTreeWidgetItem *item)
{
    return item ? item->data(0, KY_ITEM_ROLE_ICON).toString() : QString();
}

bool KYSiteIcons::updateSiteIcons(siteInfo *site, int channel)
{
    if (!site)
        return false;
    if (channel < 0 || channel >= KY_MAX_CHANNELS) {
        KY_WARN << "Error input channel:" << channel;
        return false;
    }
    if (QTreeWidgetItem *camera = site->channelItems[channel]) {
        setItemIcon(camera, cameraIconPath(*site, channel));
    } else {
        KY_WARN << "@ Not defined device of treewidget. Ch:" << channel << "ip" << siteText(site->ip) << "name"
                << siteText(site->name);
    }
    if (site->treeItem)
        setItemIcon(site->treeItem, unitIconPath(site->type, liveUnitState(*site)));
    return true;
}
