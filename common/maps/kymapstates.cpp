/*
 * Carries unit events and relay states over to the flags of the map items on all canvases. A
 * camera event is translated by cameraFlagOfEvent and handed by applyCameraEvent to setCameraFlag,
 * which picks the matching items; relays take their state directly from the site record in
 * applyRelayStates. Both end in setFlag, so a repeated state costs no repaint. Every item on the
 * canvases must have its info set, as it is dereferenced unchecked.
 */
#include "common/maps/kymapstates.h"

#include "common/maps/kymapcanvas.h"
#include "common/maps/kymapinfo.h"
#include "common/maps/kymapitem.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimevents.h"

namespace KYMapStates {

namespace {

// Returns a reference so that setFlag can compare and write the same field. Any flag without its
// own case ends at disconnected.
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

// Writes flag and on only when it returns true. Alarm and panic share one flag, so the end of
// either clears it.
bool cameraFlagOfEvent(uint32_t bit, CameraFlag *flag, bool *on)
{
    static const struct
    {
        uint32_t bit;
        CameraFlag flag;
        bool on;
    } kEvents[] = {
        {ZARIM_EVENT_MOTION_ON, CameraFlag::Motion, true},
        {ZARIM_EVENT_MOTION_OFF, CameraFlag::Motion, false},
        {ZARIM_EVENT_ALARM_ON, CameraFlag::Alarm, true},
        {ZARIM_EVENT_ALARM_OFF, CameraFlag::Alarm, false},
        {ZARIM_EVENT_PANIC_ON, CameraFlag::Alarm, true},
        {ZARIM_EVENT_PANIC_OFF, CameraFlag::Alarm, false},
        {ZARIM_EVENT_VIDEO_LOSS, CameraFlag::VideoLoss, true},
        {ZARIM_EVENT_VIDEO_RECOVERED, CameraFlag::VideoLoss, false},
    };
    for (const auto &event : kEvents) {
        // Compared for equality, so bit must hold a single event; a word with two bits set matches
        // nothing.
        if (event.bit == bit) {
            *flag = event.flag;
            *on = event.on;
            return true;
        }
    }
    return false;
}

int applyCameraEvent(const QList<KYMapCanvas *> &canvases, const QString &uuid, int channel, uint32_t bit)
{
    // Left unset on purpose: it is read only after cameraFlagOfEvent has returned true and filled
    // it.
    CameraFlag flag;
    bool on = false;
    return cameraFlagOfEvent(bit, &flag, &on) ? setCameraFlag(canvases, uuid, channel, flag, on) : 0;
}

int setCameraFlag(const QList<KYMapCanvas *> &canvases, const QString &uuid, int channel, CameraFlag flag, bool on)
{
    int changed = 0;
    for (const KYMapCanvas *canvas : canvases) {
        // All items are visited, since one camera may be placed on several maps or more than once
        // on one.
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
            // A site with two outputs updates the items with index 0 and 1; an item with index 2
            // keeps its last state.
            if (record.type != KY_MAP_ITEM_RELAY || record.idx < 0 || record.idx >= relays ||
                siteText(record.uuid) != uuid)
                continue;
            changed += setFlag(item, item->relayOn, site.relayOn[record.idx] != 0);
        }
    }
    return changed;
}

} // namespace KYMapStates
