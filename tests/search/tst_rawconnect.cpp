/*
 * Runs a KYRawConnect worker thread against TCP servers on the local host and checks how it
 * connects, stops, sends, receives and tells of a close by the other side. A test builds its
 * object with connectionTo, attaches spies or slots where it needs them, and only then calls
 * startOperating, because the worker may emit at once. Peer lives in the test's own thread, so it
 * accepts and collects bytes only while that thread runs its event loop, which the qWait and QTRY
 * calls do.
 */
#include "common/search/kyrawconnect.h"

#include "tests/support/fullacceptqueue.h"
#include "tests/support/messagecapture.h"
#include "tests/support/sitelistfixture.h"
#include "thumbnailreply.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace thumbnailreply;

namespace {

constexpr int kBuffer = 4194304;
const QByteArray kId = "Q9w8E7r6T5";

// The unit's side: takes one connection, collects what it is sent.
class Peer : public QObject
{
public:
    Peer()
    {
        // Port 0 lets the system pick a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // A later client would replace this pointer. The server stays the parent of its
            // sockets and deletes them.
            socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { received += socket->readAll(); });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool waitForClient() { return QTest::qWaitFor([this] { return socket != nullptr; }, 10000); }
    // Sends in pieces of `piece` bytes, each flushed on its own.
    void sendInPieces(const QByteArray &data, int piece)
    {
        // The last piece may be shorter, as mid() stops at the end of the data. TCP keeps no piece
        // borders, so the receiver may still see several pieces joined.
        for (int i = 0; i < data.size(); i += piece) {
            socket->write(data.mid(i, piece));
            socket->flush();
            socket->waitForBytesWritten(1000);
        }
    }

    QTcpSocket *socket = nullptr;
    QByteArray received;

private:
    QTcpServer m_server;
};

std::unique_ptr<KYRawConnect> connectionTo(quint16 port, bool parse)
{
    auto raw = std::make_unique<KYRawConnect>(kBuffer);
    // With true the tests expect pictures through sigGetJpeg, with false plain blocks through
    // sigRead.
    raw->parseMultipart = parse;
    raw->ip = QStringLiteral("127.0.0.1");
    raw->port = port;
    raw->timeout = 10000;
    return raw;
}

} // namespace

class TestRawConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedConnectReportsError2();
    void stopEndsAHangingConnect();
    void stopRightAfterStart();
    void stopOfNeverStartedReturnsAtOnce();
    void startWhileRunningStopsIt();
    void longRequestIsSentWhole();
    void rawModeHandsEveryBlockOut();
    void replyInSmallPiecesGivesPictures();
    void closeBeforeTheEndIsReported();
    void closeAfterTheEndIsNot();
};

void TestRawConnect::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
}

void TestRawConnect::refusedConnectReportsError2()
{
    auto raw = connectionTo(closedPort(), true);
    QSignalSpy errors(raw.get(), &KYRawConnect::sigError);
    QSignalSpy states(raw.get(), &KYRawConnect::sigChangeStatePreview);
    QSignalSpy finished(raw.get(), &QThread::finished);
    raw->startOperating(QThread::HighPriority);
    // The worker emits on its own thread, perhaps before a wait could start:
    // the spies are read, not waited on.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), int(KY_RAW_ERROR_CONNECT));
    QCOMPARE(states.count(), 0);
    QVERIFY(raw->isFinished());
}

void TestRawConnect::stopEndsAHangingConnect()
{
    FullAcceptQueue full;
    auto raw = connectionTo(full.port(), true);
    // Far above the 3000 ms allowed below, so an expired timeout cannot pass for a working stop.
    raw->timeout = 60000;
    QSignalSpy started(raw.get(), &QThread::started);
    QSignalSpy errors(raw.get(), &KYRawConnect::sigError);
    raw->startOperating(QThread::HighPriority);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 5000);
    QTest::qWait(300); // the connect is pending by now
    QVERIFY(raw->isRunning());
    QElapsedTimer timer;
    timer.start();
    raw->stopOperating();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(raw->isFinished());
    // Lets a late error show up before the count is checked.
    QTest::qWait(50);
    QCOMPARE(errors.count(), 0); // a stop is no error
}

