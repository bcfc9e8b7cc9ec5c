/*
 * Drives a TCP socket class against loopback peers: its options, a bounded connect, blocking and
 * non-blocking exchange, and the ways a wait ends. The usual path is create or createForAddress,
 * then connectTo, then the exchange; a refused connect leaves the socket closed with its errno
 * still readable. Where a call would block, a second thread reads from the peer or sends the wake.
 * The accepted peers are bare descriptors that the tests close themselves.
 */
#include "platform/unitsocket.h"

#include "platform/pollwakeup.h"
#include "tests/support/fullacceptqueue.h"
#include "tests/support/sitelistfixture.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// A plain listening socket on 127.0.0.1 with a free port.
class LoopbackListener
{
public:
    LoopbackListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 4);
        // Port 0 let the system choose; getsockname() reads back which port it was. length goes in
        // as the room available and comes out as the size used.
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Blocks until a connection is there. The caller owns the descriptor and closes it.
    int accept() { return ::accept(m_fd, nullptr, nullptr); }
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Connects the socket to the listener; the peer's descriptor, -1 on failure.
int connectToListener(UnitSocket &socket, LoopbackListener &listener)
{
    // The system completes the connection while it waits in the listen queue, so one thread can
    // connect first and accept afterwards.
    if (!socket.createForAddress(kLoopback, listener.port()) || !socket.connectTo(3000))
        return -1;
    return listener.accept();
}

} // namespace

class TestUnitSocket : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once before the tests. A send to a closed peer can raise SIGPIPE, which by
    // default ends the process.
    void initTestCase() { ignoreBrokenPipeSignal(); }
    void optionsAreSet_data();
    void optionsAreSet();
    void unresolvableHostLeavesNoSocket();
    void refusedConnectFailsWithinWait();
    void connectAndExchange();
    void connectToFullQueueHangsUntilItsWait();
    void wakeEndsPendingConnect_data();
    void wakeEndsPendingConnect();
    void sendToClosedPeerFailsWithoutSignal();
    void blockedReadIsWokenByShutdown();
    void blockingReceiveTimeoutIsAnError();
    void nonBlockingPollAndRetry();
    void waitSleepsUntilDataWakeUpOrTimeOut();
    void peerCloseReadsAsClosed();
};

void TestUnitSocket::optionsAreSet_data()
{
    QTest::addColumn<int>("bufferBytes");
    QTest::addColumn<int>("ioTimeoutMs");
    QTest::addColumn<int>("sendBufferBytes");
    QTest::addColumn<bool>("defaults");
    // With defaults set the test leaves the options alone and compares with the class's own
    // constants. A send size of 0 means that of the receive buffer.
    QTest::newRow("unit connections") << UnitSocket::kBufferBytes << UnitSocket::kIoTimeoutMs << 0 << true;
    QTest::newRow("upgrade connection") << 4096 << 600000 << 0 << false;
    QTest::newRow("sub-second time-out") << 8192 << 1500 << 0 << false;
    QTest::newRow("send buffer of its own") << 98304 << 180000 << 16384 << false;
}

void TestUnitSocket::optionsAreSet()
{
    QFETCH(int, bufferBytes);
    QFETCH(int, ioTimeoutMs);
    QFETCH(int, sendBufferBytes);
    QFETCH(bool, defaults);

    UnitSocket socket;
    if (!defaults)
        socket.setOptions(UnitSocket::Options{bufferBytes, ioTimeoutMs, sendBufferBytes});
    QVERIFY(socket.create("127.0.0.1", 1));
    int value = 0;
    socklen_t length = sizeof value;
    QCOMPARE(getsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUF, &value, &length), 0);
    QVERIFY(value >= bufferBytes); // Linux reports twice the request
    // The upper bound leaves room for that doubling: 4096 reads back as 8192, under the 16384
    // allowed, while a much larger system default would fail.
    QVERIFY(value <= 4 * bufferBytes);
    QCOMPARE(getsockopt(socket.fd(), SOL_SOCKET, SO_SNDBUF, &value, &length), 0);
    const int sendBytes = sendBufferBytes ? sendBufferBytes : bufferBytes;
    QVERIFY(value >= sendBytes);
    QVERIFY(value <= 4 * sendBytes);
    timeval timeout{};
    // getsockopt() takes the room available from length, which still holds the size of an int; a
    // timeval is larger and would be cut.
    length = sizeof timeout;
    for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
        QCOMPARE(getsockopt(socket.fd(), SOL_SOCKET, option, &timeout, &length), 0);
        // A time-out of 1500 ms comes back as 1 s and 500000 microseconds: 1000 + 500 is 1500
        // again.
        QCOMPARE(qint64(timeout.tv_sec) * 1000 + timeout.tv_usec / 1000, qint64(ioTimeoutMs));
    }
}

