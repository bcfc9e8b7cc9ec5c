#include "platform/x11windowlayer.h"
#include "platform/x11connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The layer hint's values: WIN_LAYER_NORMAL.
constexpr uint32_t kNormalLayer = 4;

// The window manager names `protocol` in the root's _WIN_PROTOCOLS.
bool windowManagerKnows(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t protocol)
{
    const xcb_atom_t protocols = x11Atom(connection, "_WIN_PROTOCOLS");
    if (protocols == XCB_ATOM_NONE || protocol == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, protocols, XCB_ATOM_ATOM, 0, 1024), nullptr);
    bool known = false;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count && !known; ++i)
            known = atoms[i] == protocol;
    }
    std::free(reply);
    return known;
}

} // namespace

bool x11AskNormalLayer(WId window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || window == 0 || window > UINT32_MAX)
        return false;
    // Atoms looked up only if they exist: a window manager that knows the
    // hint has made them.
    const xcb_atom_t layer = x11Atom(connection, "_WIN_LAYER");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (!windowManagerKnows(connection, root, layer))
        return false;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = layer;
    event.data.data32[0] = kNormalLayer;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // To the root, as every request of a client to its window manager; on
    // Qt's own connection, so it follows the state change Qt sent.
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, root,
                                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                           reinterpret_cast<const char *>(&event)));
    const bool sent = error == nullptr;
    std::free(error);
    return sent;
}
