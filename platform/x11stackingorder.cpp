#include "platform/x11stackingorder.h"
#include "platform/x11connection.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// More windows than any desktop holds; the property is read in one go.
constexpr uint32_t kMaxWindows = 4096;

} // namespace

QList<WId> x11StackingOrder()
{
    QList<WId> order;
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return order;
    // Looked up only if it exists: a window manager that publishes the
    // stacking has made it.
    const xcb_atom_t stacking = x11Atom(connection, "_NET_CLIENT_LIST_STACKING");
    if (stacking == XCB_ATOM_NONE)
        return order;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, stacking, XCB_ATOM_WINDOW, 0, kMaxWindows), nullptr);
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t));
        order.reserve(count);
        for (int i = 0; i < count; ++i)
            order.append(WId(windows[i]));
    }
    std::free(reply);
    return order;
}
