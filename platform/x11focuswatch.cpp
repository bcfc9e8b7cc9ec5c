#include "platform/x11focuswatch.h"

#include "platform/x11connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <utility>

namespace {

// The high bit of an event's type marks one another client sent.
constexpr uint8_t kSentEventBit = 0x80;

} // namespace

X11FocusWatch::X11FocusWatch(std::function<void(QWindow *)> focused)
    : m_focused(std::move(focused))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11FocusWatch::~X11FocusWatch()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool X11FocusWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~kSentEventBit) != XCB_FOCUS_IN)
        return false;
    const auto *focusIn = reinterpret_cast<const xcb_focus_in_event_t *>(event);
    if (focusIn->mode == XCB_NOTIFY_MODE_GRAB || focusIn->mode == XCB_NOTIFY_MODE_UNGRAB ||
        focusIn->detail == XCB_NOTIFY_DETAIL_POINTER)
        return false;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Only windows that have an X window already: asking another for
        // its id would make one.
        if (window->handle() && window->winId() == focusIn->event) {
            m_focused(window);
            break;
        }
    }
    return false;
}

bool x11HasKeyboard(WId window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return true;
    xcb_get_input_focus_reply_t *focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    xcb_window_t holder = focus ? focus->focus : xcb_window_t(XCB_NONE);
    std::free(focus);
    // Up from the window that has it (none and the pointer's root end it).
    while (holder != XCB_NONE && holder != XCB_INPUT_FOCUS_POINTER_ROOT) {
        if (holder == xcb_window_t(window))
            return true;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, holder), nullptr);
        const xcb_window_t parent = tree && tree->root != holder ? tree->parent : xcb_window_t(XCB_NONE);
        std::free(tree);
        holder = parent;
    }
    return false;
}
