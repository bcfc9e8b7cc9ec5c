#include "common/shell/kyscreensaver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <memory>

namespace {

// What the fake service has been asked, shared with the test thread.
struct ServiceRecord
{
    QMutex mutex;
    QStringList calls;      // "Inhibit <app> <cookie>", "UnInhibit <cookie>"
    QSet<uint> held;        // cookies not yet released
    // Not reset between tests, so the test that expects 7001 and 7002 must be the first one to
    // inhibit.
    uint nextCookie = 7001;
};

// The desktop's screen-saver service as far as the guard uses it.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit FakeScreenSaver(ServiceRecord &record)
        : m_record(record)
    {
    }

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        // Runs in the service thread while the test thread may be reading the same record.
        QMutexLocker lock(&m_record.mutex);
        const uint cookie = m_record.nextCookie++;
        m_record.calls << QStringLiteral("Inhibit %1 %2").arg(application).arg(cookie);
        // A request without a reason still gets a cookie but is not counted as held, so the checks
        // of held() also prove that the guard gives a reason.
        if (!reason.isEmpty())
            m_record.held.insert(cookie);
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&m_record.mutex);
        m_record.calls << QStringLiteral("UnInhibit %1").arg(cookie);
        m_record.held.remove(cookie);
    }

private:
    ServiceRecord &m_record;
};

// Serves the fake on its own connection and thread, so the guard's blocking
// calls really travel through the bus daemon.
class FakeServiceThread : public QThread
{
public:
    FakeServiceThread(const QString &address, ServiceRecord &record)
        : m_address(address)
        , m_record(record)
    {
    }
    bool started() const { return m_ok; }
    // Released once by run() when registration has been tried, whether it worked or not. started()
    // may be read only after acquiring it, because m_ok is a plain bool written in the other
    // thread.
    QSemaphore ready;

protected:
    void run() override
    {
        const QString name = QStringLiteral("fake-screensaver");
        {
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
            // Made inside run() so that the object belongs to this thread, whose event loop then
            // delivers the bus calls to its slots.
            FakeScreenSaver service(m_record);
            m_ok = bus.isConnected() && bus.registerService(QString::fromLatin1(ScreenSaverInhibitor::kService))
                   && bus.registerObject(QString::fromLatin1(ScreenSaverInhibitor::kPath), &service,
                                         QDBusConnection::ExportAllSlots);
            ready.release();
            // After a failed registration the loop is skipped and the thread ends by itself, so
            // wait() in stopService() still returns.
            if (m_ok)
                exec();
            bus.unregisterObject(QString::fromLatin1(ScreenSaverInhibitor::kPath));
            bus.unregisterService(QString::fromLatin1(ScreenSaverInhibitor::kService));
        }
        // The inner scope has ended the connection handle and the service object before the named
        // connection is dropped.
        QDBusConnection::disconnectFromBus(name);
    }

private:
    QString m_address;
    ServiceRecord &m_record;
    bool m_ok = false;
};

// The main window's handling of the option "Screen Saver On".
void applyOption(KYScreenSaver &guard, bool screensaverOn)
{
    // A new guard has enabled set to true, so a first call with true returns here. enable() and
    // disable() are followed by setting the flag by hand, which this comparison relies on next
    // time.
    if (screensaverOn == guard.enabled)
        return;
    if (screensaverOn) {
        guard.enable();
        guard.enabled = true;
    } else {
        guard.disable();
        guard.enabled = false;
    }
}

} // namespace

class TestScreenSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Qt Test runs the slots in the order of declaration. This one comes first for its cookie
    // numbers, and the one that stops the service comes after those that want it running.
    void inhibitsWhileOptionOffAndReleases();
    void optionOnFromStartChangesNothing();
    void logTexts();
    void serviceGoneIsLoggedAndSurvived();
    void noBusIsLoggedAndSurvived();

private:
    QStringList calls();
    QSet<uint> held();
    void stopService();

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    ServiceRecord m_record;
    std::unique_ptr<FakeServiceThread> m_service;
};

void TestScreenSaver::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A private session bus for this test only.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                    QStringLiteral("--address=unix:dir=%1").arg(m_dir.path())});
    QVERIFY2(m_daemon.waitForStarted(10000), "dbus-daemon did not start");
    // The address can arrive in pieces, so wait until a whole line is there.
    while (!m_daemon.canReadLine())
        QVERIFY2(m_daemon.waitForReadyRead(10000), "dbus-daemon printed no address");
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // The guard uses the session bus, which is read from here on first use.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());

    m_service = std::make_unique<FakeServiceThread>(m_address, m_record);
    m_service->start();
    QVERIFY(m_service->ready.tryAcquire(1, 10000));
    QVERIFY2(m_service->started(), "fake screen-saver service not registered");
    // Opens the shared session connection now, while the variable and the daemon are known to be
    // in place. Later guards get this same connection.
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestScreenSaver::cleanupTestCase()
{
    // The service leaves the bus while the daemon still runs. This does nothing if a test has
    // stopped it already.
    stopService();
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }
}

