#pragma once

#include <QRect>

class QWidget;

// Brings a top-level window whose place came from the settings wholly into
// the available area of a screen, the window manager's frame included: a
// place saved on another screen may lie partly beyond this one's edges, and
// the toolkit only pulls back a window that is wholly off the screen. The
// window is moved first and shrunk only where it is larger than the area; a
// place that fits is kept exactly.
namespace ScreenFit {

// `frame` moved, and shrunk where it is larger, into `area`.
QRect fitted(const QRect &frame, const QRect &area);

// Moves and sizes `window` so that its frame, known as `frame` with the
// window itself at `inner`, becomes `target`.
void setFrameGeometry(QWidget *window, const QRect &frame, const QRect &inner, const QRect &target);

// Fits `window` now by the frame the window system reports, and once more
// when the window is next exposed: the frame of a window that was not shown
// yet is known only then. A child widget, a maximised or a full-screen
// window is left alone.
void fitRestoredWindow(QWidget *window);

} // namespace ScreenFit
