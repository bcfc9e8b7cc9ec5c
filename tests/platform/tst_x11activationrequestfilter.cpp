// The program takes which window has the keyboard from the X server's focus
// events only. A request to activate a window, sent to the root window for
// the window manager, reaches the program too (it watches the root window's
// structure); it is not the activation: the keyboard stays, and the next
// key goes, where the X server has it. The test's X server runs no window
// manager, so nothing acts on the request but the program.
#include "platform/x11activationrequestfilter.h"

#include "../client/x11input.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace {

// Counts the keys it is given.
class KeyCounter : public QWidget
{
public:
    KeyCounter() { setFocusPolicy(Qt::StrongFocus); }
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

// Tells when a client message of one type has reached the program.
class MessageSeen : public QAbstractNativeEventFilter
{
public:
    explicit MessageSeen(xcb_atom_t type) : m_type(type) { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~MessageSeen() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool seen = false;

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<const xcb_client_message_event_t *>(event)->type == m_type)
            seen = true;
        return false;
    }

private:
    xcb_atom_t m_type;
};

// The test's own connection to the X server.
class Server
{
public:
    Server() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Server() { xcb_disconnect(m_connection); }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

    // A client message about `window`, sent to `destination` for the
    // clients that watch it with `mask`.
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

    xcb_window_t root() const { return m_root; }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

} // namespace

class TestX11ActivationRequestFilter : public QObject
{
    Q_OBJECT

private slots:
    void requestIsNotActivation();
};

// One window has the keyboard; a request to activate the other (as the
// toolkit sends it for a window clicked while the first had the keyboard)
// reaches the program: the first keeps the keyboard and takes the next key.
// When the X server then moves the keyboard, the program follows.
void TestX11ActivationRequestFilter::requestIsNotActivation()
{
    const X11ActivationRequestFilter filter;
    Server server;
    X11Input input;
    QVERIFY(input.ready());
    KeyCounter first, second;
    for (KeyCounter *window : {&first, &second}) {
        window->resize(200, 100);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    first.move(0, 0);
    second.move(300, 0);
    server.focus(xcb_window_t(first.winId()));
    QTRY_COMPARE(QGuiApplication::focusWindow(), first.windowHandle());

    MessageSeen mark(server.atom("TESSIV_TEST_MARK"));
    // As the toolkit asks the window manager: source 1 (an application), the
    // window that has the keyboard named.
    server.send(server.root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                xcb_window_t(second.winId()), server.atom("_NET_ACTIVE_WINDOW"),
                {1, XCB_CURRENT_TIME, quint32(first.winId())});
    // Sent after the request, so read after it: once it is seen the
    // program has handled the request and what that led to.
    server.send(xcb_window_t(first.winId()), XCB_EVENT_MASK_NO_EVENT, xcb_window_t(first.winId()),
                server.atom("TESSIV_TEST_MARK"), {});
    QTRY_VERIFY(mark.seen);
    QCoreApplication::processEvents();
    QCOMPARE(QGuiApplication::focusWindow(), first.windowHandle());
    QVERIFY(input.keys({X11Input::Escape}));
    QTRY_COMPARE(first.keys, 1);
    QCOMPARE(second.keys, 0);

    server.focus(xcb_window_t(second.winId()));
    QTRY_COMPARE(QGuiApplication::focusWindow(), second.windowHandle());
    QVERIFY(input.keys({X11Input::Escape}));
    QTRY_COMPARE(second.keys, 1);
    QCOMPARE(first.keys, 1);
}

QTEST_MAIN(TestX11ActivationRequestFilter)
#include "tst_x11activationrequestfilter.moc"
