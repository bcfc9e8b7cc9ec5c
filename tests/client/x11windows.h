#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QScopeGuard>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVector>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

// The top-level windows of an X server as its window manager keeps them:
// found by title, their state (ICCCM WM_STATE, EWMH _NET_ACTIVE_WINDOW and
// stacking), their frames, what a taskbar reads of them (icon, class,
// whether a window is one of its own), and the requests a taskbar sends the
// window manager (minimise, activate).
class X11Windows
{
public:
    // ICCCM WM_STATE values.
    enum State { NoState = -1, Withdrawn = 0, Normal = 1, Iconic = 3 };

    // On the X server named (":N").
    explicit X11Windows(const char *display) : m_display(display), m_connection(xcb_connect(display, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_ready = true;
    }
    ~X11Windows() { xcb_disconnect(m_connection); }
    X11Windows(const X11Windows &) = delete;
    X11Windows &operator=(const X11Windows &) = delete;

    bool ready() const { return m_ready; }

    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // Gives `window` the keyboard, as a window manager does.
    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

    // A 32-bit client message about `window`, sent to `destination` for
    // the clients that watch it with `mask` (none: its owner).
    void send(xcb_window_t destination, uint32_t mask, xcb_window_t window, xcb_atom_t type,
              std::initializer_list<quint32> data)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        int i = 0;
        for (quint32 value : data)
            event.data.data32[i++] = value;
        xcb_send_event(m_connection, 0, destination, mask, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    // A window manager that follows EWMH manages the screen: the root names
    // its check window, and that window names itself.
    bool windowManagerRunning()
    {
        const QVector<quint32> check = cardinals(m_root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
        if (check.isEmpty() || !check.first())
            return false;
        const QVector<quint32> self = cardinals(check.first(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
        return !self.isEmpty() && self.first() == check.first();
    }

    // The managed windows, oldest first.
    QVector<quint32> clients() { return cardinals(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW); }

    // The managed window of that title (0 when none).
    xcb_window_t client(const QString &title)
    {
        for (quint32 window : clients()) {
            if (QString::fromUtf8(property(window, "_NET_WM_NAME", atom("UTF8_STRING"))) == title)
                return window;
        }
        return 0;
    }

    State state(xcb_window_t window)
    {
        const QVector<quint32> value = cardinals(window, "WM_STATE", atom("WM_STATE"));
        return value.isEmpty() ? NoState : State(value.first());
    }

    // Mapped and all its ancestors mapped: on the screen unless covered.
    bool viewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool result = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return result;
    }

    // The window that has the keyboard (the X server's input focus).
    xcb_window_t inputFocus()
    {
        xcb_get_input_focus_reply_t *reply =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        return focus;
    }

    xcb_window_t activeWindow()
    {
        const QVector<quint32> value = cardinals(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return value.isEmpty() ? 0 : value.first();
    }

    // The managed windows from the bottom of the stack up.
    QVector<quint32> stacking() { return cardinals(m_root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW); }

    // The managed window above all others.
    xcb_window_t topWindow()
    {
        const QVector<quint32> order = stacking();
        return order.isEmpty() ? 0 : order.last();
    }

    // Both windows are managed and `upper` lies above `lower`.
    bool stackedAbove(xcb_window_t upper, xcb_window_t lower)
    {
        const QVector<quint32> order = stacking();
        const int up = order.indexOf(upper);
        const int low = order.indexOf(lower);
        return up >= 0 && low >= 0 && up > low;
    }

    // The window's EWMH state holds the named one ("_NET_WM_STATE_ABOVE").
    bool hasState(xcb_window_t window, const char *state)
    {
        return cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM).contains(atom(state));
    }

    // A top-level window of that title, managed or not (an X server without
    // a window manager keeps no client list); 0 when none.
    xcb_window_t topLevel(const QString &title)
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        const auto freeTree = qScopeGuard([&] { std::free(tree); });
        if (!tree)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (QString::fromUtf8(property(children[i], "_NET_WM_NAME", atom("UTF8_STRING"))) == title)
                return children[i];
        }
        return 0;
    }

    // The window that `window` belongs to (ICCCM WM_TRANSIENT_FOR); 0 when none.
    xcb_window_t transientFor(xcb_window_t window)
    {
        const QVector<quint32> owner = cardinals(window, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
        return owner.isEmpty() ? 0 : owner.first();
    }

    // The names of the window's EWMH types, the one it prefers first.
    QStringList windowTypes(xcb_window_t window)
    {
        QStringList names;
        for (quint32 type : cardinals(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM)) {
            xcb_get_atom_name_reply_t *name =
                xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, type), nullptr);
            if (name)
                names << QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
            std::free(name);
        }
        return names;
    }

    // A window task bars and window switchers list as one of its own: not
    // transient for another, of the normal type (the first it names, which
    // window managers take; a window without a type and not transient is
    // one), not asking to be left out.
    bool windowOfItsOwn(xcb_window_t window)
    {
        const QStringList types = windowTypes(window);
        return !transientFor(window) &&
               (types.isEmpty() || types.first() == QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL")) &&
               !hasState(window, "_NET_WM_STATE_SKIP_TASKBAR");
    }

    // What windowOfItsOwn() reads, for a failure's message.
    QString ownershipText(xcb_window_t window)
    {
        return QStringLiteral("transient for %1, types %2, skip-taskbar %3")
            .arg(transientFor(window))
            .arg(windowTypes(window).join(QLatin1Char(' ')))
            .arg(hasState(window, "_NET_WM_STATE_SKIP_TASKBAR"));
    }

    // The smallest size the window asks of the window manager (ICCCM
    // WM_NORMAL_HINTS); empty when it names none.
    QSize minimumSize(xcb_window_t window)
    {
        // flags, x, y, width, height, then the minimum width and height.
        constexpr quint32 kMinimumGiven = 1 << 4;
        const QVector<quint32> hints = cardinals(window, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS);
        if (hints.size() < 7 || !(hints[0] & kMinimumGiven))
            return QSize();
        return QSize(int(hints[5]), int(hints[6]));
    }

    // The instance and the class of the window (ICCCM WM_CLASS).
    QStringList windowClass(xcb_window_t window)
    {
        QByteArray value = property(window, "WM_CLASS", XCB_ATOM_STRING);
        if (value.endsWith('\0'))
            value.chop(1);
        QStringList parts;
        for (const QByteArray &part : value.split('\0'))
            parts << QString::fromLatin1(part);
        return parts;
    }

    // The pictures of the window's icon (EWMH _NET_WM_ICON), as the window
    // gives them: width, height, then that many ARGB pixels, one after the
    // other.
    QList<QImage> icons(xcb_window_t window)
    {
        // Every size up to 256 x 256 and then some.
        constexpr quint32 kMostWords = 1 << 20;
        const QByteArray bytes = property(window, "_NET_WM_ICON", XCB_ATOM_CARDINAL, kMostWords);
        QVector<quint32> words(bytes.size() / 4);
        if (!words.isEmpty())
            std::memcpy(words.data(), bytes.constData(), size_t(words.size()) * 4);
        QList<QImage> pictures;
        for (qsizetype at = 0; at + 2 <= words.size();) {
            const quint32 width = words[at], height = words[at + 1];
            at += 2;
            if (width == 0 || height == 0 || quint64(width) * height > quint64(words.size() - at))
                break;
            QImage picture(int(width), int(height), QImage::Format_ARGB32);
            for (int y = 0; y < int(height); ++y)
                std::memcpy(picture.scanLine(y), words.constData() + at + qsizetype(y) * width, size_t(width) * 4);
            at += qsizetype(width) * height;
            pictures << picture;
        }
        return pictures;
    }

    // The window itself, on the screen.
    QRect geometry(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *size = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        QRect result;
        if (size && place)
            result = QRect(place->dst_x, place->dst_y, size->width, size->height);
        std::free(size);
        std::free(place);
        return result;
    }

    // The windows whose parent is `window`, from the bottom of its stack up.
    QVector<xcb_window_t> children(xcb_window_t window)
    {
        QVector<xcb_window_t> found;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (!tree)
            return found;
        const xcb_window_t *list = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            found << list[i];
        std::free(tree);
        return found;
    }

    // The windows below `window`, every level, each before its own children.
    QVector<xcb_window_t> windowsBelow(xcb_window_t window)
    {
        QVector<xcb_window_t> found;
        for (xcb_window_t child : children(window))
            found << child << windowsBelow(child);
        return found;
    }

    // The viewable windows inside `window` without children of their own:
    // the program's native widgets that nothing is drawn over (the tiles).
    QVector<xcb_window_t> viewableLeaves(xcb_window_t window)
    {
        QVector<xcb_window_t> found;
        for (xcb_window_t below : windowsBelow(window)) {
            if (children(below).isEmpty() && viewable(below))
                found << below;
        }
        return found;
    }

    // The window's parent (0 for the root or a window that is gone).
    xcb_window_t parent(xcb_window_t window)
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        const xcb_window_t result = tree ? tree->parent : xcb_window_t(XCB_NONE);
        std::free(tree);
        return result;
    }

    // The window with the window manager's frame around it (the window alone
    // when the window manager gives it no frame).
    QRect frameGeometry(xcb_window_t window)
    {
        const QVector<quint32> extents = cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        if (extents.size() != 4)
            return geometry(window);
        // left, right, top, bottom
        return geometry(window).marginsAdded(
            QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3])));
    }

    // What a taskbar sends to minimise a window (ICCCM WM_CHANGE_STATE).
    bool minimise(xcb_window_t window) { return sendToRoot(window, "WM_CHANGE_STATE", {Iconic}); }

    // What a taskbar sends to close a window (source 2: a pager).
    bool close(xcb_window_t window) { return sendToRoot(window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2}); }

    // What a pager sends to move a window: its frame's top left corner to
    // `frameTopLeft` (north-west gravity, x and y given, source 2).
    bool moveFrame(xcb_window_t window, const QPoint &frameTopLeft)
    {
        constexpr quint32 northWest = 1, xGiven = 1 << 8, yGiven = 1 << 9, fromPager = 2 << 12;
        return sendToRoot(window, "_NET_MOVERESIZE_WINDOW",
                          {northWest | xGiven | yGiven | fromPager, quint32(frameTopLeft.x()), quint32(frameTopLeft.y()), 0, 0});
    }

    // What a pager sends to resize a window: the window itself (without its
    // frame) to `size`, its frame's top left corner kept (north-west
    // gravity, width and height given, source 2).
    bool resizeWindow(xcb_window_t window, const QSize &size)
    {
        constexpr quint32 northWest = 1, widthGiven = 1 << 10, heightGiven = 1 << 11, fromPager = 2 << 12;
        return sendToRoot(window, "_NET_MOVERESIZE_WINDOW",
                          {northWest | widthGiven | heightGiven | fromPager, 0, 0, quint32(size.width()),
                           quint32(size.height())});
    }

    // The area that windows are placed in (the desktop's first
    // _NET_WORKAREA); the whole screen where the window manager names none
    // (kwin on a screen without panels), as the toolkit takes it then.
    QRect workArea()
    {
        const QVector<quint32> area = cardinals(m_root, "_NET_WORKAREA", XCB_ATOM_CARDINAL);
        return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : geometry(m_root);
    }

    // What a taskbar sends to bring a window to the front and give it the
    // keyboard (source 2: a pager, which window managers always obey).
    bool activate(xcb_window_t window) { return sendToRoot(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0}); }

    // What a pager sends to bring a window to the top of its layer (source
    // 2, no sibling): some window managers (openbox) activate a window
    // without raising it over a window that stays above others.
    bool raise(xcb_window_t window)
    {
        return sendToRoot(window, "_NET_RESTACK_WINDOW", {2, XCB_NONE, XCB_STACK_MODE_ABOVE});
    }

    // Waits until the window manager has handled everything sent to it
    // before this call (input included): it answers a request for the
    // frame of a window of ours that it does not manage, or, when it does
    // not take such requests (kwin), carries out a request to resize that
    // window, as it does for any window it does not manage. False when no
    // answer came in `timeoutMs`.
    bool windowManagerRoundTrip(int timeoutMs)
    {
        if (!m_ready)
            return false;
        const xcb_window_t probe = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, probe, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        bool answered = false;
        if (cardinals(m_root, "_NET_SUPPORTED", XCB_ATOM_ATOM).contains(atom("_NET_REQUEST_FRAME_EXTENTS"))) {
            answered = sendToRoot(probe, "_NET_REQUEST_FRAME_EXTENTS", {}) &&
                       QTest::qWaitFor([&] { return property(probe, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).size() == 16; },
                                       timeoutMs);
        } else {
            // Redirected to the window manager, as every request of a
            // client to change a window on the root.
            const quint32 width = 2;
            xcb_configure_window(m_connection, probe, XCB_CONFIG_WINDOW_WIDTH, &width);
            answered = QTest::qWaitFor([&] { return geometry(probe).width() == int(width); }, timeoutMs);
        }
        xcb_destroy_window(m_connection, probe);
        xcb_flush(m_connection);
        return answered;
    }

    // Waits until the program that made `window` has handled everything
    // the X server sent it before this call, and has sent what that led it
    // to ask (the toolkit asks to activate a window clicked while another
    // had the keyboard): it has answered two pings (_NET_WM_PING), the
    // second sent once the first was answered. The toolkit answers a ping
    // as it reads it and hands on what it read with it (a click) after
    // that, before it reads again. False when no answer came in `timeoutMs`.
    bool programRoundTrip(xcb_window_t window, int timeoutMs)
    {
        if (!m_ready)
            return false;
        // The answer goes to the root window, for whoever watches its structure.
        xcb_connection_t *listener = xcb_connect(m_display.constData(), nullptr);
        const auto disconnect = qScopeGuard([listener] { xcb_disconnect(listener); });
        if (xcb_connection_has_error(listener))
            return false;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(listener, m_root, XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(listener, xcb_get_input_focus(listener), nullptr));
        const xcb_atom_t protocols = atom("WM_PROTOCOLS");
        const xcb_atom_t ping = atom("_NET_WM_PING");
        for (int i = 0; i < 2; ++i) {
            // Told apart from a window manager's pings, which carry the server's time.
            const quint32 stamp = ++m_pings;
            send(window, XCB_EVENT_MASK_NO_EVENT, window, protocols, {ping, stamp, window});
            const auto answered = [&] {
                bool seen = false;
                while (xcb_generic_event_t *reply = xcb_poll_for_event(listener)) {
                    const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(reply);
                    seen = seen || ((reply->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == protocols &&
                                    message->data.data32[0] == ping && message->data.data32[1] == stamp);
                    std::free(reply);
                }
                return seen;
            };
            if (!QTest::qWaitFor(answered, timeoutMs))
                return false;
        }
        return true;
    }

private:
    // At most `mostWords` 32-bit units of the value.
    QByteArray property(xcb_window_t window, const char *name, xcb_atom_t type, quint32 mostWords = 4096)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(name), type, 0, mostWords), nullptr);
        QByteArray value;
        if (reply && reply->type == type)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    QVector<quint32> cardinals(xcb_window_t window, const char *name, xcb_atom_t type)
    {
        const QByteArray bytes = property(window, name, type);
        QVector<quint32> values(bytes.size() / 4);
        if (!values.isEmpty())
            std::memcpy(values.data(), bytes.constData(), size_t(values.size()) * 4);
        return values;
    }

    bool sendToRoot(xcb_window_t window, const char *message, std::initializer_list<quint32> data)
    {
        if (!m_ready)
            return false;
        send(m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, window, atom(message),
             data);
        // A round trip: the server has taken the message when it answers.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return !xcb_connection_has_error(m_connection);
    }

    const QByteArray m_display;
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    bool m_ready = false;
    // Pings sent so far.
    quint32 m_pings = 0;
};
