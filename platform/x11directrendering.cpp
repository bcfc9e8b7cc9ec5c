#include "platform/x11directrendering.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

bool hasExtension(xcb_connection_t *connection, const char *name)
{
    const xcb_query_extension_cookie_t cookie =
        xcb_query_extension(connection, uint16_t(std::strlen(name)), name);
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

} // namespace

bool x11DirectRenderingAvailable()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    bool available = false;
    if (!xcb_connection_has_error(connection))
        available = hasExtension(connection, "DRI3") || hasExtension(connection, "DRI2");
    xcb_disconnect(connection);
    return available;
}
