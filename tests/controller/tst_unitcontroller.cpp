// The unit controller's event session against the unit emulator, with the
// controller's timers shortened (keep-alive every 100 ms, reconnect after
// 150 ms; the limit of 10 unanswered keep-alives is kept).

#include "controllerfixture.h"

#include "common/unit/kyunitcontroller.h"
#include "tests/support/messagecapture.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// The session reports and everything else a controller reports, on the
// test's thread (queued).
class Recorder : public fixture::SessionRecorder
{
    Q_OBJECT

public:
    explicit Recorder(KYUnitController *c) : SessionRecorder(c)
    {
        connect(c, &KYUnitController::disconnectedUnit, this,
                [this](KYUnitController *who) { gaveUp << who; }, Qt::QueuedConnection);
        connect(c, &KYUnitController::sigGetDvrInfo, this,
                [this](const QString &, int v, int a, int s, int r, char, char) {
                    dvrInfo << QStringLiteral("%1,%2,%3,%4").arg(v).arg(a).arg(s).arg(r);
                },
                Qt::QueuedConnection);
        connect(c, &KYUnitController::unitEventReceived, this,
                [this](const QString &, int channel, uint, unsigned char, uint word, const QByteArray &text) {
                    events << QStringLiteral("%1:0x%2:%3").arg(channel).arg(word, 0, 16).arg(QString::fromLatin1(text));
                },
                Qt::QueuedConnection);
        connect(c, &KYUnitController::unitRecordEventReceived, this,
                [this](const QString &, unsigned char rec, unsigned char n, unsigned char, const QList<quint16> &states,
                       uint, uint, uint flags) {
                    records << QStringLiteral("%1:%2:%3:%4").arg(int(rec)).arg(int(n)).arg(states.size()).arg(flags);
                },
                Qt::QueuedConnection);
        connect(c, &KYUnitController::unitRelayEventReceived, this,
                [this](const QString &, const QByteArray &states) { relays << states; }, Qt::QueuedConnection);
    }

    QList<KYUnitController *> gaveUp;
    QStringList dvrInfo;
    QStringList events;
    QStringList records;
    QList<QByteArray> relays;
};

// The reconnection delays of a controller whose unit drops every session:
// from each loss (unitDisconnected) to the next session (unitConnected), for
// the given number of drops; empty when the sessions did not come back in time.
QList<qint64> reconnectDelays(KYUnitController &controller, int drops, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QList<qint64> lost;
    QList<qint64> back;
    // Direct: the times are taken on the controller's thread as it reports.
    QMutex lock;
    const auto onLost = QObject::connect(&controller, &KYUnitController::unitDisconnected, &controller, [&] {
        QMutexLocker l(&lock);
        lost << clock.elapsed();
    }, Qt::DirectConnection);
    const auto onBack = QObject::connect(&controller, &KYUnitController::unitConnected, &controller, [&] {
        QMutexLocker l(&lock);
        back << clock.elapsed();
    }, Qt::DirectConnection);
    controller.startUnit();
    const bool done = QTest::qWaitFor([&] {
        QMutexLocker l(&lock);
        return back.size() > drops;
    }, timeoutMs);
    controller.stopUnit();
    controller.wait();
    QObject::disconnect(onLost);
    QObject::disconnect(onBack);
    QList<qint64> delays;
    if (!done)
        return delays;
    for (int i = 0; i < drops && i < lost.size() && i + 1 < back.size(); ++i)
        delays << back.at(i + 1) - lost.at(i);
    return delays;
}

// A delay that is the reconnect pause plus a fresh login and session set-up
// on loopback, with room for a loaded machine.
bool holdsAtPause(const QList<qint64> &delays, int pauseMs, int drops)
{
    constexpr qint64 kSetUpRoomMs = 200;
    return delays.size() == drops && fixture::delaysHoldAtPause(delays, pauseMs, kSetUpRoomMs);
}

QString script(const QTemporaryDir &dir, const QJsonArray &steps)
{
    return fixture::writeFile(dir, QStringLiteral("script.json"), QJsonDocument(steps).toJson());
}

} // namespace

class TestUnitController : public QObject
{
    Q_OBJECT

private slots:
    void loginReportsSessionAndDeviceInfo();
    void deviceInfoCountsTheUnitsCameras_data();
    void deviceInfoCountsTheUnitsCameras();
    void refusedLoginEndsController_data();
    void refusedLoginEndsController();
    void keepAliveCadence();
    void dropsAfterTenUnansweredKeepAlives();
    void reconnectsAfterLostSession();
    void reconnectDelayHoldsAtThePause();
    void unreachableUnitRetries();
    void pushedMessagesSurviveHostileOnes();
    void unansweredDeviceInfoNeverConnects();
    void stopIsCooperativeAndSilent();
    void stopBreaksABlockedLogin();
};

