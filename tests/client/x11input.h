#pragma once

#include <QAction>
#include <QPoint>
#include <QToolBar>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

// Input through the X server itself (the XTEST extension): the pointer moves
// and the button goes down and up as an operator's mouse would do it, so the
// click reaches the program as an X event, not as a synthesized Qt event.
class X11Input
{
public:
    X11Input() : m_connection(xcb_connect(nullptr, nullptr))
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

private:
    static constexpr uint8_t kLeftButton = 1;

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
