// The program takes which window has the keyboard from the X server's focus
// events only. A request to activate a window, sent to the root window for
// the window manager, reaches the program too (it watches the root window's
// structure); it is not the activation: the keyboard stays, and the next
// key goes, where the X server has it. The test's X server runs no window
// manager, so nothing acts on the request but the program.
#include "platform/x11activationrequestfilter.h"

#include "../client/x11input.h"
#include "../client/x11windows.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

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
    X11Windows server(qgetenv("DISPLAY").constData());
    QVERIFY(server.ready());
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
