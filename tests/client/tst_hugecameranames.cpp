// Camera names of a megabyte each from a unit's web interface: the main
// window stays responsive while the site dock's refresh button reads them;
// the record and the site list file keep what a name slot holds, and the
// site tree shows the name as far as the read keeps a reply line. The unit
// controller, the button and the read are the real ones; the window is
// shown, so the site tree lays out and paints what it is given.

#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "common/shell/cpuloadwatch.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kysitetree.h"
#include "common/sites/kyunitconnection.h"
#include "common/sites/siteinfo.h"
#include "common/unit/kyunitcontroller.h"
#include "common/web/zarimconfig.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/sitelistfixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTest>

#include <ctime>
#include <memory>

namespace {

constexpr int kCameras = 4;
constexpr int kNameBytes = 1 << 20;
constexpr qint64 kDelayLimitMs = 100;
constexpr int kReadWaitMs = 60000;
const QString kUuid = QStringLiteral("{huge}");

// kNameBytes of UTF-8: "Door <n> ", then "éx" over and over, so its first
// 63 bytes end on a whole letter ("Door 1 " + 18 x "éx" + "é").
QString hugeName(int channel)
{
    const QString head = QStringLiteral("Door %1 ").arg(channel + 1);
    const QString tail = QStringLiteral("\u00e9x");
    return head + tail.repeated((kNameBytes - int(head.size())) / 3 + 1);
}

QByteArray keptName(int channel)
{
    return hugeName(channel).toUtf8().left(KY_CAMERA_NAME_SLOT - 1);
}

// How long the GUI thread's event loop is held: a short repeating timer, and
// the thread's own processor time between two of its ticks (what the thread
// did instead of serving it). Counted in the thread's processor time, not on
// the wall clock: on a loaded machine the process may get no processor for a
// while, which no code of the window can change. The wall-clock lateness is
// kept to be shown.
class EventLoopDelay : public QObject
{
public:
    EventLoopDelay()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 cpu = threadCpuMs();
            const qint64 held = cpu - m_lastCpuMs;
            const qint64 wall = m_clock.restart() - kIntervalMs;
            m_worstMs = std::max(m_worstMs, held);
            m_worstWallMs = std::max(m_worstWallMs, wall);
            m_quietTicks = held < kQuietMs ? m_quietTicks + 1 : 0;
            m_lastCpuMs = cpu;
        });
        m_lastCpuMs = threadCpuMs();
        m_clock.start();
        m_timer.start(int(kIntervalMs));
    }
    qint64 worstMs() const { return m_worstMs; }
    qint64 worstWallMs() const { return m_worstWallMs; }

    // Waits until the window has done what it had to (laying out, painting):
    // a run of ticks with little work between them. The measure starts again then.
    bool waitQuiet(int ms)
    {
        const bool quiet = QTest::qWaitFor([this] { return m_quietTicks >= kQuietTicks; }, ms);
        m_worstMs = 0;
        m_worstWallMs = 0;
        return quiet;
    }

private:
    static constexpr qint64 kIntervalMs = 10;
    static constexpr qint64 kQuietMs = 20;
    static constexpr int kQuietTicks = 30;

    static qint64 threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastCpuMs = 0;
    qint64 m_worstMs = 0;
    qint64 m_worstWallMs = 0;
    int m_quietTicks = 0;
};

} // namespace

class TstHugeCameraNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readKeepsWindowResponsive();

private:
    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<KYUnitController> m_controller;
};

