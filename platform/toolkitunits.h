#pragma once

#include <QPoint>
#include <QRect>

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

} // namespace ToolkitUnits
