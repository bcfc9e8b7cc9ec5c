#pragma once

#include <QAction>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QToolBar>
#include <QVarLengthArray>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <initializer_list>

// Input through the X server itself (the XTEST extension): the pointer moves
// and the button goes down and up as an operator's mouse would do it, and
// keys go down and up as on a keyboard, so the input reaches the program as
// X events, not as synthesized Qt events.
class X11Input
{
public:
    // Key symbols of the keys the tests press.
    enum Key : xcb_keysym_t {
        Return = 0xff0d,
        Escape = 0xff1b,
        Right = 0xff53,
        Down = 0xff54,
        AltL = 0xffe9,
        ControlL = 0xffe3,
        Minus = 0x2d,
    };

    // On the X server of DISPLAY, or on the one named (":N").
    explicit X11Input(const char *display = nullptr) : m_connection(xcb_connect(display, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        xcb_test_get_version_cookie_t cookie = xcb_test_get_version(m_connection, 2, 1);
        xcb_test_get_version_reply_t *reply = xcb_test_get_version_reply(m_connection, cookie, nullptr);
        m_ready = reply != nullptr;
        std::free(reply);
    }
    ~X11Input() { xcb_disconnect(m_connection); }
    X11Input(const X11Input &) = delete;
    X11Input &operator=(const X11Input &) = delete;

    bool ready() const { return m_ready; }

    // A left click at a point of the screen; with `count` 2 a double click
    // (both clicks in one go, well inside any double-click interval).
    bool click(const QPoint &global, int count = 1)
    {
        if (!m_ready)
            return false;
        moveTo(global);
        for (int i = 0; i < count; ++i) {
            xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, kLeftButton, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, kLeftButton, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        return roundTrip();
    }

    // The left button goes down at a point of the screen (a button held),
    // and up again where the pointer is.
    bool press(const QPoint &global)
    {
        if (!m_ready)
            return false;
        moveTo(global);
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, kLeftButton, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        return roundTrip();
    }
    bool release()
    {
        if (!m_ready)
            return false;
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, kLeftButton, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        return roundTrip();
    }

    // The pointer moves to a point of the screen and stays there.
    bool movePointer(const QPoint &global)
    {
        if (!m_ready)
            return false;
        moveTo(global);
        return roundTrip();
    }

    // Each key pressed and released in turn.
    bool keys(std::initializer_list<Key> sequence)
    {
        for (Key key : sequence) {
            const xcb_keycode_t code = keycode(key);
            if (!m_ready || !code)
                return false;
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        return roundTrip();
    }

    // The keys pressed down in turn and released the other way round: a
    // shortcut (Control and a key).
    bool chord(std::initializer_list<Key> held)
    {
        QVarLengthArray<xcb_keycode_t, 4> codes;
        for (Key key : held) {
            const xcb_keycode_t code = keycode(key);
            if (!m_ready || !code)
                return false;
            codes.append(code);
        }
        for (xcb_keycode_t code : codes)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        return roundTrip();
    }

    // The window that has the keyboard (0 when none).
    xcb_window_t inputFocus()
    {
        if (!m_ready)
            return 0;
        xcb_get_input_focus_reply_t *focus =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t window = focus ? focus->focus : 0;
        std::free(focus);
        return window;
    }

    // Where the shown windows that bypass the window manager (menus, tool
    // tips) lie on the screen. Those that name their kind: the frames some
    // window managers draw bypass themselves too (icewm, kwin), untyped.
    QList<QRect> shownPopups()
    {
        QList<QRect> popups;
        if (!m_ready)
            return popups;
        const char typeName[] = "_NET_WM_WINDOW_TYPE";
        xcb_intern_atom_reply_t *typeAtom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof typeName - 1, typeName), nullptr);
        const xcb_atom_t type = typeAtom ? typeAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(typeAtom);
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return popups;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            bool popup =
                attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (popup) {
                xcb_get_property_reply_t *kind = xcb_get_property_reply(
                    m_connection, xcb_get_property(m_connection, 0, children[i], type, XCB_ATOM_ATOM, 0, 1), nullptr);
                popup = kind && kind->type == XCB_ATOM_ATOM && xcb_get_property_value_length(kind) > 0;
                std::free(kind);
            }
            if (!popup)
                continue;
            xcb_get_geometry_reply_t *geometry =
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, children[i]), nullptr);
            if (geometry)
                popups << QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            std::free(geometry);
        }
        std::free(tree);
        return popups;
    }

private:
    static constexpr uint8_t kLeftButton = 1;

    // The key that gives the symbol, from the server's keyboard map; 0 when
    // no key does.
    xcb_keycode_t keycode(xcb_keysym_t symbol)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
        if (!map)
            return 0;
        const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(map);
        const int perKey = map->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        for (int i = 0; i < count * perKey && !found; ++i)
            if (symbols[i] == symbol)
                found = xcb_keycode_t(setup->min_keycode + i / perKey);
        std::free(map);
        return found;
    }

    void moveTo(const QPoint &global)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(global.x()),
                            int16_t(global.y()), 0);
    }

    // A round trip: the server has taken the events when it answers.
    bool roundTrip()
    {
        xcb_get_input_focus_reply_t *focus =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const bool ok = focus != nullptr;
        std::free(focus);
        return ok;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    bool m_ready = false;
};

// The tool button through which an operator would trigger `action` on one of
// the window's tool bars: shown and enabled; null when none is.
inline QWidget *shownToolButton(const QWidget *window, QAction *action)
{
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        QWidget *button = bar->widgetForAction(action);
        if (button && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}