void TestRawConnect::stopRightAfterStart()
{
    Peer peer;
    // The stop can land at a different point of the thread's start in each round, so one pass
    // would prove little.
    for (int i = 0; i < 50; ++i) {
        auto raw = connectionTo(peer.port(), true);
        raw->startOperating(QThread::HighPriority);
        raw->stopOperating();
        QVERIFY(!raw->isRunning());
    }
    // And one stopped while its connect hangs, then deleted at once.
    FullAcceptQueue full;
    auto raw = connectionTo(full.port(), true);
    raw->timeout = 60000;
    raw->startOperating(QThread::HighPriority);
    QElapsedTimer timer;
    timer.start();
    // The destructor has to end the thread itself: Qt aborts the program when a QThread is
    // destroyed while running.
    raw.reset();
    QVERIFY(timer.elapsed() < 3000);
}

void TestRawConnect::stopOfNeverStartedReturnsAtOnce()
{
    // Replaces the rule from initTestCase. With debug output muted, a missing line could just mean
    // it was filtered.
    QLoggingCategory::setFilterRules(QString());
    captureMessages();
    {
        // The inner scope destroys the object while messages are still captured, so its destructor
        // is covered too.
        KYRawConnect raw(kBuffer);
        raw.stopOperating();
    }
    // Handler and rules are put back before the checks, since a failing QVERIFY2 leaves the
    // function at once.
    restoreMessages();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    for (const QString &line : capturedMessages())
        QVERIFY2(!line.contains(QLatin1String("Quit Raw Connection Thread.")), qPrintable(line));
}

void TestRawConnect::startWhileRunningStopsIt()
{
    Peer peer;
    auto raw = connectionTo(peer.port(), true);
    raw->startOperating(QThread::HighPriority);
    QVERIFY(peer.waitForClient());
    // A second start acts as a stop and returns only once the thread has ended, so calling it
    // again is no way to make sure the thread runs.
    raw->startOperating(QThread::HighPriority);
    QVERIFY(!raw->isRunning());
    QVERIFY(raw->isFinished());
}

void TestRawConnect::longRequestIsSentWhole()
{
    // Far more than the socket takes at once: the send goes on where it stopped.
    Peer peer;
    auto raw = connectionTo(peer.port(), true);
    QByteArray request = "GET /getthumbnail.cgi?";
    // Ends just past 3145728 bytes, still below kBuffer. The numbered items, such as item2=15838,
    // make a lost or repeated stretch show in the comparison.
    for (int i = 0; request.size() < 3 * 1024 * 1024; ++i)
        request += "&item" + QByteArray::number(i) + "=" + QByteArray::number(i * 7919);
    request += " HTTP/1.1\r\n\r\n";
    // The signal comes from the worker, but the context object lives in the test thread, so the
    // slot is queued and runs during waitForClient. A failed QCOMPARE leaves only the lambda, yet
    // still marks the test as failed.
    connect(raw.get(), &QThread::started, this, [&raw, &request] {
        QCOMPARE(raw->setTxData(request.constData(), request.size()), int(request.size()));
    });
    raw->startOperating(QThread::HighPriority);
    QVERIFY(peer.waitForClient());
    QTRY_COMPARE_WITH_TIMEOUT(peer.received.size(), request.size(), 20000);
    QVERIFY(peer.received == request);
}

void TestRawConnect::rawModeHandsEveryBlockOut()
{
    Peer peer;
    auto raw = connectionTo(peer.port(), false);
    QByteArray seen;
    connect(raw.get(), &KYRawConnect::sigRead, this, [&seen](const QByteArray &block) { seen += block; });
    raw->startOperating(QThread::HighPriority);
    QVERIFY(peer.waitForClient());
    QByteArray data;
    for (int i = 0; i < 2000; ++i)
        data += "block " + QByteArray::number(i) + "\r\n";
    // The lines add up to 22890 bytes, giving 68 pieces of 333 and a last one of 246, so cuts fall
    // inside lines. Blocks may arrive grouped otherwise, hence only the joined bytes are compared.
    peer.sendInPieces(data, 333);
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), data.size(), 10000);
    QVERIFY(seen == data);
}

