#pragma once

#include <QRect>
#include <QtGui/qwindowdefs.h>

class QWindow;

#include <optional>

// Where a window's native X11 window lies on its screen now, as the X server
// has it (the window itself without a frame), in the toolkit's units like
// QWidget::geometry(): the server counts device pixels, which differ from
// those units on a scaled screen. The toolkit learns of a window manager's
// moves only as it handles their events: a program held up behind its work
// knows an older place. Empty where windows are not X11 windows (the
// offscreen platform), the window has no native window yet, or the server
// does not know it.
std::optional<QRect> x11WindowPlace(const QWindow *window);

// The window manager has the window minimised (its WM_STATE is Iconic), as
// the X server has it now, whether or not the toolkit has handled that yet.
// While it minimises a window a window manager may move the frame away (an
// animation): a place read then is none the window keeps.
bool x11WindowMinimised(WId window);