void TestUnitSocket::unresolvableHostLeavesNoSocket()
{
    UnitSocket socket;
    // The .invalid domain is reserved for names that do not exist, so the look-up must fail.
    QVERIFY(!socket.create("no-such-host.invalid", 80));
    QVERIFY(!socket.isOpen());
    QVERIFY(!socket.connectTo(100));
}

void TestUnitSocket::refusedConnectFailsWithinWait()
{
    UnitSocket socket;
    QVERIFY(socket.createForAddress(kLoopback, closedPort()));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!socket.connectTo(3000));
    QVERIFY(timer.elapsed() < 3000);
    QVERIFY(!socket.isOpen());
    QCOMPARE(socket.error(), ECONNREFUSED);
}

void TestUnitSocket::connectToFullQueueHangsUntilItsWait()
{
    FullAcceptQueue full;
    UnitSocket socket;
    QVERIFY(socket.createForAddress(kLoopback, full.port()));
    QElapsedTimer timer;
    timer.start();
    // The full queue neither completes nor refuses the connection, so only the 400 ms limit ends
    // it. The check below leaves 50 ms for coarse timing.
    QVERIFY(!socket.connectTo(400));
    QVERIFY(timer.elapsed() >= 350);
    QCOMPARE(socket.error(), ETIMEDOUT);
}

void TestUnitSocket::wakeEndsPendingConnect_data()
{
    QTest::addColumn<int>("wakeAfterMs");
    // -1 wakes the socket on this thread before connectTo() is called, which must not lose it; the
    // stopper thread then does nothing.
    QTest::newRow("before the connect starts") << -1;
    QTest::newRow("while it is pending") << 200;
}

// A stop from another thread must end a connect that hangs, long before its
// bound: the GUI thread waits for the worker that is connecting.
void TestUnitSocket::wakeEndsPendingConnect()
{
    QFETCH(int, wakeAfterMs);
    FullAcceptQueue full;
    UnitSocket socket;
    QVERIFY(socket.createForAddress(kLoopback, full.port()));
    if (wakeAfterMs < 0)
        socket.wake();
    QThread *stopper = QThread::create([&socket, wakeAfterMs] {
        if (wakeAfterMs >= 0) {
            QThread::msleep(unsigned(wakeAfterMs));
            socket.wake();
        }
    });
    stopper->start();
    QElapsedTimer timer;
    timer.start();
    const bool connected = socket.connectTo(30000);
    // The thread uses socket by reference and has to end before either is destroyed.
    QVERIFY(stopper->wait(5000));
    delete stopper;
    QVERIFY(!connected);
    // Far under the 30000 ms limit, so a connect that merely timed out fails here.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!socket.isOpen());
}

