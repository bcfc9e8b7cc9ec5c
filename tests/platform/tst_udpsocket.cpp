/*
 * Runs UDP sockets against each other over loopback and checks what receive() reports: data with
 * its length and sender, a time-out, a wake or an error. A socket is opened, then bound; with port
 * 0 the system picks a free port, which localPort() tells. Failed calls leave their errno in
 * error().
 */
#include "platform/udpsocket.h"

#include <QThread>
#include <QTest>

#include <cerrno>

namespace {
constexpr uint32_t kLoopback = 0x7F000001;
}

class TestUdpSocket : public QObject
{
    Q_OBJECT
private slots:
    void datagramLengthIsTheRealOne();
    void wakeEndsAWaitFromAnotherThread();
    void bindAndSendFailuresCarryErrno();
};

void TestUdpSocket::datagramLengthIsTheRealOne()
{
    UdpSocket receiver;
    QVERIFY(receiver.open(false));
    QVERIFY(receiver.bind(kLoopback, 0));
    UdpSocket sender;
    QVERIFY(sender.open(true));
    QVERIFY(sender.bind(kLoopback, 0));

    char buffer[1024];
    QCOMPARE(receiver.receive(buffer, sizeof buffer, 0).status, UdpSocket::ReceiveStatus::Timeout);
    // Longer than the buffer: cut to it, but reported with its own length.
    const QByteArray big(1500, 'x');
    QVERIFY(sender.sendTo(big.constData(), size_t(big.size()), kLoopback, receiver.localPort()));
    UdpSocket::ReceiveResult got = receiver.receive(buffer, sizeof buffer, 5000);
    QCOMPARE(got.status, UdpSocket::ReceiveStatus::Data);
    // More than the buffer holds, so bytes must not be taken as the count that can be read from
    // it.
    QCOMPARE(got.bytes, ssize_t(1500));
    QCOMPARE(got.fromAddress, kLoopback);
    QCOMPARE(got.fromPort, sender.localPort());
    QVERIFY(sender.sendTo("ZARIM", 5, kLoopback, receiver.localPort()));
    got = receiver.receive(buffer, sizeof buffer, 5000);
    // The cut-off rest of the long datagram is gone; it does not come up as the next one.
    QCOMPARE(got.bytes, ssize_t(5));
    QCOMPARE(QByteArray(buffer, 5), QByteArray("ZARIM"));
}

void TestUdpSocket::wakeEndsAWaitFromAnotherThread()
{
    UdpSocket socket;
    QVERIFY(socket.open(true));
    QVERIFY(socket.bind(kLoopback, 0));
    char buffer[64];
    std::unique_ptr<QThread> waker(QThread::create([&socket] {
        QThread::msleep(100);
        socket.wake();
    }));
    waker->start();
    // Without a limit: only the wake can end it.
    QCOMPARE(socket.receive(buffer, sizeof buffer, -1).status, UdpSocket::ReceiveStatus::Woken);
    // The thread uses socket by reference, and a QThread must have ended before it is deleted.
    waker->wait();
    // A wake stays pending until close, so one that came early is not lost.
    QVERIFY(socket.waitForWake(0));
    socket.close();
    QVERIFY(!socket.isOpen());
    QVERIFY(socket.open(false));
    // close() drops the pending wake, so the reopened socket waits out its time again.
    QVERIFY(!socket.waitForWake(0));
    QCOMPARE(socket.receive(buffer, sizeof buffer, 10).status, UdpSocket::ReceiveStatus::Timeout);
}

void TestUdpSocket::bindAndSendFailuresCarryErrno()
{
    UdpSocket first;
    QVERIFY(first.open(false));
    QVERIFY(first.bind(0, 0));
    UdpSocket second;
    QVERIFY(second.open(false));
    // first holds this port on address 0, which stands for all local addresses.
    QVERIFY(!second.bind(0, first.localPort()));
    QCOMPARE(second.error(), EADDRINUSE);
    // Broadcast without SO_BROADCAST is refused (unreachable where no route exists).
    QVERIFY(!second.sendTo("x", 1, 0xFFFFFFFF, 9));
    QVERIFY2(second.error() == EACCES || second.error() == ENETUNREACH, qPrintable(QString::number(second.error())));
    UdpSocket closed;
    QVERIFY(!closed.bind(0, 0));
    // Never opened: bind() fails with EBADF, and receive() below tells Error, not Timeout.
    QCOMPARE(closed.error(), EBADF);
    char buffer[4];
    QCOMPARE(closed.receive(buffer, sizeof buffer, 0).status, UdpSocket::ReceiveStatus::Error);
}

QTEST_GUILESS_MAIN(TestUdpSocket)
#include "tst_udpsocket.moc"