void TestUnitController::loginReportsSessionAndDeviceInfo()
{
    const QByteArray password = "s3cr3t-Pw";
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--unit-totals", "16,4,8,2", "--password", password}),
             qPrintable(emulator.errorString()));
    captureMessages();
    auto restore = qScopeGuard([] { restoreMessages(); });
    KYUnitController controller(fixture::site(emulator.port(), false, password), fixture::shortTiming());
    Recorder rec(&controller);
    controller.startUnit();

    QTRY_COMPARE_WITH_TIMEOUT(rec.connected.size(), 1, 10000);
    const QByteArray sid = rec.connected.first();
    QCOMPARE(sid.size(), 40);
    QCOMPARE(controller.sessionId(), sid);
    QCOMPARE(rec.dvrInfo, QStringList{"16,4,8,2"});
    // The record-status request is answered: two disks, playback ready.
    QTRY_COMPARE_WITH_TIMEOUT(rec.records, QStringList{"1:2:2:2"}, 5000);
    QVERIFY(rec.disconnected.isEmpty());
    const QString log = emulator.log();
    QCOMPARE(log.count("event-session: device-info"), 1);
    QCOMPARE(log.count("event-session: subscription"), 1);
    QCOMPARE(log.count("event-session: record-status"), 1);
    QVERIFY2(!log.contains("REJECT"), qPrintable(log));

    // The session id and the password never reach the trace log in the clear.
    controller.stopUnit();
    QVERIFY(controller.wait(2000));
    const QString trace = capturedMessages().join(QLatin1Char('\n'));
    QVERIFY(trace.contains(QStringLiteral("SID")));
    QVERIFY(!trace.contains(QString::fromLatin1(sid)));
    QVERIFY(!trace.contains(QString::fromLatin1(sid.left(12))));
    QVERIFY(!trace.contains(QString::fromLatin1(password)));
}

void TestUnitController::deviceInfoCountsTheUnitsCameras_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("totals");
    QTest::newRow("one camera") << QStringList{"--cameras", "1"} << QStringLiteral("1,1,4,2");
    QTest::newRow("sixteen cameras") << QStringList{"--cameras", "16"} << QStringLiteral("16,1,4,2");
}

void TestUnitController::deviceInfoCountsTheUnitsCameras()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, totals);
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(arguments), qPrintable(emulator.errorString()));
    KYUnitController controller(fixture::site(emulator.port()), fixture::shortTiming());
    Recorder rec(&controller);
    controller.startUnit();
    QTRY_COMPARE_WITH_TIMEOUT(rec.connected.size(), 1, 10000);
    QCOMPARE(rec.dvrInfo, QStringList{totals});

    // The client goes away: the unit ends the session without a fault.
    controller.stopUnit();
    QVERIFY(controller.wait(5000));
    QTRY_VERIFY_WITH_TIMEOUT(emulator.log().contains("closed:") || emulator.log().contains("REJECT"), 10000);
    QVERIFY2(!emulator.log().contains("REJECT"), qPrintable(emulator.log()));
}

void TestUnitController::refusedLoginEndsController_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("rc");
    QTest::newRow("wrong password") << QStringList{} << QByteArray("wrong") << 1;
    QTest::newRow("user count exhausted") << QStringList{"--login-status", "3"} << QByteArray("admin") << 3;
    QTest::newRow("any other status") << QStringList{"--login-status", "7"} << QByteArray("admin") << 1;
    // A password that does not fit its field is never sent cut short.
    QTest::newRow("password too long to send") << QStringList{} << QByteArray(32, 'p') << 1;
}

void TestUnitController::refusedLoginEndsController()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, password);
    QFETCH(int, rc);
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(arguments), qPrintable(emulator.errorString()));
    KYUnitController controller(fixture::site(emulator.port(), false, password), fixture::shortTiming());
    Recorder rec(&controller);
    controller.startUnit();

    QTRY_COMPARE_WITH_TIMEOUT(rec.gaveUp.size(), 1, 10000);
    QCOMPARE(rec.gaveUp.first(), &controller);
    QCOMPARE(rec.disconnected, QList<int>{rc});
    QCOMPARE(rec.lastAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(rec.lastPort, emulator.port());
    QVERIFY(controller.wait(5000));
    // No further attempt.
    QTest::qWait(500);
    QCOMPARE(rec.disconnected.size(), 1);
    QVERIFY(rec.connected.isEmpty());
    QVERIFY(fixture::countInLog(emulator, "login user") <= 1);
}

