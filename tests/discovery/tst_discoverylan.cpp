// Broadcast discovery over loopback against the units' discovery responder
// (tools/unit-emulator/discovery.py): replies of both sizes, junk and
// duplicates, stopping a blocked search, a port that cannot be bound (and
// what its message tells the operator to do), and DNS-SD without a daemon.
#include "common/sites/discoveryportmessage.h"
#include "common/sites/kydiscovery.h"
#include "tests/discovery/responderprocess.h"
#include "tests/support/ordinaryuser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class TestDiscoveryLan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void findsUnitsOfBothSizes();
    void newSearchDiscardsTheOld();
    void stopWakesABlockedReceive();
    void bindFailureIsReported_data();
    void bindFailureIsReported();
    void bindFailureNamesTheRemedy_data();
    void bindFailureNamesTheRemedy();
    void noDaemonDnsSdUnavailableBroadcastGoesOn();
};

void TestDiscoveryLan::initTestCase()
{
    qRegisterMetaType<KYDiscovery::BroadcastState>();
    // No system bus at all: DNS-SD must find no daemon, whatever runs on this host.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tessiv-test-bus");
    qputenv("AVAHI_COMPAT_NOWARN", "1");
}

void TestDiscoveryLan::findsUnitsOfBothSizes()
{
    const quint16 listenPort = freeUdpPort();
    ResponderProcess responder;
    // Wrong sizes first, then every reply twice: only two units may come of it.
    QVERIFY2(responder.start({"--port", "0", "--units", "2", "--reply-sizes", "504,760", "--reply-port",
                              QString::number(listenPort), "--repeat", "2", "--junk-sizes", "52,503,761,1500"}),
             qPrintable(responder.errorString()));

    KYDiscovery discovery(loopbackSettings(responder.port(), listenPort));
    QTreeWidget tree;
    QSignalSpy found(&discovery, &KYDiscovery::unitFound);
    QVERIFY(discovery.discoverStart(&tree));
    QCOMPARE(discovery.broadcastState(), KYDiscovery::BroadcastState::Searching);
    QTRY_COMPARE_WITH_TIMEOUT(discovery.unitCount(), 2, 10000);
    // The repeated replies come right behind the first ones.
    QTest::qWait(300);
    QCOMPARE(discovery.unitCount(), 2);
    QCOMPARE(found.count(), 2);
    QCOMPARE(tree.topLevelItemCount(), 2);

    const QJsonArray units = responder.ready().value(QStringLiteral("units")).toArray();
    for (int i = 0; i < 2; ++i) {
        const discoverInfo *unit = discovery.unitAt(i);
        const QJsonObject expected = units.at(i).toObject();
        QCOMPARE(QString::fromLatin1(unit->name()), expected.value(QStringLiteral("name")).toString());
        QCOMPARE(unit->macText(), expected.value(QStringLiteral("mac")).toString());
        QCOMPARE(QString::fromLatin1(unit->ip()), expected.value(QStringLiteral("ip")).toString());
        QCOMPARE(int(unit->port()), expected.value(QStringLiteral("port")).toInt());
        QCOMPARE(tree.topLevelItem(i)->text(0), expected.value(QStringLiteral("name")).toString());
    }
    QCOMPARE(discovery.unitAt(0)->netmask(), QByteArray());
    QCOMPARE(discovery.unitAt(1)->netmask(), QByteArray("255.255.255.0"));

    discovery.stop();
    QVERIFY(!discovery.isRunning());
    QCOMPARE(discovery.broadcastState(), KYDiscovery::BroadcastState::Idle);
    // The units stay after the search ended.
    QCOMPARE(discovery.unitCount(), 2);
}

