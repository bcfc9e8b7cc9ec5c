#include "platform/x11focuswatch.h"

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
