#pragma once

#include <QList>
#include <QString>

#include <cstdint>

class KYMapCanvas;
struct siteInfo;

// The live states of map items, set from unit events on the GUI thread.
namespace KYMapStates {

enum class CameraFlag { Motion, Alarm, VideoLoss };

// The flag a unit event bit sets (on) or clears; false for bits that have
// nothing to do with the map items.
bool cameraFlagOfEvent(uint32_t bit, CameraFlag *flag, bool *on);

// One bit of a camera channel's event word on every canvas: motion, alarm
// and panic, video loss and its recovery. How many items changed.
int applyCameraEvent(const QList<KYMapCanvas *> &canvases, const QString &uuid, int channel, uint32_t bit);

// Sets or clears the flag of every camera item of the site's channel on
// every canvas; repaints what changed and returns how many items that was.
int setCameraFlag(const QList<KYMapCanvas *> &canvases, const QString &uuid, int channel, CameraFlag flag, bool on);

// Gives every relay item of the site whose output the site has (0 up to its
// relay count) the output's state; repaints what changed and returns how
// many items that was.
int applyRelayStates(const QList<KYMapCanvas *> &canvases, const siteInfo &site);

} // namespace KYMapStates