void TestScreenSaver::init()
{
    QMutexLocker lock(&m_record.mutex);
    // Clears the log alone; held cookies and the cookie counter carry over into the next test.
    m_record.calls.clear();
}

QStringList TestScreenSaver::calls()
{
    QMutexLocker lock(&m_record.mutex);
    return m_record.calls;
}

QSet<uint> TestScreenSaver::held()
{
    QMutexLocker lock(&m_record.mutex);
    return m_record.held;
}

void TestScreenSaver::stopService()
{
    if (m_service) {
        m_service->quit();
        // A QThread must not be destroyed while it runs, so the loop is asked to quit and the
        // thread is waited for before the reset.
        m_service->wait();
        m_service.reset();
    }
}

void TestScreenSaver::inhibitsWhileOptionOffAndReleases()
{
    {
        KYScreenSaver guard;
        QVERIFY(guard.stateSaved && guard.enabled);
        QVERIFY(calls().isEmpty()); // built before login: nothing asked yet

        // First apply after login with the default option off.
        applyOption(guard, false);
        QVERIFY(guard.isInhibiting());
        QCOMPARE(calls(), QStringList{QStringLiteral("Inhibit TessivPro 7001")});
        QCOMPARE(held(), QSet<uint>{7001});

        // Applying the same option again asks nothing more.
        applyOption(guard, false);
        QCOMPARE(calls().size(), 1);

        // Switched on: the request ends.
        applyOption(guard, true);
        QVERIFY(!guard.isInhibiting());
        QCOMPARE(calls().last(), QStringLiteral("UnInhibit 7001"));
        QVERIFY(held().isEmpty());

        // Off again, then the main window goes away.
        applyOption(guard, false);
        QCOMPARE(calls().last(), QStringLiteral("Inhibit TessivPro 7002"));
    }
    QCOMPARE(calls().last(), QStringLiteral("UnInhibit 7002"));
    QVERIFY(held().isEmpty());
    // The four are Inhibit 7001, UnInhibit 7001, Inhibit 7002 and UnInhibit 7002. The last comes
    // from the guard's destructor at the end of the scope above.
    QCOMPARE(calls().size(), 4);
}

void TestScreenSaver::optionOnFromStartChangesNothing()
{
    {
        KYScreenSaver guard;
        applyOption(guard, true);
    }
    QVERIFY(calls().isEmpty());
}

void TestScreenSaver::logTexts()
{
    KYScreenSaver guard;
    // Expected messages are announced before the call that logs them, and the test fails if one
    // never comes.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("kyscreensaver\\.cpp retrieveState \\d+ }$")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("State already saved previously, doing nothing")));
    guard.retrieveState();

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("kyscreensaver\\.cpp enable \\d+ }$")));
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("lowpower: 0 poweroff: 0 screensaver: 0$")));
    guard.enable();

    // Cleared by hand to reach the branch of restoreState() that finds nothing saved.
    guard.stateSaved = false;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("No data, doing nothing")));
    guard.restoreState();
    // enable() without an earlier disable() has no cookie to give back, so the service hears
    // nothing.
    QVERIFY(calls().isEmpty());
}

void TestScreenSaver::serviceGoneIsLoggedAndSurvived()
{
    stopService();
    KYScreenSaver guard;
    // With the service's name released, the bus daemon itself answers the call with this error.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("screen saver not held off:.*ServiceUnknown")));
    applyOption(guard, false);
    QVERIFY(!guard.isInhibiting());
    applyOption(guard, true);
}

void TestScreenSaver::noBusIsLoggedAndSurvived()
{
    const QString name = QStringLiteral("dead-bus");
    {
        const QDBusConnection dead =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=%1/no-such-bus").arg(m_dir.path()), name);
        QVERIFY(!dead.isConnected());
        // The constructor logs this first warning; the longer one announced below comes from
        // disable().
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no session bus")));
        KYScreenSaver guard(dead);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("screen saver not held off: .no session bus")));
        applyOption(guard, false);
        QVERIFY(!guard.isInhibiting());
    }
    // Done after the scope, when the guard and the handle that use this connection are gone.
    QDBusConnection::disconnectFromBus(name);
}

QTEST_GUILESS_MAIN(TestScreenSaver)
#include "tst_screensaver.moc"
