#pragma once

#include <QHash>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>

// Every window an X server shows at the top of its tree (the frames the
// window manager puts around the programs' windows), watched through its
// events from the watch's start on: a size a window had for a moment is
// seen however soon it changed, border included. Menus and other windows
// the window manager does not frame (override-redirect) are left out.
class FrameWatch
{
public:
    // On the X server named (":N").
    explicit FrameWatch(const char *display) : m_connection(xcb_connect(display, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
        m_ready = error == nullptr;
        std::free(error);
    }
    ~FrameWatch() { xcb_disconnect(m_connection); }
    FrameWatch(const FrameWatch &) = delete;
    FrameWatch &operator=(const FrameWatch &) = delete;

    bool ready() const { return m_ready; }

    // Every place a shown window had since the start that is larger than
    // `limit` one way or the other, described; the events so far read.
    QStringList largerThan(const QSize &limit)
    {
        read();
        QStringList found;
        for (const auto &[window, place] : std::as_const(m_shown)) {
            if (place.width() > limit.width() || place.height() > limit.height())
                found << QStringLiteral("window 0x%1 shown %2x%3 at %4,%5")
                             .arg(window, 0, 16)
                             .arg(place.width())
                             .arg(place.height())
                             .arg(place.x())
                             .arg(place.y());
        }
        return found;
    }

    // Every place the frame around `client` (the window manager's, or the
    // window itself where it has none) had since the start while shown that
    // does not lie wholly in `area`, described; the events so far read.
    QStringList outside(xcb_window_t client, const QRect &area)
    {
        read();
        const xcb_window_t frame = topOf(client);
        QStringList found;
        for (const auto &[window, place] : std::as_const(m_shown)) {
            if (window == frame && !area.contains(place))
                found << QStringLiteral("frame shown %1x%2 at %3,%4")
                             .arg(place.width())
                             .arg(place.height())
                             .arg(place.x())
                             .arg(place.y());
        }
        return found;
    }

private:
    struct Top
    {
        QRect place;
        bool mapped = false;
        bool overrideRedirect = false;
    };

    // The window at the top of the tree that holds `window`; 0 when the
    // server does not know it.
    xcb_window_t topOf(xcb_window_t window)
    {
        while (window) {
            xcb_query_tree_reply_t *tree =
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
            const xcb_window_t parent = tree ? tree->parent : xcb_window_t(0);
            std::free(tree);
            if (!parent || parent == m_root)
                return parent ? window : 0;
            window = parent;
        }
        return 0;
    }

    // A window's place with its border, which frames may be drawn with.
    static QRect outer(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t border)
    {
        return QRect(x, y, width + 2 * border, height + 2 * border);
    }

    void read()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            handle(event);
            std::free(event);
        }
    }

    void handle(const xcb_generic_event_t *event)
    {
        switch (event->response_type & ~0x80) {
        case XCB_CREATE_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_create_notify_event_t *>(event);
            if (e->parent == m_root)
                m_windows.insert(e->window, {outer(e->x, e->y, e->width, e->height, e->border_width), false,
                                             bool(e->override_redirect)});
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
            if (e->event == m_root && m_windows.contains(e->window)) {
                Top &top = m_windows[e->window];
                top.place = outer(e->x, e->y, e->width, e->height, e->border_width);
                top.overrideRedirect = e->override_redirect;
                note(e->window, top);
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (e->event == m_root && m_windows.contains(e->window)) {
                Top &top = m_windows[e->window];
                top.mapped = true;
                top.overrideRedirect = e->override_redirect;
                note(e->window, top);
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_unmap_notify_event_t *>(event);
            if (e->event == m_root && m_windows.contains(e->window))
                m_windows[e->window].mapped = false;
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            // A window taken into a frame is no longer at the top; one
            // handed back to the root is again, unmapped.
            const auto *e = reinterpret_cast<const xcb_reparent_notify_event_t *>(event);
            if (e->parent == m_root)
                m_windows.insert(e->window, {QRect(e->x, e->y, 0, 0), false, bool(e->override_redirect)});
            else if (e->event == m_root)
                m_windows.remove(e->window);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
            if (e->event == m_root)
                m_windows.remove(e->window);
            break;
        }
        default:
            break;
        }
    }

    void note(xcb_window_t window, const Top &top)
    {
        if (top.mapped && !top.overrideRedirect)
            m_shown.append({window, top.place});
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    bool m_ready = false;
    QHash<xcb_window_t, Top> m_windows;
    QList<QPair<xcb_window_t, QRect>> m_shown;
};
