// The site registry against the unit emulator: connect-all and its waits,
// reports relayed to the GUI thread, releasing controllers, TLS pins.

#include "common/sites/kysitemanager.h"
#include "common/unit/kycertificatepins.h"
#include "common/unit/kyunitcontroller.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/testcertificate.h"
#include "testfiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

namespace {

// These identifiers are the keys by which the checks tell units apart in the recorded signals. The
// third one stands for a unit that fails to log in: one behind a closed port in most tests, and a
// mute emulator in the wait test.
const QString kUuidA = QStringLiteral("{aaaaaaaa-0000-4000-8000-000000000001}");
const QString kUuidB = QStringLiteral("{bbbbbbbb-0000-4000-8000-000000000002}");
const QString kUuidDown = QStringLiteral("{dddddddd-0000-4000-8000-000000000003}");
const char kEmulatorMac[] = "00:1a:2b:3c:4d:5e"; // the emulator's default

KYUnitControllerTiming shortTiming()
{
    // The TLS limit is set after the helper has filled in the rest, so that the short timings
    // don't cut off a real handshake with the emulator.
    KYUnitControllerTiming t = shortUnitTiming(100, 150);
    t.tlsHandshakeMs = 5000;
    return t;
}

// One record of the generated site list. It is filled by position, so a test that sets ssl has to
// spell out mac as well, and reordering the fields would silently change the lists. The default
// mac equals what the emulator reports, so a plain unit is not taken for a replaced one.
struct Unit
{
    QString uuid;
    QString name;
    quint16 port;
    QString mac = QString::fromLatin1(kEmulatorMac);
    int ssl = 0;
};

// "admin"/"admin" as the site list keeps credentials.
QByteArray siteList(const QList<Unit> &units)
{
    // Values go into the XML unescaped, so names and identifiers given here must not hold quotes,
    // ampersands or angle brackets.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><siteinfo><folder name=\"Lab\">";
    for (const Unit &u : units) {
        // The first arg call fills %1 to %3 in one pass, then port and ssl each take the lowest
        // marker left, so the order of the calls matters. The camera count of 4 matches the four
        // device elements, of which the last two carry no name.
        xml += QStringLiteral("<unit uuid=\"%1\" name=\"%2\" id=\"YWRtaW4=\" pw=\"YWRtaW4=\" mac=\"%3\" "
                              "ip=\"127.0.0.1\" port=\"%4\" camera=\"4\" type=\"256\" ssl=\"%5\">"
                              "<device name=\"Door\"/><device name=\"Yard\"/><device/><device/></unit>")
                   .arg(u.uuid, u.name, u.mac)
                   .arg(u.port)
                   .arg(u.ssl)
                   .toUtf8();
    }
    return xml + "</folder></siteinfo>";
}

// Returns an empty string if the file can't be written. The name is fixed, so a second call for
// the same directory overwrites the first script.
QString writeScript(const QTemporaryDir &dir, const QJsonArray &steps)
{
    const QString path = dir.filePath(QStringLiteral("script.json"));
    return testfiles::writeAll(path, QJsonDocument(steps).toJson()) ? path : QString();
}

// Everything the registry tells the main window, with the thread it arrived on.
class Window : public QObject
{
    Q_OBJECT

public:
    // Each signal is flattened into a short string or a counter, so that a test can compare whole
    // lists and notice a surplus or missing report, not just the expected one. The Window has to
    // exist before a connection is started, or the first signals are lost.
    explicit Window(KYSiteManager *registry)
    {
        // The identifier and its session id are appended together, so equal positions in the two
        // lists belong to the same report.
        connect(registry, &KYSiteManager::connectedUnit, this, [this](const QString &uuid, const QByteArray &sid) {
            seen();
            connected << uuid;
            sessionIds << sid;
        }, Qt::QueuedConnection);
        // The signal is overloaded, so the variant with the record and status is chosen
        // explicitly. The record is read when the event loop delivers the call, not when the
        // signal is emitted, so it must still exist by then.
        connect(registry, qOverload<siteInfo *, int>(&KYSiteManager::disconnectedUnit), this,
                [this](siteInfo *site, int status) {
                    seen();
                    disconnected << QStringLiteral("%1:%2").arg(siteText(site->uuid)).arg(status);
                }, Qt::QueuedConnection);
        // The word is written in hex without leading zeros: channel 2 with word 0x02000000 and
        // text "alice" becomes "2:0x2000000:alice".
        connect(registry, &KYSiteManager::unitEvent, this,
                [this](const QString &, int channel, uint, unsigned char, uint word, const QByteArray &text) {
                    seen();
                    events << QStringLiteral("%1:0x%2:%3").arg(channel).arg(word, 0, 16).arg(QString::fromLatin1(text));
                }, Qt::QueuedConnection);
        // The string keeps the size of the disk list, while its contents go to lastDisks, which
        // holds the latest report and not a history.
        connect(registry, &KYSiteManager::unitRecordEvent, this,
                [this](const QString &, unsigned char recording, unsigned char count, unsigned char,
                       const QList<quint16> &disks, uint, uint, uint) {
                    seen();
                    records << QStringLiteral("%1:%2:%3").arg(recording).arg(count).arg(disks.size());
                    lastDisks = disks;
                }, Qt::QueuedConnection);
        connect(registry, &KYSiteManager::unitRelayEvent, this, [this](const QString &, const QByteArray &states) {
            seen();
            relays << states;
        }, Qt::QueuedConnection);
        connect(registry, &KYSiteManager::unitTextIn, this,
                [this](const QString &, int channel, uint, unsigned char, int length, const QByteArray &text) {
                    seen();
                    texts << QStringLiteral("%1:%2:%3").arg(channel).arg(length).arg(QString::fromLatin1(text));
                }, Qt::QueuedConnection);
        connect(registry, &KYSiteManager::clearSiteStatusTable, this, [this] { seen(); ++cleared; },
                Qt::QueuedConnection);
        connect(registry, &KYSiteManager::addSiteStatusTable, this, [this](siteInfo *site) {
            seen();
            added << siteText(site->uuid);
        }, Qt::QueuedConnection);
        // The two flags are printed as 1 or 0, so a changed record that was not waited for reads
        // as the identifier followed by ":1:0".
        connect(registry, &KYSiteManager::editSiteStatusTable, this, [this](siteInfo *site, bool changed, bool waited) {
            seen();
            edited << QStringLiteral("%1:%2:%3").arg(siteText(site->uuid)).arg(changed).arg(waited);
        }, Qt::QueuedConnection);
        // Without a queued type this slot runs at once when the signal is emitted in the window's
        // own thread, so a text set during connectAll is already recorded when that call returns.
        connect(registry, &KYSiteManager::sigSetStatusBar, this, [this](const QString &text, int) {
            seen();
            statusTexts << text;
        });
        // Finishes are counted rather than flagged, so a test can wait for a second phase and
        // would also notice a phase that ends twice.
        connect(registry, &KYSiteManager::sigInitConnectionFinished, this, [this] {
            seen();
            ++finished;
            if (!finishTime.isValid())
                finishTime.start();
        });
        // The two digests are overwritten by each refusal, so they belong to the last identifier
        // in the refused list.
        connect(registry, &KYSiteManager::sslCertificateRefused, this,
                [this](const QString &uuid, const QByteArray &expected, const QByteArray &presented, const QString &) {
                    seen();
                    refused << uuid;
                    refusedExpected = expected;
                    refusedPresented = presented;
                }, Qt::QueuedConnection);
    }

