#pragma once

#include <QList>
#include <QString>

class KYMapCanvas;
struct siteInfo;

// The live states of map items, set from unit events on the GUI thread.
namespace KYMapStates {

enum class CameraFlag { Motion, Alarm, VideoLoss };

// Sets or clears the flag of every camera item of the site's channel on
// every canvas; repaints what changed and returns how many items that was.
int setCameraFlag(const QList<KYMapCanvas *> &canvases, const QString &uuid, int channel, CameraFlag flag, bool on);

// Gives every relay item of the site whose output the site has (0 up to its
// relay count) the output's state; repaints what changed and returns how
// many items that was.
int applyRelayStates(const QList<KYMapCanvas *> &canvases, const siteInfo &site);

} // namespace KYMapStates
