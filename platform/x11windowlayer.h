#pragma once

#include <QtGui/qwindowdefs.h>

// Asks the window manager to keep a mapped top-level X11 window in the
// normal layer, through the older layer hint (_WIN_LAYER) that some window
// managers keep beside the freedesktop state. One that takes the layer from
// a window's first state (icewm) leaves a window mapped staying above
// others in its upper layer after the state is taken back, until the layer
// itself is asked for. Sent only to a window manager that names the hint
// among its protocols; false where it does not, where windows are not X11
// windows (the offscreen platform) or the request did not go.
bool x11AskNormalLayer(WId window);
