#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Brings a top-level window whose place came from the settings wholly into
// the available area of a screen, the window manager's frame included: a
// place saved on another screen may lie partly beyond this one's edges, and
// the toolkit only pulls back a window that is wholly off the screen. The
// window is moved first and shrunk only where it is larger than the area; a
// place that fits is kept exactly.
namespace ScreenFit {

// Room left for the window manager's frame while it is not known (a window
// not mapped yet): more than the borders and title bar window managers draw.
constexpr QSize kFrameRoom(40, 60);

// `frame` moved, and shrunk where it is larger, into `area`.
QRect fitted(const QRect &frame, const QRect &area);

// Moves and sizes `window` so that its frame, known as `frame` with the
// window itself at `inner`, becomes `target`.
void setFrameGeometry(QWidget *window, const QRect &frame, const QRect &inner, const QRect &target);

// Brings a shown `window` that the window manager placed, which the window
// system has at `inner`, back onto the screen where its frame lies off it; a
// frame wholly on the screen stays exactly where it is.
void bringOntoScreen(QWidget *window, const QRect &inner);

// Fits a shown `window` now by the frame the window system reports. One not
// shown yet, whose frame is unknown, is fitted with room for a frame, so it
// is mapped no larger than the area, and its place is fitted again by the
// real frame when the window is exposed, unless the window manager moved it
// since its map (a user's drag while the program was busy). A child widget,
// a maximised or a full-screen window is left alone.
void fitRestoredWindow(QWidget *window);

} // namespace ScreenFit
