#include "common/maps/kymapstates.h"

#include "common/maps/kymapcanvas.h"
#include "common/maps/kymapinfo.h"
#include "common/maps/kymapitem.h"
#include "common/sites/siteinfo.h"

namespace KYMapStates {

namespace {

bool &flagOf(KYMapItem *item, CameraFlag flag)
{
    switch (flag) {
    case CameraFlag::Motion:
        return item->motion;
    case CameraFlag::Alarm:
        return item->alarm;
    case CameraFlag::VideoLoss:
        break;
    }
    return item->disconnected;
}

// Sets the flag; repaints and counts the item when it changed.
int setFlag(KYMapItem *item, bool &field, bool on)
{
    if (field == on)
        return 0;
    field = on;
    item->update();
    return 1;
}

} // namespace

int setCameraFlag(const QList<KYMapCanvas *> &canvases, const QString &uuid, int channel, CameraFlag flag, bool on)
{
    int changed = 0;
    for (const KYMapCanvas *canvas : canvases) {
        for (KYMapItem *item : canvas->items) {
            const mapItemInfo &record = *item->info;
            if (record.type == KY_MAP_ITEM_CAMERA && record.idx == channel && siteText(record.uuid) == uuid)
                changed += setFlag(item, flagOf(item, flag), on);
        }
    }
    return changed;
}

int applyRelayStates(const QList<KYMapCanvas *> &canvases, const siteInfo &site)
{
    const QString uuid = siteText(site.uuid);
    // Only outputs the record holds: an index from the map file may be
    // negative or past the four relay bytes.
    const int relays = siteClampRelayCount(site.relay);
    int changed = 0;
    for (const KYMapCanvas *canvas : canvases) {
        for (KYMapItem *item : canvas->items) {
            const mapItemInfo &record = *item->info;
            if (record.type != KY_MAP_ITEM_RELAY || record.idx < 0 || record.idx >= relays ||
                siteText(record.uuid) != uuid)
                continue;
            changed += setFlag(item, item->relayOn, site.relayOn[record.idx] != 0);
        }
    }
    return changed;
}

} // namespace KYMapStates