    void seen()
    {
        if (QThread::currentThread() != qApp->thread())
            ++foreignThread;
    }

    int foreignThread = 0;
    int cleared = 0;
    int finished = 0;
    QElapsedTimer finishTime;
    QStringList connected, disconnected, events, records, texts, added, edited, statusTexts, refused;
    QList<QByteArray> sessionIds, relays;
    QList<quint16> lastDisks;
    QByteArray refusedExpected, refusedPresented;
};

} // namespace

// Each test builds its own registry, Window and emulators, so connections don't carry over. The
// directory is shared: each load rewrites the same site file in it, and the certificate test keeps
// its pins there too. Qt Test runs the private slots in the order of declaration and takes the
// rows for a test from the slot with the same name plus "_data".
class TestSiteRegistry : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Path and timing are set first, because the file is written to the registry's own path and
    // the timing has to be in place before connections are made. The list is not parsed if writing
    // fails, and either failure gives false.
    bool load(KYSiteManager &registry, const QList<Unit> &units)
    {
        registry.setSitePath(m_dir.filePath(QStringLiteral("remotesite.xml")));
        registry.setControllerTiming(shortTiming());
        return testfiles::writeAll(registry.sitePath(), siteList(units)) && registry.loadXML();
    }

private slots:
    void connectAllRelaysReportsToTheGuiThread();
    void connectAllEndsOnItsWaits_data();
    void connectAllEndsOnItsWaits();
    void releasingStopsControllersCleanly();
    void lateReportsOfReleasedControllersAreDropped();
    void certificatesArePinnedAndRefusalsRelayed();
};

