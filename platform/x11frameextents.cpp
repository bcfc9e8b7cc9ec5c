#include "platform/x11frameextents.h"
#include "platform/x11connection.h"

#include <QDeadlineTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// Last: its macros (None, Bool, Status) would change the toolkit's headers.
#include <X11/Xlib.h>

namespace {

struct ConnectionClose
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using OwnConnection = std::unique_ptr<xcb_connection_t, ConnectionClose>;

struct ReplyFree
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using Owned = std::unique_ptr<Reply, ReplyFree>;

// The name the toolkit opened its display by (its -display argument, else
// DISPLAY when it started); empty where it has no Xlib display.
QByteArray toolkitDisplayName()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    const char *name = display ? XDisplayString(display) : nullptr;
    return name ? QByteArray(name) : QByteArray();
}

bool windowManagerAnswers(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t request)
{
    constexpr uint32_t kMostAtoms = 1024;
    const xcb_atom_t supported = x11Atom(connection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE)
        return false;
    const Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, kMostAtoms), nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, request) != atoms + count;
}

// The window manager's answer, on `connection`: left, right, top, bottom.
std::optional<QMargins> extentsOf(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t extents)
{
    const Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4 * int(sizeof(uint32_t)))
        return std::nullopt;
    const auto *sides = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
}

// A new value of `extents` on `window` reported on `connection` before the
// deadline.
bool waitForNewValue(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t extents,
                     const QDeadlineTimer &deadline)
{
    pollfd socket{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!xcb_connection_has_error(connection)) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            const bool answer = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->window == window &&
                                change->atom == extents && change->state == XCB_PROPERTY_NEW_VALUE;
            std::free(event);
            if (answer)
                return true;
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0 || ::poll(&socket, 1, int(std::min<qint64>(left, INT32_MAX))) <= 0)
            return false;
    }
    return false;
}

} // namespace

std::optional<QMargins> x11FrameExtentsBeforeMap(const QWindow *handle, int timeoutMs)
{
    xcb_connection_t *toolkit = x11Connection();
    // Never makes a native window: only one that exists is asked about.
    const WId id = handle && handle->handle() ? handle->winId() : 0;
    if (!toolkit || id == 0 || id > UINT32_MAX)
        return std::nullopt;
    const auto window = static_cast<xcb_window_t>(id);
    // Also a round trip: the server has everything the toolkit said of the
    // window (its type, its decorations), which the window manager's answer
    // depends on.
    const Owned<xcb_get_geometry_reply_t> place(
        xcb_get_geometry_reply(toolkit, xcb_get_geometry(toolkit, window), nullptr));
    const xcb_atom_t request = x11Atom(toolkit, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = x11Atom(toolkit, "_NET_FRAME_EXTENTS");
    if (!place || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        !windowManagerAnswers(toolkit, place->root, request))
        return std::nullopt;

    // The answer is waited for on a connection of its own: the toolkit reads
    // the events of its connection on a thread of its own. To the toolkit's
    // display, not to the one DISPLAY names now, where a window of that id
    // may be another program's; the same server when it knows the window,
    // at the same root.
    const QByteArray display = toolkitDisplayName();
    if (display.isEmpty())
        return std::nullopt;
    const OwnConnection own(xcb_connect(display.constData(), nullptr));
    if (xcb_connection_has_error(own.get()))
        return std::nullopt;
    const Owned<xcb_get_geometry_reply_t> seen(
        xcb_get_geometry_reply(own.get(), xcb_get_geometry(own.get(), window), nullptr));
    if (!seen || seen->root != place->root)
        return std::nullopt;
    // Event masks are each client's own: the toolkit's stays as it is.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(own.get(), window, XCB_CW_EVENT_MASK, &mask);
    // An answer left from an earlier map is not this one.
    xcb_delete_property(own.get(), window, extents);
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(own.get(), 0, place->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(own.get());
    if (!waitForNewValue(own.get(), window, extents, QDeadlineTimer(timeoutMs)))
        return std::nullopt;
    return extentsOf(own.get(), window, extents);
}
