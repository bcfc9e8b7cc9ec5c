#pragma once

#include <QList>
#include <QtGui/qwindowdefs.h>

// The top-level X11 windows the window manager manages, bottom to top, as it
// publishes their stacking (_NET_CLIENT_LIST_STACKING on the root). Empty
// where it publishes none, where windows are not X11 windows (the offscreen
// platform) or the request failed.
QList<WId> x11StackingOrder();
