#pragma once

#include <QMargins>

#include <optional>

class QWindow;

// The frame the window manager will put around a top-level window that is
// not mapped yet, as it answers the freedesktop request for it
// (_NET_REQUEST_FRAME_EXTENTS): in the X server's pixels, waited for at most
// `timeoutMs`. Known before the map, the frame lets a window be mapped
// where it lies whole, instead of being moved in once the window manager
// has framed it. The answer is read on a connection of its own to the display
// the toolkit opened. Empty where windows are not X11 windows, the window has no
// native window yet, no window manager runs or the one that runs does not
// say it answers, or no answer came in time.
std::optional<QMargins> x11FrameExtentsBeforeMap(const QWindow *window, int timeoutMs);
