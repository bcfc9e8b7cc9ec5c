#pragma once

#include <QRect>
#include <QtGui/qwindowdefs.h>

#include <optional>

// Where a native X11 window lies on its screen now, as the X server has it
// (root coordinates, the window itself without a frame). The toolkit learns
// of a window manager's moves only as it handles their events: a program
// held up behind its work knows an older place. Empty where windows are not
// X11 windows (the offscreen platform) or the server does not know it.
std::optional<QRect> x11WindowPlace(WId window);

// The window manager has the window minimised (its WM_STATE is Iconic), as
// the X server has it now, whether or not the toolkit has handled that yet.
// While it minimises a window a window manager may move the frame away (an
// animation): a place read then is none the window keeps.
bool x11WindowMinimised(WId window);