void TstHugeCameraNames::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QJsonArray names;
    for (int ch = 0; ch < kCameras; ++ch)
        names.append(hugeName(ch));
    const QString error = startWebUnits(m_emulator, m_dir.path(), {QJsonObject{{"names", names}}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    const QString list =
        writeSiteList(m_dir.path(), {{"Harbour", siteUnitXml(kUuid, "Gate", 256, unitPort(units, 0), kCameras)}});
    QVERIFY(!list.isEmpty());

    // Shown first: the start after the first show sets the (account's empty) site list.
    m_window = std::make_unique<MainWindow>();
    // A busy machine must not open the CPU-load warning in the middle of the
    // measure: a watch without processor figures runs no timer.
    m_window->startCpuWatch(new CpuLoadWatch(QDir::homePath() + QStringLiteral("/no-such-stat")));
    QCOMPARE(m_window->cpuTimerId, 0);
    QSignalSpy started(m_window->siteManager, &KYSiteManager::sigInitConnectionFinished);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->initMainDone, kReadWaitMs);
    // The start's wait for units ends (none answers: there are none yet) and
    // restyles the video pages; not to be measured with the read.
    QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), kReadWaitMs);
    m_window->siteManager->setSitePath(list);
    QVERIFY(KYSiteTree::rebuild(m_window->ui->treeRSite, m_window->siteManager, QString()));
    m_window->ui->treeRSite->expandAll();
}

void TstHugeCameraNames::cleanupTestCase()
{
    if (m_controller)
        m_controller->stopUnit();
    m_controller.reset();
    m_window.reset();
    m_emulator.stop();
}

void TstHugeCameraNames::readKeepsWindowResponsive()
{
    MainWindow *window = m_window.get();
    siteInfo *site = window->siteManager->findSite(kUuid);
    QVERIFY(site);
    m_controller = std::make_unique<KYUnitController>(site, shortUnitTiming(1000, 200));
    // The login as the main window takes it, without its own read: the
    // button below reads, once the window is done with the new camera items.
    connect(
        m_controller.get(), &KYUnitController::unitConnected, this,
        [window](const QString &uuid, const QByteArray &sid) {
            if (siteInfo *unit = window->siteManager->findSite(uuid))
                KYUnitConnection::connected(*unit, sid);
        },
        Qt::QueuedConnection);
    m_controller->startUnit();
    QTRY_VERIFY_WITH_TIMEOUT(site->channelItems[kCameras - 1], kReadWaitMs);

    EventLoopDelay delay;
    QVERIFY(delay.waitQuiet(kReadWaitMs));
    window->ui->btnRSiteRefresh->click();
    // The read's names reach the tree, then the site list file.
    QTRY_VERIFY_WITH_TIMEOUT(site->channelItems[kCameras - 1]->text(0) != QStringLiteral("CAM4"), kReadWaitMs);
    KYSiteManager reread;
    reread.setSitePath(window->siteManager->sitePath());
    QTRY_VERIFY_WITH_TIMEOUT(reread.loadXML() && siteCameraNameBytes(*reread.findSite(kUuid), 0) != "CAM1",
                             kReadWaitMs);
    qInfo() << "event loop held at most" << delay.worstMs() << "ms of the GUI thread's time, late at most"
            << delay.worstWallMs() << "ms";
    QVERIFY2(delay.worstMs() < kDelayLimitMs,
             qPrintable(QStringLiteral("event loop held for %1 ms").arg(delay.worstMs())));

    // Compared without QCOMPARE: a failure must not print a megabyte.
    const siteInfo *stored = reread.findSite(kUuid);
    for (int ch = 0; ch < kCameras; ++ch) {
        const QByteArray kept = keptName(ch);
        QVERIFY2(siteCameraNameBytes(*site, ch) == kept, qPrintable(QString::number(ch)));
        const QString shown = site->channelItems[ch]->text(0);
        QVERIFY2(shown.size() > QString::fromUtf8(kept).size() && hugeName(ch).startsWith(shown) &&
                     shown.toUtf8().size() <= ZarimConfig::kReplyLineBytes,
                 qPrintable(QStringLiteral("channel %1 shows %2 characters").arg(ch).arg(shown.size())));
        QVERIFY2(siteCameraNameBytes(*stored, ch) == kept, qPrintable(QString::number(ch)));
    }
}

QTEST_MAIN(TstHugeCameraNames)
#include "tst_hugecameranames.moc"