void TestRawConnect::replyInSmallPiecesGivesPictures()
{
    Peer peer;
    auto raw = connectionTo(peer.port(), true);
    QList<QByteArray> jpegs;
    QList<QDateTime> times;
    connect(raw.get(), &KYRawConnect::sigGetJpeg, this,
            [&](const QByteArray &jpeg, const QDateTime &time, bool) { jpegs.append(jpeg), times.append(time); });
    QSignalSpy states(raw.get(), &KYRawConnect::sigChangeStatePreview);
    QSignalSpy closed(raw.get(), &KYRawConnect::sigPeerClosed);
    const QByteArray request = "GET /getthumbnail.cgi?x HTTP/1.1\r\n\r\n";
    connect(raw.get(), &QThread::started, this, [&raw, &request] {
        // Set before the request is handed over, so the state is in place before any reply can
        // come.
        raw->setPreviewState(KY_PREVIEW_STATE_HEADER);
        raw->setTxData(request.constData(), request.size());
    });
    raw->startOperating(QThread::HighPriority);
    QVERIFY(peer.waitForClient());
    // The peer answers only after the whole request is in, which also proves that the slot above
    // has run.
    QTRY_VERIFY_WITH_TIMEOUT(peer.received.endsWith("\r\n\r\n"), 10000);
    const QByteArray a = picture(3000, 1), b = picture(2317, 2), c = picture(4000, 3);
    const QByteArray reply = head(kId) + part(kId, "2012-05-01 00:00:00", a) + part(kId, "2012-05-02 00:00:00", b) +
                             part(kId, "2012-05-03 00:00:00", c) + end(kId);
    // At 97 bytes a piece, the 3000 bytes of the first picture span at least 31 pieces.
    peer.sendInPieces(reply, 97);
    QTRY_COMPARE_WITH_TIMEOUT(raw->previewState(), int(KY_PREVIEW_STATE_DONE), 10000);
    // The state is read directly, while pictures arrive through queued slots and may lag behind
    // it.
    QTRY_COMPARE(jpegs.size(), 3);
    QCOMPARE(jpegs, (QList<QByteArray>{a, b, c}));
    QCOMPARE(times.last(), QDateTime(QDate(2012, 5, 3), QTime(0, 0), Qt::UTC));
    QCOMPARE(states.first().first().toInt(), int(KY_PREVIEW_STATE_HEADER));
    QTRY_COMPARE(states.last().first().toInt(), int(KY_PREVIEW_STATE_DONE));
    // The unit closes after its last part: nothing to tell.
    peer.socket->close();
    QTest::qWait(200);
    QCOMPARE(closed.count(), 0);
}

void TestRawConnect::closeBeforeTheEndIsReported()
{
    Peer peer;
    auto raw = connectionTo(peer.port(), true);
    QSignalSpy closed(raw.get(), &KYRawConnect::sigPeerClosed);
    QSignalSpy errors(raw.get(), &KYRawConnect::sigError);
    QSignalSpy pictures(raw.get(), &KYRawConnect::sigGetJpeg);
    connect(raw.get(), &QThread::started, this, [&raw] { raw->setPreviewState(KY_PREVIEW_STATE_HEADER); });
    raw->startOperating(QThread::HighPriority);
    QVERIFY(peer.waitForClient());
    // No end(kId) follows, so the reply stays incomplete although its one picture is whole.
    peer.sendInPieces(head(kId) + part(kId, "2012-05-01 00:00:00", picture(100, 4)), 4096);
    QTRY_COMPARE(pictures.count(), 1);
    peer.socket->close();
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
    // Nobody calls stopOperating here: the close alone ends the thread.
    QTRY_VERIFY(raw->isFinished());
    QCOMPARE(errors.count(), 0);
    // After a complete part the parser is waiting for the next boundary.
    QCOMPARE(raw->previewState(), int(KY_PREVIEW_STATE_BOUNDARY));
}

void TestRawConnect::closeAfterTheEndIsNot()
{
    Peer peer;
    auto raw = connectionTo(peer.port(), true);
    QSignalSpy closed(raw.get(), &KYRawConnect::sigPeerClosed);
    connect(raw.get(), &QThread::started, this, [&raw] { raw->setPreviewState(KY_PREVIEW_STATE_HEADER); });
    raw->startOperating(QThread::HighPriority);
    QVERIFY(peer.waitForClient());
    peer.sendInPieces(head(kId) + end(kId), 4096);
    // Closes without waiting for the state to reach done, so the end of the reply and the close
    // may reach the worker together. The bytes must still be parsed before the close is judged. A
    // reply with no parts counts as complete.
    peer.socket->close();
    QTRY_VERIFY(raw->isFinished());
    QTest::qWait(100);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(raw->previewState(), int(KY_PREVIEW_STATE_DONE));
}

// Supplies an event loop without needing a display. The moc include below is required because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRawConnect)
#include "tst_rawconnect.moc"
