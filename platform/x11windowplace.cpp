/*
 * Asks the X server where a window lies and whether it is minimised, waiting for each reply. Both
 * functions first turn away a missing connection, a zero id and an id beyond 32 bits, the width of
 * an X11 window id. A missing reply gives the empty answer, and each reply is freed here once its
 * values are taken.
 */
#include "platform/x11windowplace.h"
#include "platform/toolkitunits.h"
#include "platform/x11connection.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

std::optional<QRect> x11WindowPlace(const QWindow *handle)
{
    xcb_connection_t *connection = x11Connection();
    // Never makes a native window: only one that exists is asked about.
    const WId window = handle && handle->handle() ? handle->winId() : 0;
    if (!connection || window == 0 || window > UINT32_MAX)
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window);
    xcb_get_geometry_reply_t *size = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!size)
        return std::nullopt;
    const xcb_window_t root = size->root;
    const QSize extent(size->width, size->height);
    std::free(size);
    // The geometry's own x and y count from the parent, which may be a window manager's frame.
    // Translating the window's corner (0, 0) to the root gives its place on the screen.
    xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
    if (!place)
        return std::nullopt;
    const QRect native(QPoint(place->dst_x, place->dst_y), extent);
    std::free(place);
    return ToolkitUnits::fromNative(native, handle);
}

bool x11WindowMinimised(WId window)
{
    // WM_STATE's first field: IconicState.
    constexpr uint32_t kIconicState = 3;
    xcb_connection_t *connection = x11Connection();
    if (!connection || window == 0 || window > UINT32_MAX)
        return false;
    const xcb_atom_t state = x11Atom(connection, "WM_STATE");
    if (state == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, static_cast<xcb_window_t>(window), state, state, 0, 1), nullptr);
    bool minimised = false;
    // A window without the property still gets a reply, of format 0 and no length, so both are
    // tested before the value is read.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= int(sizeof(uint32_t)))
        minimised = *static_cast<const uint32_t *>(xcb_get_property_value(reply)) == kIconicState;
    std::free(reply);
    return minimised;
}
