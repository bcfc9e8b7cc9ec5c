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