void TestUnitController::keepAliveCadence()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({}), qPrintable(emulator.errorString()));
    KYUnitController controller(fixture::site(emulator.port()), fixture::shortTiming());
    Recorder rec(&controller);
    controller.startUnit();
    QTRY_COMPARE_WITH_TIMEOUT(rec.connected.size(), 1, 10000);

    // Answered keep-alives go out about every 100 ms and never end the
    // session, also well past ten of them.
    QTRY_VERIFY_WITH_TIMEOUT(fixture::countInLog(emulator, "event-session: keep-alive") >= 15, 10000);
    QVERIFY(rec.disconnected.isEmpty());
    QCOMPARE(rec.connected.size(), 1);
    controller.stopUnit();
    QVERIFY(controller.wait(5000));
}

void TestUnitController::dropsAfterTenUnansweredKeepAlives()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--no-keepalive-reply"}), qPrintable(emulator.errorString()));
    KYUnitControllerTiming timing = fixture::shortTiming();
    timing.reconnectPauseMs = 1500;  // the next session's keep-alives come well after the count
    KYUnitController controller(fixture::site(emulator.port()), timing);
    Recorder rec(&controller);
    controller.startUnit();
    QTRY_COMPARE_WITH_TIMEOUT(rec.connected.size(), 1, 10000);

    QTRY_COMPARE_WITH_TIMEOUT(rec.disconnected.size(), 1, 10000);
    QCOMPARE(rec.disconnected.first(), -1);
    // The tenth keep-alive may be lost with the abortive close; none beyond
    // the eleventh goes out.
    QTRY_VERIFY_WITH_TIMEOUT(fixture::countInLog(emulator, "event-session: keep-alive") >= 9, 5000);
    const int sent = fixture::countInLog(emulator, "event-session: keep-alive");
    QVERIFY2(sent <= 11, qPrintable(QString::number(sent)));
    // It logs in again and holds a new session.
    QTRY_COMPARE_WITH_TIMEOUT(rec.connected.size(), 2, 10000);
    QVERIFY(rec.connected.at(1) != rec.connected.at(0));
    QVERIFY(rec.gaveUp.isEmpty());
}

void TestUnitController::reconnectsAfterLostSession()
{
    QTemporaryDir dir;
    EmulatorProcess emulator;
    const QString path = script(dir, QJsonArray{QJsonObject{{"at_ms", 300}, {"kind", "drop"}}});
    QVERIFY2(emulator.start({"--event-script", path}), qPrintable(emulator.errorString()));
    KYUnitController controller(fixture::site(emulator.port()), fixture::shortTiming());
    Recorder rec(&controller);
    controller.startUnit();

    QTRY_VERIFY_WITH_TIMEOUT(rec.connected.size() >= 3, 15000);
    QVERIFY(rec.disconnected.size() >= 2);
    for (int rc : rec.disconnected)
        QCOMPARE(rc, -1);
    // Every reconnection logs in anew.
    QVERIFY(rec.connected.at(0) != rec.connected.at(1));
    QVERIFY(rec.connected.at(1) != rec.connected.at(2));
    QVERIFY(fixture::countInLog(emulator, "login user") >= 3);
    controller.stopUnit();
}

void TestUnitController::reconnectDelayHoldsAtThePause()
{
    // A unit that drops every session soon after the subscription: each new
    // session follows its loss by the reconnect pause, drop after drop,
    // neither later nor sooner.
    constexpr int kDrops = 4;
    QTemporaryDir dir;
    EmulatorProcess emulator;
    const QString path = script(dir, QJsonArray{QJsonObject{{"at_ms", 200}, {"kind", "drop"}}});
    QVERIFY2(emulator.start({"--event-script", path}), qPrintable(emulator.errorString()));
    KYUnitControllerTiming timing = fixture::shortTiming();
    timing.keepAlivePeriodMs = 30000;
    timing.reconnectPauseMs = 1000;
    KYUnitController controller(fixture::site(emulator.port()), timing);
    const QList<qint64> delays = reconnectDelays(controller, kDrops, 60000);
    QVERIFY2(holdsAtPause(delays, timing.reconnectPauseMs, kDrops), qPrintable(fixture::delaysText(delays)));
}

void TestUnitController::unreachableUnitRetries()
{
    // A port with nobody listening: take a free one and close it again.
    quint16 port = 0;
    {
        EmulatorProcess emulator;
        QVERIFY2(emulator.start({}), qPrintable(emulator.errorString()));
        port = emulator.port();
    }
    KYUnitController controller(fixture::site(port), fixture::shortTiming());
    Recorder rec(&controller);
    controller.startUnit();
    QTRY_VERIFY_WITH_TIMEOUT(rec.disconnected.size() >= 3, 10000);
    for (int rc : rec.disconnected)
        QCOMPARE(rc, -1);
    QVERIFY(rec.gaveUp.isEmpty());
    QVERIFY(controller.isRunning());
}

