#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWindow;

// Rectangles the window system gives in its own pixels (device pixels, root
// coordinates), in the units the toolkit lays windows out in. A screen
// scaled by the toolkit (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) has
// `ratio` device pixels to a unit, counted from the screen's origin, which
// both have in common: logical = (native - origin) / ratio + origin, rounded
// as the toolkit rounds its own window geometry, so a place read here equals
// the toolkit's for the same window.
namespace ToolkitUnits {

QRect fromNative(const QRect &native, qreal ratio, const QPoint &screenOrigin);

// By the window's device pixel ratio and its screen's origin; unchanged
// without a window or screen.
QRect fromNative(const QRect &native, const QWindow *window);

// The other way, as the toolkit sends a window's geometry to the window
// system: native = (logical - origin) * ratio + origin, rounded per
// coordinate and per side length.
QRect toNative(const QRect &logical, qreal ratio, const QPoint &screenOrigin);

// The top left corner, in the toolkit's units, of a window of `size` (the
// window itself, in the toolkit's units) whose frame, `nativeFrame` in the
// window system's pixels, lies wholly in `area` (in the toolkit's units)
// against its lower right corner: as near to it as the rounding to the
// window system's pixels lets the frame come without passing it. Empty
// where the frame is larger than the area.
std::optional<QPoint> lowerRightCorner(const QSize &size, const QMargins &nativeFrame, const QRect &area, qreal ratio,
                                       const QPoint &screenOrigin);

} // namespace ToolkitUnits