void TestUnitSocket::connectAndExchange()
{
    LoopbackListener listener;
    UnitSocket socket;
    QVERIFY(socket.create("localhost", listener.port()));
    QVERIFY(socket.connectTo(3000));
    // The connect with a limit must hand back a blocking socket: the exchange below counts on
    // calls that wait.
    QVERIFY(!socket.isNonBlocking());
    const int peer = listener.accept();
    QVERIFY(peer >= 0);

    const QByteArray message(100000, 'a'); // larger than one socket buffer
    // The peer has to read while sendAll() runs; with the buffers on both sides full, sendAll()
    // would otherwise stall.
    QThread *reader = QThread::create([peer, &message] {
        QByteArray got;
        char chunk[4096];
        while (got.size() < message.size()) {
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            got.append(chunk, int(n));
        }
        ::send(peer, got.constData(), 5, 0);
    });
    reader->start();
    QVERIFY(socket.sendAll(message.constData(), size_t(message.size())));
    char reply[5] = {};
    const auto result = socket.receive(reply, sizeof reply);
    QVERIFY(reader->wait(10000));
    delete reader;
    QCOMPARE(int(result.status), int(UnitSocket::ReadStatus::Data));
    // TCP may hand over the five bytes in pieces. If receive() gave 3, the comparison is with
    // "aaa".
    QCOMPARE(QByteArray(reply, int(result.bytes)), QByteArray("aaaaa").left(int(result.bytes)));
    ::close(peer);
}

void TestUnitSocket::sendToClosedPeerFailsWithoutSignal()
{
    LoopbackListener listener;
    UnitSocket socket;
    const int peer = connectToListener(socket, listener);
    QVERIFY(peer >= 0);
    // Lingering for 0 seconds makes close() drop the connection with a reset instead of an orderly
    // end, so that sends fail.
    linger abortive{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(peer);
    QThread::msleep(50);

    const QByteArray block(4096, 'b');
    bool failed = false;
    // The failure may show only on a later send, hence up to 100 blocks.
    for (int i = 0; i < 100 && !failed; ++i)
        failed = !socket.sendAll(block.constData(), size_t(block.size()));
    QVERIFY(failed);              // and the process is still here
    QVERIFY(!socket.isOpen());    // closed abortively by the write loop
    QVERIFY(!socket.sendAll("x", 1));
}

void TestUnitSocket::blockedReadIsWokenByShutdown()
{
    LoopbackListener listener;
    UnitSocket socket;
    const int peer = connectToListener(socket, listener);
    QVERIFY(peer >= 0);

    // Preset to a value the test does not expect, so Closed can only have come from receive().
    UnitSocket::ReadResult result{UnitSocket::ReadStatus::Data, 1};
    QThread *reader = QThread::create([&socket, &result] {
        char buffer[16];
        result = socket.receive(buffer, sizeof buffer); // blocks: the peer says nothing
    });
    QElapsedTimer timer;
    timer.start();
    reader->start();
    QThread::msleep(200);
    socket.wake();
    QVERIFY(reader->wait(5000));
    delete reader;
    QVERIFY(timer.elapsed() < 5000);
    // A wake during a blocking read looks to the caller like the peer's close.
    QCOMPARE(int(result.status), int(UnitSocket::ReadStatus::Closed));
    socket.close(true);
    ::close(peer);
}

void TestUnitSocket::blockingReceiveTimeoutIsAnError()
{
    LoopbackListener listener;
    UnitSocket socket;
    const int peer = connectToListener(socket, listener);
    QVERIFY(peer >= 0);
    // Shorten the receive time-out for the test; the default stays 180 s.
    timeval shortTimeout{0, 100000};
    setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &shortTimeout, sizeof shortTimeout);
    char buffer[8];
    const auto result = socket.receive(buffer, sizeof buffer);
    // The system reports EAGAIN when a receive times out. On a blocking socket that becomes Error
    // with ETIMEDOUT; Retry is what the non-blocking one returns.
    QCOMPARE(int(result.status), int(UnitSocket::ReadStatus::Error));
    QCOMPARE(socket.error(), ETIMEDOUT);
    ::close(peer);
}

