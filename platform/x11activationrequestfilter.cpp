#include "platform/x11activationrequestfilter.h"

#include "platform/x11connection.h"

#include <QCoreApplication>

namespace {

// The high bit of an event's type marks one another client sent.
constexpr uint8_t kSentEventBit = 0x80;

} // namespace

X11ActivationRequestFilter::X11ActivationRequestFilter()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    // The toolkit names the atom when it connects: it is there.
    m_activeWindow = x11Atom(connection, "_NET_ACTIVE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ActivationRequestFilter::~X11ActivationRequestFilter()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool X11ActivationRequestFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_activeWindow == XCB_ATOM_NONE || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~kSentEventBit) != XCB_CLIENT_MESSAGE)
        return false;
    // Sent to the root window for the window manager: never news of focus.
    return reinterpret_cast<const xcb_client_message_event_t *>(event)->type == m_activeWindow;
}
