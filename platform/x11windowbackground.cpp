#include "platform/x11windowbackground.h"
#include "platform/x11connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace {

// The screen the window is on: the only one, as nearly always, or the one
// whose root the window has.
const xcb_screen_t *screenOf(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (it.rem == 1)
        return it.data;
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return nullptr;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    for (; it.rem; xcb_screen_next(&it))
        if (it.data->root == root)
            return it.data;
    return nullptr;
}

} // namespace

bool x11SetBlackBackground(WId window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || window == 0 || window > UINT32_MAX)
        return false;
    // On Qt's own connection: after the request that made the window, before
    // any that moves it or its children.
    const auto id = static_cast<xcb_window_t>(window);
    const xcb_screen_t *screen = screenOf(connection, id);
    if (!screen)
        return false;
    const uint32_t values[] = {screen->black_pixel};
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_change_window_attributes_checked(connection, id, XCB_CW_BACK_PIXEL, values));
    const bool done = error == nullptr;
    std::free(error);
    return done;
}