void TestSiteRegistry::connectAllRelaysReportsToTheGuiThread()
{
    // Declared before the emulators, so it is destroyed after them and the script file outlasts
    // the process that was given it.
    QTemporaryDir dir;
    const QJsonArray steps{
        QJsonObject{{"at_ms", 100}, {"kind", "event"}, {"channel", 2}, {"word", 0x02000000}, {"text", "alice"}},
        QJsonObject{{"at_ms", 150}, {"kind", "event"}, {"channel", 3}, {"word", 0x40}, {"text", "PLU 0042"}},
        QJsonObject{{"at_ms", 200}, {"kind", "record"}, {"recording", 1}, {"disks", QJsonArray{1, 2, 3}}},
        QJsonObject{{"at_ms", 250}, {"kind", "relay"}, {"states", QJsonArray{1, 0, 1}}},
    };
    EmulatorProcess unitA;
    QVERIFY2(unitA.start({"--event-script", writeScript(dir, steps)}), qPrintable(unitA.errorString()));
    // Unit B reports another MAC than its record holds: a replaced unit.
    EmulatorProcess unitB;
    // The first total, 8, differs from the 4 cameras in the stored record, which lets the later
    // checks see that the record was updated.
    QVERIFY2(unitB.start({"--unit-mac", "00:1a:2b:3c:4d:77", "--unit-totals", "8,1,4,2"}),
             qPrintable(unitB.errorString()));
    // A result of zero means that no port was found, and the test stops there rather than
    // connecting to port 0.
    const quint16 down = closedPort();
    QVERIFY(down);

    KYSiteManager registry;
    QVERIFY(load(registry, {{kUuidA, "A", unitA.port()}, {kUuidB, "B", unitB.port()}, {kUuidDown, "Down", down}}));
    Window window(&registry);
    registry.connectAll();
    QVERIFY(registry.isWaiting());
    // The unreachable unit is counted as well: the registry can't know yet that it will fail.
    QCOMPARE(registry.waitingCount(), 3);
    // The override cursor is application-wide state, so it must be set while waiting and gone
    // after the end, or the whole program would keep it.
    QVERIFY(QApplication::overrideCursor());

    QTRY_COMPARE_WITH_TIMEOUT(window.finished, 1, 10000);
    QVERIFY(!registry.isWaiting());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(window.statusTexts.first(), QStringLiteral("Waiting for a response from unit..."));
    // The last text clears the status bar. A null string compares equal to an empty one, so either
    // form passes.
    QCOMPARE(window.statusTexts.last(), QString());
    QCOMPARE(window.cleared, 1);
    // The comparison includes the order: the rows are announced in the order of the site list.
    QCOMPARE(window.added, (QStringList{kUuidA, kUuidB, kUuidDown}));

    // The logins are polled separately, since these reports come through the event queue and need
    // not be there the moment the phase ends.
    QTRY_VERIFY_WITH_TIMEOUT(window.connected.contains(kUuidA) && window.connected.contains(kUuidB), 10000);
    // A session id must be bare text. A zero byte would mean that padding from a fixed-size field
    // had been passed on.
    for (const QByteArray &sid : std::as_const(window.sessionIds))
        QVERIFY(!sid.isEmpty() && !sid.contains('\0'));
    // Status -1 is what the unit behind the closed port reports, and unit A must not have produced
    // it.
    QVERIFY(window.disconnected.contains(kUuidDown + ":-1"));
    QVERIFY(!window.disconnected.contains(kUuidA + ":-1"));

    // The relay step has the latest time in the script, so it gets the longest wait. The earlier
    // steps should be there by then and need less.
    QTRY_COMPARE_WITH_TIMEOUT(window.relays.size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window.texts.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(window.events.size(), 2, 5000);
    // The step with word 0x40 arrives in two parts: an event whose text is empty, and a separate
    // text report for the same channel with the length, 8 for "PLU 0042".
    QCOMPARE(window.events, (QStringList{"2:0x2000000:alice", "3:0x40:"}));
    QCOMPARE(window.texts, QStringList{"3:8:PLU 0042"});
    // The states come as a field of 16 bytes. The scripted 1, 0, 1 fill the first three and the
    // other thirteen stay zero.
    QCOMPARE(window.relays.first(), QByteArray::fromHex("01000100000000000000000000000000"));
    QTRY_VERIFY(!window.records.isEmpty());
    // This reads as recording 1, count 3 and a list of 64 entries. The list has a fixed size, so
    // the scripted 1, 2, 3 are followed by zeros, and the count tells how many entries matter.
    QCOMPARE(window.records.last(), QStringLiteral("1:3:64"));
    QCOMPARE(window.lastDisks.mid(0, 4), (QList<quint16>{1, 2, 3, 0}));

    // The replaced unit: new identity on the record, the status row told,
    // the file saved; the device information filled in too.
    QTRY_COMPARE_WITH_TIMEOUT(window.edited, QStringList{kUuidB + ":1:0"}, 5000);
    const siteInfo *b = registry.findSite(kUuidB);
    QCOMPARE(siteText(b->mac), QStringLiteral("00:1a:2b:3c:4d:77"));
    QCOMPARE(b->camera, 8);
    // With a new identity the old names no longer apply: "Door" and "Yard" give way to numbered
    // defaults, where index 0 is CAM1 and index 7 is CAM8.
    QCOMPARE(siteCameraName(*b, 0), QStringLiteral("CAM1"));
    QCOMPARE(siteCameraName(*b, 7), QStringLiteral("CAM8"));
    // Polled, because the device information may arrive later than the change of identity.
    QTRY_COMPARE(b->swVer, 0x01020304);
    const siteInfo *a = registry.findSite(kUuidA);
    QTRY_COMPARE(a->swVer, 0x01020304);
    QCOMPARE(siteCameraName(*a, 0), QStringLiteral("Door")); // same MAC: names kept
    // A second registry reads the file again, so this checks what was saved and not what the first
    // one holds in memory.
    KYSiteManager reread;
    reread.setSitePath(registry.sitePath());
    QVERIFY(reread.loadXML());
    QCOMPARE(siteText(reread.findSite(kUuidB)->mac), QStringLiteral("00:1a:2b:3c:4d:77"));

    QCOMPARE(window.foreignThread, 0);
    registry.disconnectAll(true);
    // The records outlive the release, but their controller pointers must be null, or later code
    // would follow a pointer to a deleted object.
    for (const siteInfo *site : registry.sites())
        QVERIFY(!site->controller);
}

void TestSiteRegistry::connectAllEndsOnItsWaits_data()
{
    QTest::addColumn<int>("units");      // units that log in at once
    QTest::addColumn<int>("silent");     // units that never finish their login
    // The rows subtract 100 ms from the registry's constants, since timers may fire slightly early
    // and the measuring clock doesn't start at exactly the same moment.
    QTest::addColumn<int>("minimumMs");  // least time from the last answer (or start) to the end

    QTest::newRow("no sites: the first wait runs out") << 0 << 0 << KYSiteManager::kFirstAnswerWaitMs - 100;
    QTest::newRow("all answered: ends at once") << 2 << 0 << 0;
    QTest::newRow("one silent: ends after the wait for the next answer")
        << 1 << 1 << KYSiteManager::kNextAnswerWaitMs - 100;
}

void TestSiteRegistry::connectAllEndsOnItsWaits()
{
    QFETCH(int, units);
    QFETCH(int, silent);
    QFETCH(int, minimumMs);

    EmulatorProcess answering;
    EmulatorProcess mute;
    QList<Unit> list;
    if (units) {
        QVERIFY2(answering.start({}), qPrintable(answering.errorString()));
        // The units share one emulator and port and differ just in their identifier, which ends in
        // 100 for the first and 101 for the second.
        for (int i = 0; i < units; ++i)
            list << Unit{QStringLiteral("{aaaaaaaa-0000-4000-8000-00000000010%1}").arg(i), "u", answering.port()};
    }
    if (silent) {
        // Without device information the login stays open: the unit neither connects nor fails, so
        // the phase can end only by its time-out.
        QVERIFY2(mute.start({"--no-device-info"}), qPrintable(mute.errorString()));
        list << Unit{kUuidDown, "mute", mute.port()};
    }
    KYSiteManager registry;
    // With no units there is no file to load, so the timing that load would have set is set here.
    if (list.isEmpty())
        registry.setControllerTiming(shortTiming());
    else
        QVERIFY(load(registry, list));
    Window window(&registry);
    QElapsedTimer sinceStart;
    sinceStart.start();
    // This clock stays invalid until a unit connects and restarts at each connection, so it
    // measures from the last answer. With no sites it never starts, and the time since connectAll
    // is used instead.
    QElapsedTimer sinceAnswer;
    connect(&registry, &KYSiteManager::connectedUnit, &window, [&sinceAnswer] { sinceAnswer.start(); });

    registry.connectAll();
    QCOMPARE(registry.waitingCount(), units + silent);
    QTRY_COMPARE_WITH_TIMEOUT(window.finished, 1, KYSiteManager::kFirstAnswerWaitMs + 5000);
    const qint64 waited = sinceAnswer.isValid() ? sinceAnswer.elapsed() : sinceStart.elapsed();
    QVERIFY2(waited >= minimumMs, qPrintable(QString::number(waited)));
    // The mute unit must not be among the connected ones, even though the phase has ended.
    QCOMPARE(window.connected.size(), units);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(window.statusTexts.last(), QString());
    QVERIFY(!registry.isWaiting());
    if (silent)
        QCOMPARE(registry.waitingCount(), 0);  // set by the time-out
    // A second phase starts afresh and ends once more.
    registry.connectAll();
    QTRY_COMPARE_WITH_TIMEOUT(window.finished, 2, KYSiteManager::kFirstAnswerWaitMs + 5000);
    QCOMPARE(window.cleared, 2);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(window.foreignThread, 0);
}

void TestSiteRegistry::releasingStopsControllersCleanly()
{
    QTemporaryDir dir;
    // Unit A keeps pushing events: after its release none may arrive.
    QJsonArray steps;
    // The events are 50 ms apart, so the last of the 200 is due at 10,000 ms. The stream therefore
    // goes on while controllers are being stopped, and silence afterwards means something.
    for (int i = 1; i <= 200; ++i)
        steps.append(QJsonObject{{"at_ms", 50 * i}, {"kind", "event"}, {"channel", 1}, {"word", 1}});
    EmulatorProcess unit;
    QVERIFY2(unit.start({"--event-script", writeScript(dir, steps)}), qPrintable(unit.errorString()));
    const quint16 down = closedPort();
    KYSiteManager registry;
    // A and B talk to the same emulator, so either can be stopped while the other goes on
    // receiving events.
    QVERIFY(load(registry, {{kUuidA, "A", unit.port()}, {kUuidB, "B", unit.port()}, {kUuidDown, "Down", down}}));
    Window window(&registry);
    registry.connectAll();
    QTRY_COMPARE_WITH_TIMEOUT(window.connected.size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(window.events.size() >= 2, 5000);

    // Released: stopped, its thread ended, deleted; the record forgets it.
    siteInfo *a = registry.findSite(kUuidA);
    // The QPointer turns null when the object is destroyed, so deletion can be checked without
    // touching freed memory. It has to be taken before the release, which clears the pointer in
    // the record.
    QPointer<KYUnitController> controllerA = a->controller;
    QVERIFY(controllerA);
    registry.disconnectUnit(a, true);
    // Checked without running the event loop in between: a release must have deleted the
    // controller by the time it returns, not merely scheduled it.
    QVERIFY(!controllerA);
    QVERIFY(!a->controller);
    QVERIFY(!registry.controllerOf(kUuidA));

    // Stopped without release: the thread ends, the record forgets it, its
    // reports stop; the registry deletes it at the next release of all.
    siteInfo *b = registry.findSite(kUuidB);
    QPointer<KYUnitController> controllerB = b->controller;
    registry.disconnectUnit(b, false);
    QVERIFY(!b->controller);
    QVERIFY(controllerB);
    // Here the call doesn't wait for the thread, so its end is polled.
    QTRY_VERIFY(!controllerB->isRunning());
    QTest::qWait(100);  // reports already queued drain away
    window.events.clear();
    // At one event per 50 ms, 400 ms would cover about eight steps, so a relay that is still
    // connected would show up.
    QTest::qWait(400);
    QVERIFY2(window.events.isEmpty(), qPrintable(window.events.join(',')));

    // Site set-up applied: everything released, a list without A reloaded,
    // only the remaining units connected again.
    siteInfo *downSite = registry.findSite(kUuidDown);
    QPointer<KYUnitController> controllerDown = downSite->controller;
    QVERIFY(controllerDown);
    // This has to free both kinds: B's controller, already stopped and no longer in its record,
    // and the one of the unreachable unit, still held by its record.
    registry.disconnectAll(true);
    QVERIFY(!controllerB);
    QVERIFY(!controllerDown);
    registry.disconnectAll(true);  // records without connections: nothing happens
    QVERIFY(testfiles::writeAll(registry.sitePath(), siteList({{kUuidB, "B", unit.port()}})));
    // The record pointers taken earlier are not used past this reload. Units are looked up again
    // by identifier.
    QVERIFY(registry.loadXML());
    // Emptied first, so that the exact comparison below sees just the connections made from the
    // reloaded list.
    window.connected.clear();
    registry.connectAll();
    QTRY_COMPARE_WITH_TIMEOUT(window.connected, QStringList{kUuidB}, 10000);
    QVERIFY(registry.controllerOf(kUuidB));
    QCOMPARE(window.foreignThread, 0);
    // The registry's end stops what is still running.
}

void TestSiteRegistry::lateReportsOfReleasedControllersAreDropped()
{
    const quint16 down = closedPort();
    KYSiteManager registry;
    QVERIFY(load(registry, {{kUuidDown, "Down", down}}));
    Window window(&registry);
    siteInfo *site = registry.findSite(kUuidDown);
    // Connecting a single unit makes it the one waited for, outside a connect-all phase, until its
    // first report arrives.
    registry.connectUnit(site, false);
    QCOMPARE(registry.waitingUuid(), kUuidDown);
    QTRY_VERIFY_WITH_TIMEOUT(!window.disconnected.isEmpty(), 5000);
    QVERIFY(registry.waitingUuid().isEmpty());  // the report cleared it

    // Reports queued by the old controller, then it is replaced.
    KYUnitController *old = site->controller;
    // The signals are emitted by hand, and the event loop doesn't run again before connectUnit
    // swaps the controller. The reports are thus delivered when their sender is no longer the
    // current one, which is the case under test.
    emit old->unitDisconnected(kUuidDown, QStringLiteral("127.0.0.1"), down, KY_DISCONNECT_LOGIN_REFUSED);
    emit old->disconnectedUnit(old);
    emit old->unitEventReceived(kUuidDown, 1, 0, 0, 0x1, QByteArray());
    registry.connectUnit(site, false);
    KYUnitController *replacement = site->controller;
    QVERIFY(replacement);
    window.events.clear();
    QTest::qWait(300);
    QVERIFY(window.events.isEmpty());
    // Only the refused login, status 1, is ruled out. The replacement meets the same closed port
    // and may add a failure of its own, so the list need not be empty.
    QVERIFY(!window.disconnected.contains(kUuidDown + ":1"));
    // The old controller's report that it gave up must not release its successor, which would cut
    // a fresh connection.
    QCOMPARE(site->controller, replacement);
    QVERIFY(replacement->isRunning());

    // The controller's own report that it gave up releases it.
    QPointer<KYUnitController> watched = replacement;
    emit replacement->disconnectedUnit(replacement);
    // Polled, because the release happens once the event loop has delivered the report.
    QTRY_VERIFY(!watched);
    QVERIFY(!site->controller);
    // A report from a controller the registry never held is ignored.
    KYUnitController stranger(site, shortTiming());
    registry.disconnectedUnit(&stranger);
    QCOMPARE(window.foreignThread, 0);
}

void TestSiteRegistry::certificatesArePinnedAndRefusalsRelayed()
{
    QTemporaryDir dir;
    TestCertificate cert;
    QVERIFY2(makeCertificate(dir.path(), QStringLiteral("unit"), &cert), "openssl could not make a certificate");
    EmulatorProcess unit;
    QVERIFY2(unit.start({"--tls-cert", cert.cert, "--tls-key", cert.key}), qPrintable(unit.errorString()));

    // B was pinned to another certificate before; A was never seen.
    const QString pinsPath = KYCertificatePins::filePath(m_dir.path());
    {
        KYCertificatePins pins(pinsPath);
        QVERIFY(pins.load());
        // The filler has the length of a real digest but differs from the certificate's, so the
        // mismatch comes from the contents and not from a malformed pin.
        QVERIFY(pins.setFingerprint(kUuidB, QByteArray(KYCertificatePins::kDigestBytes, '\x5a')));
    }
    KYSiteManager registry;
    QVERIFY(registry.setCertificatePinsPath(pinsPath));
    // Both units reach the same emulator and see the same certificate. What sets them apart for
    // the pin check is that B has a stored pin and A has none.
    QVERIFY(load(registry, {{kUuidA, "A", unit.port(), QString::fromLatin1(kEmulatorMac), KY_SSL_PROTOCOL_ONLY},
                            {kUuidB, "B", unit.port(), QString::fromLatin1(kEmulatorMac), KY_SSL_PROTOCOL_AND_WEB}}));
    Window window(&registry);
    registry.connectAll();

    QTRY_COMPARE_WITH_TIMEOUT(window.refused, QStringList{kUuidB}, 15000);
    QCOMPARE(window.refusedExpected, QByteArray(KYCertificatePins::kDigestBytes, '\x5a'));
    QCOMPARE(window.refusedPresented, cert.sha256);
    // A unit without a pin is accepted on first contact, and the certificate it showed becomes its
    // pin. The same digest is then looked for in the registry and, through a second store, in the
    // file.
    QTRY_COMPARE_WITH_TIMEOUT(window.connected, QStringList{kUuidA}, 15000);
    QCOMPARE(registry.pinnedCertificate(kUuidA), cert.sha256);
    KYCertificatePins reread(pinsPath);
    QVERIFY(reread.load());
    QCOMPARE(reread.fingerprint(kUuidA), cert.sha256);
    // Both answered: the phase does not wait for a time-out.
    QTRY_COMPARE_WITH_TIMEOUT(window.finished, 1, KYSiteManager::kNextAnswerWaitMs + 2000);

    // The operator accepts B's new certificate: the next connection pins it.
    QVERIFY(registry.forgetCertificate(kUuidB));
    registry.connectUnit(registry.findSite(kUuidB), false);
    QTRY_VERIFY_WITH_TIMEOUT(window.connected.contains(kUuidB), 15000);
    QCOMPARE(registry.pinnedCertificate(kUuidB), cert.sha256);
    // Still one entry: the second attempt must not have been refused first.
    QCOMPARE(window.refused.size(), 1);
    QCOMPARE(window.foreignThread, 0);
}

// The macro creates the QApplication, which the override cursor and the queued signals rely on.
// The moc output is included below because the Q_OBJECT classes are defined in this source file
// and not in a header.
QTEST_MAIN(TestSiteRegistry)
#include "tst_siteregistry.moc"
