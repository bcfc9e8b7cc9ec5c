#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

// The toolkit's own connection to the X server, so a request made on it
// follows those the toolkit sent; null where the program does not run on
// X11 (the offscreen platform, no application).
inline xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