void TestUnitController::pushedMessagesSurviveHostileOnes()
{
    QTemporaryDir dir;
    const QJsonArray steps{
        QJsonObject{{"at_ms", 50}, {"kind", "event"}, {"channel", 2}, {"word", 0x02000000}, {"text", "alice"}},
        // A payload past the 32768-byte buffer is read past, never stored.
        QJsonObject{{"at_ms", 100}, {"kind", "huge"}, {"code", double(ZARIM_RES_EVENT)}, {"length", 40000}},
        // A record status announcing 200 disks in 148 bytes.
        QJsonObject{{"at_ms", 150}, {"kind", "record"}, {"disk_count", 200}, {"disks", QJsonArray{1, 2, 3}}},
        // Short event head, and an event whose text length lies.
        QJsonObject{{"at_ms", 200}, {"kind", "raw"}, {"code", double(ZARIM_RES_EVENT)}, {"hex", "0000000100"}},
        QJsonObject{{"at_ms", 250}, {"kind", "event"}, {"channel", 1}, {"word", 0x04000000}, {"text", "bob"},
                    {"text_length", 100000}},
        QJsonObject{{"at_ms", 300}, {"kind", "relay"}, {"states", QJsonArray{1, 0, 1}}},
        QJsonObject{{"at_ms", 350}, {"kind", "raw"}, {"code", double(0x80007777)}, {"hex", "deadbeef"}},
        QJsonObject{{"at_ms", 400}, {"kind", "event"}, {"channel", 5}, {"word", 0x1}},
    };
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--event-script", script(dir, steps)}), qPrintable(emulator.errorString()));
    KYUnitController controller(fixture::site(emulator.port()), fixture::shortTiming());
    Recorder rec(&controller);
    controller.startUnit();

    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), 3, 10000);
    QCOMPARE(rec.events, (QStringList{"2:0x2000000:alice", "1:0x4000000:bob", "5:0x1:"}));
    QCOMPARE(rec.records.last(), QStringLiteral("1:64:64:0"));
    QCOMPARE(rec.relays, QList<QByteArray>{QByteArray::fromHex("01000100000000000000000000000000")});
    QCOMPARE(rec.connected.size(), 1);
    QVERIFY(rec.disconnected.isEmpty());
}

void TestUnitController::unansweredDeviceInfoNeverConnects()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--no-device-info"}), qPrintable(emulator.errorString()));
    KYUnitController controller(fixture::site(emulator.port()), fixture::shortTiming());
    Recorder rec(&controller);
    controller.startUnit();
    // No subscription and no unitConnected, but keep-alives still go out.
    QTRY_VERIFY_WITH_TIMEOUT(fixture::countInLog(emulator, "event-session: keep-alive") >= 3, 10000);
    QVERIFY(rec.connected.isEmpty());
    QCOMPARE(fixture::countInLog(emulator, "event-session: subscription"), 0);
}

void TestUnitController::stopIsCooperativeAndSilent()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({}), qPrintable(emulator.errorString()));
    KYUnitControllerTiming timing = fixture::shortTiming();
    timing.keepAlivePeriodMs = 30000;  // the thread sleeps on its socket until a keep-alive is due
    auto controller = std::make_unique<KYUnitController>(fixture::site(emulator.port()), timing);
    Recorder rec(controller.get());
    std::atomic<int> direct{0};
    connect(controller.get(), &KYUnitController::unitDisconnected, this, [&direct] { ++direct; },
            Qt::DirectConnection);
    controller->startUnit();
    QTRY_COMPARE_WITH_TIMEOUT(rec.connected.size(), 1, 10000);

    controller->stopUnit();
    // The thread notices at once, not after a pause or a time-out, and the
    // closed session is not reported.
    QVERIFY(controller->wait(1000));
    QCOMPARE(direct.load(), 0);
    controller.reset();
    QTest::qWait(100);
    QVERIFY(rec.disconnected.isEmpty());
    QVERIFY(rec.gaveUp.isEmpty());
}

void TestUnitController::stopBreaksABlockedLogin()
{
    // A peer that takes the connection (the kernel's backlog) and never
    // answers: the login waits in its receive, which has a 180 s time-out.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    KYUnitController controller(fixture::site(silent.serverPort()), fixture::shortTiming());
    Recorder rec(&controller);
    controller.startUnit();
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections() || silent.waitForNewConnection(10), 5000);
    QTest::qWait(100);
    QVERIFY(controller.isRunning());
    controller.stopUnit();
    QVERIFY(controller.wait(2000));
    QTest::qWait(100);
    QVERIFY(rec.disconnected.isEmpty());
    QVERIFY(rec.gaveUp.isEmpty());
}

QTEST_GUILESS_MAIN(TestUnitController)
#include "tst_unitcontroller.moc"