void TestUnitSocket::nonBlockingPollAndRetry()
{
    LoopbackListener listener;
    UnitSocket socket;
    const int peer = connectToListener(socket, listener);
    QVERIFY(peer >= 0);
    QVERIFY(socket.setNonBlocking(true));

    // Each flag starts opposite to the result, so poll() has to write both.
    bool readable = true, writable = false;
    QCOMPARE(socket.poll(&readable, &writable, 1), 1);
    QVERIFY(!readable);
    QVERIFY(writable);
    char buffer[8];
    QCOMPARE(int(socket.receive(buffer, sizeof buffer).status), int(UnitSocket::ReadStatus::Retry));

    ::send(peer, "hello", 5, 0);
    QElapsedTimer timer;
    timer.start();
    // Room to send can end each poll early, so the loop repeats until the data has come in or 2000
    // ms are over.
    do {
        QCOMPARE(socket.poll(&readable, &writable, 1), 1);
    } while (!readable && timer.elapsed() < 2000);
    QVERIFY(readable);
    const auto result = socket.receive(buffer, sizeof buffer);
    QCOMPARE(int(result.status), int(UnitSocket::ReadStatus::Data));
    QCOMPARE(QByteArray(buffer, int(result.bytes)), QByteArray("hello"));

    socket.close(true);
    bool r = true, w = true;
    QCOMPARE(socket.poll(&r, &w, 1), -1);
    QVERIFY(!r && !w);
    ::close(peer);
}

void TestUnitSocket::waitSleepsUntilDataWakeUpOrTimeOut()
{
    LoopbackListener listener;
    UnitSocket socket;
    const int peer = connectToListener(socket, listener);
    QVERIFY(peer >= 0);
    QVERIFY(socket.setNonBlocking(true));
    PollWakeup wakeup;
    QVERIFY(wakeup.isValid());

    // Nothing to send and nothing arriving: the wait lasts its time-out and
    // does not report the (always free) room to send.
    UnitSocket::WaitFor what;
    what.timeoutMs = 150;
    what.wakeup = &wakeup;
    bool readable = true, writable = true, woken = true;
    QElapsedTimer timer;
    timer.start();
    // 1 also stands for a wait that timed out; the flags tell what happened.
    QCOMPARE(socket.wait(what, &readable, &writable, &woken), 1);
    QVERIFY(timer.elapsed() >= 140);
    QVERIFY(!readable && !writable && !woken);

    // A wake-up from another thread ends an unbounded wait; it is taken, so
    // the next wait sleeps again.
    what.timeoutMs = -1;
    QThread *waker = QThread::create([&wakeup] {
        QThread::msleep(100);
        wakeup.wake();
    });
    waker->start();
    timer.restart();
    QCOMPARE(socket.wait(what, &readable, &writable, &woken), 1);
    QVERIFY(woken && !readable && !writable);
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(waker->wait(5000));
    delete waker;
    what.timeoutMs = 50;
    QCOMPARE(socket.wait(what, &readable, &writable, &woken), 1);
    QVERIFY(!woken);

    // A wake-up signalled before the wait is not lost.
    wakeup.wake();
    what.timeoutMs = -1;
    QCOMPARE(socket.wait(what, &readable, &writable, &woken), 1);
    QVERIFY(woken);

    // Data ends the wait; room to send is reported only when asked for.
    ::send(peer, "x", 1, 0);
    QCOMPARE(socket.wait(what, &readable, &writable, &woken), 1);
    QVERIFY(readable && !writable && !woken);
    what.writable = true;
    // The byte was not read, so the socket still counts as readable.
    QCOMPARE(socket.wait(what, &readable, &writable, &woken), 1);
    QVERIFY(readable && writable);

    socket.close(true);
    // timeoutMs is still -1 here: on a closed socket wait() has to return, not sleep without
    // limit.
    QCOMPARE(socket.wait(what, &readable, &writable, &woken), -1);
    ::close(peer);
}

void TestUnitSocket::peerCloseReadsAsClosed()
{
    LoopbackListener listener;
    UnitSocket socket;
    const int peer = connectToListener(socket, listener);
    QVERIFY(peer >= 0);
    ::send(peer, "ab", 2, 0);
    ::close(peer);
    char buffer[8];
    // Bytes sent before the close are delivered first; the receive after them reports Closed.
    auto result = socket.receive(buffer, sizeof buffer);
    QCOMPARE(int(result.status), int(UnitSocket::ReadStatus::Data));
    QCOMPARE(int(result.bytes), 2);
    result = socket.receive(buffer, sizeof buffer);
    QCOMPARE(int(result.status), int(UnitSocket::ReadStatus::Closed));
}

QTEST_GUILESS_MAIN(TestUnitSocket)
#include "tst_unitsocket.moc"