void TestDiscoveryLan::newSearchDiscardsTheOld()
{
    const quint16 listenPort = freeUdpPort();
    ResponderProcess responder;
    QVERIFY2(responder.start({"--port", "0", "--units", "1", "--reply-port", QString::number(listenPort)}),
             qPrintable(responder.errorString()));
    KYDiscovery discovery(loopbackSettings(responder.port(), listenPort));
    QVERIFY(discovery.discoverStart(nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(discovery.unitCount(), 1, 10000);
    const QByteArray firstUuid = discovery.unitAt(0)->uuidText();

    // The second start ends the first loop before it binds the same port again.
    QTreeWidget tree;
    QVERIFY(discovery.discoverStart(&tree));
    QCOMPARE(discovery.unitCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(discovery.unitCount(), 1, 10000);
    QVERIFY(discovery.unitAt(0)->uuidText() != firstUuid);
    QCOMPARE(tree.topLevelItemCount(), 1);

    // Replies of a search still queued for this thread when the next search
    // starts belong to no list: the responder answers a third search, its
    // replies wait unprocessed, then a fourth search with nobody left to
    // answer begins.
    QVERIFY(discovery.discoverStart(nullptr));
    QThread::msleep(1000); // no events processed: the replies stay queued
    responder.stop();
    QVERIFY(discovery.discoverStart(nullptr));
    QTest::qWait(500);
    QCOMPARE(discovery.unitCount(), 0);
}

void TestDiscoveryLan::stopWakesABlockedReceive()
{
    // Nothing answers: the loop blocks in its receive until stop wakes it.
    KYDiscovery discovery(loopbackSettings(freeUdpPort(), freeUdpPort()));
    QVERIFY(discovery.discoverStart(nullptr));
    QTRY_VERIFY(discovery.isRunning());
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    discovery.stop();
    // Bounded, not a speed figure: a receive that is not woken never returns.
    QVERIFY2(clock.elapsed() < 5000, "stop waited for a blocked receive");
    QVERIFY(discovery.isFinished());
    // Stopping again, or a stop with no search, is harmless.
    discovery.stop();
    KYDiscovery idle(loopbackSettings(1, 1));
    idle.stop();
}

void TestDiscoveryLan::bindFailureIsReported_data()
{
    QTest::addColumn<bool>("privileged");
    QTest::addColumn<int>("expectedErrno");
    // What the operator can do, as the message says it.
    QTest::addColumn<QStringList>("remedies");
    const QString listenPort = QStringLiteral("the setting Discovery/ListenPort in ") + QSettings().fileName();
    QTest::newRow("port taken") << false << int(EADDRINUSE)
                                << QStringList{QStringLiteral("close it and press Refresh"), listenPort};
    QTest::newRow("privileged port 1010")
        << true << int(EACCES)
        << QStringList{QStringLiteral("\n    sudo setcap cap_net_bind_service=+ep ")
                           + DiscoveryPortMessage::shellWord(QCoreApplication::applicationFilePath()) + QLatin1Char('\n'),
                       QStringLiteral("\n    sudo sysctl net.ipv4.ip_unprivileged_port_start=1010\n"), listenPort};
}

void TestDiscoveryLan::bindFailureIsReported()
{
    QFETCH(bool, privileged);
    QFETCH(int, expectedErrno);
    QFETCH(QStringList, remedies);
    quint16 port = discovery::kDefaultPort;
    std::unique_ptr<UdpPortHolder> holder;
    if (privileged) {
        if (!portPrivileged(port))
            QSKIP("this system lets every user bind port 1010");
        if (::geteuid() == 0) {
            // Root may bind it: run this row again as an ordinary user.
            const OrdinaryUserRun run =
                runAsOrdinaryUser(QStringLiteral("bindFailureIsReported:privileged port 1010"),
                                  "PASS   : TestDiscoveryLan::bindFailureIsReported(privileged port 1010)");
            if (!run.started && !run.skipReason.isEmpty())
                QSKIP(qPrintable(run.skipReason));
            QVERIFY2(run.passed, run.output.constData());
            return;
        }
    } else {
        port = freeUdpPort();
        holder = std::make_unique<UdpPortHolder>(port);
        QVERIFY(holder->bound());
    }

    DiscoverySettings settings = loopbackSettings(freeUdpPort(), port, true);
    KYDiscovery discovery(settings);
    QSignalSpy failed(&discovery, &KYDiscovery::broadcastFailed);
    QTreeWidget tree;
    QVERIFY(!discovery.discoverStart(&tree));
    QVERIFY(!discovery.isRunning());
    QCOMPARE(discovery.broadcastState(), KYDiscovery::BroadcastState::BindFailed);
    QCOMPARE(discovery.broadcastErrno(), expectedErrno);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<KYDiscovery::BroadcastState>(), KYDiscovery::BroadcastState::BindFailed);
    const QString message = failed.at(0).at(1).toString();
    QVERIFY2(message.contains(QString::number(port)), qPrintable(message));
    QCOMPARE(message, discovery.broadcastError());
    for (const QString &remedy : remedies)
        QVERIFY2(message.contains(remedy), qPrintable(message));
    // The DNS-SD part was still started (and here found no daemon).
    QVERIFY(discovery.dnsSdState() != KYDiscovery::DnsSdState::Off);
    QCOMPARE(discovery.unitCount(), 0);
}

void TestDiscoveryLan::bindFailureNamesTheRemedy_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("plain path") << QStringLiteral("/usr/local/lib/dravik-tessivpro/TessivPro");
    QTest::newRow("blank and percent") << QStringLiteral("/home/op/home of 100% user/.local/lib/dravik-tessivpro/TessivPro");
    QTest::newRow("quote and dollar") << QStringLiteral("/opt/it's $HOME/`x`/Tessiv\"Pro");
}

void TestDiscoveryLan::bindFailureNamesTheRemedy()
{
    // The operator pastes the command into a shell: it must name exactly
    // this program, whatever its path holds.
    QFETCH(QString, program);
    const QString settingsFile = QStringLiteral("/home/op/.config/Org/App.conf");
    const QString message = DiscoveryPortMessage::bindFailure(1010, EACCES, program, settingsFile);
    const QString prefix = QStringLiteral("    sudo setcap cap_net_bind_service=+ep ");
    const QStringList lines = message.split(QLatin1Char('\n'));
    const auto command = std::find_if(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(prefix); });
    QVERIFY2(command != lines.end(), qPrintable(message));
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("set -- %1; printf %s \"$4\"").arg(*command)});
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(QString::fromLocal8Bit(shell.readAllStandardOutput()), program);
    QVERIFY2(lines.contains(QStringLiteral("    sudo sysctl net.ipv4.ip_unprivileged_port_start=1010")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Discovery/ListenPort in ") + settingsFile), qPrintable(message));
}

void TestDiscoveryLan::noDaemonDnsSdUnavailableBroadcastGoesOn()
{
    const quint16 listenPort = freeUdpPort();
    ResponderProcess responder;
    QVERIFY2(responder.start({"--port", "0", "--units", "3", "--reply-port", QString::number(listenPort)}),
             qPrintable(responder.errorString()));
    KYDiscovery discovery(loopbackSettings(responder.port(), listenPort, true));
    QSignalSpy unavailable(&discovery, &KYDiscovery::dnsSdUnavailable);
    QVERIFY(discovery.discoverStart(nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(unavailable.count(), 1, 10000);
    QCOMPARE(discovery.dnsSdState(), KYDiscovery::DnsSdState::Unavailable);
    QTRY_COMPARE_WITH_TIMEOUT(discovery.unitCount(), 3, 10000);
    QCOMPARE(discovery.broadcastState(), KYDiscovery::BroadcastState::Searching);
}

QTEST_MAIN(TestDiscoveryLan)
#include "tst_discoverylan.moc"
