// An event storm in the main window: 4 units of 64 cameras each report
// motion on and off for every camera at 10 Hz (2560 events a second) for
// ten seconds, through the queued road the site registry uses, while the
// event view fills to its 10,000 rows; then a category change refills the
// view. Prints the GUI thread's latency (event emitted to handled, and the
// lateness of a 5 ms heartbeat), the refill time, and next to it bare
// QTableWidget filling the same 10,000 rows. "name: value" lines, the ratio last.
#include "client/events/kyeventlogview.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kysitetree.h"
#include "common/unit/zarimevents.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// The storm cycles through 4 * 64 = 256 cameras at 10 events a second each, so ten seconds give
// about 25,600 events, well over kRows. The event view therefore reaches its limit during the
// storm, and the later refill and the bare table can be compared at the same row count.
constexpr int kUnits = 4;
constexpr int kCameras = 64;
constexpr int kToggleHz = 10;
constexpr int kStormMs = 10000;
constexpr int kTickMs = 10;
constexpr int kHeartbeatMs = 5;
constexpr int kRows = KYEventLogView::kEventViewLimit;
constexpr uint kEventTime = 1700000000;

// The site list, the storm and the setup in main all take their ids from here, so an event for
// unit 2 carries the same "{storm-2}" that the tree was built with.
QString uuidOf(int unit)
{
    return QStringLiteral("{storm-%1}").arg(unit);
}

QByteArray siteList()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><siteinfo><folder name=\"Storm\">";
    for (int u = 0; u < kUnits; ++u) {
        // The camera attribute is a literal 64 and has to change together with kCameras, which
        // sets the number of device elements below. Device names count from 1 (CAM1 to CAM64),
        // while the storm's channels count from 0.
        xml += "<unit uuid=\"" + uuidOf(u).toUtf8() + "\" name=\"Unit " + QByteArray::number(u) +
               "\" type=\"256\" camera=\"64\" relay=\"4\" ip=\"127.0.0.1\" port=\"1\" id=\"YWRtaW4=\" pw=\"YWRtaW4=\">";
        for (int c = 0; c < kCameras; ++c)
            xml += "<device name=\"CAM" + QByteArray::number(c + 1) + "\"/>";
        xml += "</unit>";
    }
    return xml + "</folder></siteinfo>";
}

// The units' side: events from a thread of their own, as the controllers send them.
class Storm : public QThread
{
    Q_OBJECT

public:
    // Written by the storm thread and read by the GUI thread while it waits, hence atomic.
    std::atomic<int> sent{0};

signals:
    // emittedNs is read from the clock in run(); the receiver subtracts it from its own clock to
    // get the latency.
    void unitEvent(const QString &uuid, int channel, uint time, unsigned char dst, uint word, qint64 emittedNs,
                   const QByteArray &login);

protected:
    // Pacing follows the clock and not the number of sleeps: each round sends whatever is due by
    // now. At 10 ms 25 events are due and at 20 ms 51, so a sleep that runs long is made up by a
    // larger batch and the average rate holds.
    void run() override
    {
        QElapsedTimer clock;
        clock.start();
        const int perSecond = kUnits * kCameras * kToggleHz;
        int index = 0;
        while (clock.elapsed() < kStormMs) {
            const int due = int(clock.elapsed() * perSecond / 1000);
            for (; index < due; ++index) {
                const int camera = index % (kUnits * kCameras);
                // A full round over the 256 cameras has one state: indexes 0 to 255 switch motion
                // on, 256 to 511 switch it off. Index 130 is unit 2, channel 2, and on.
                const bool on = (index / (kUnits * kCameras)) % 2 == 0;
                emit unitEvent(uuidOf(camera / kCameras), camera % kCameras, kEventTime, 0,
                               on ? ZARIM_EVENT_MOTION_ON : ZARIM_EVENT_MOTION_OFF, clock.nsecsElapsed(), QByteArray());
                ++sent;
            }
            QThread::msleep(kTickMs);
        }
        origin = clock;
    }

public:
    QElapsedTimer origin;
};

// Takes the values by copy, so sorting leaves the caller's order alone. The index is p * size
// rounded down and held to the last element: for 100 values, 0.50 picks index 50, and 1.0 would
// give 100 but is held to 99, the maximum.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("remotesite.xml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(siteList()) <= 0)
        return 1;
    // Closing flushes the buffered XML to disk before the site manager is given the path.
    file.close();

    MainWindow window;
    window.siteManager->setSitePath(file.fileName());
    if (!KYSiteTree::rebuild(window.ui->treeRSite, window.siteManager, QString()))
        return 1;
    for (int u = 0; u < kUnits; ++u) {
        window.connectedUnit(uuidOf(u), "0123456789");
        window.addSiteStatusTable(window.siteManager->findSite(uuidOf(u)));
    }
    window.show();
    // Handles the events that showing the window has posted, so they do not count towards the
    // storm.
    QCoreApplication::processEvents();

    Storm storm;
    QElapsedTimer clock;
    std::vector<double> eventLatencyMs;
    // Room for 25,600 events and 1000 spare, so the vector does not reallocate while latencies are
    // taken.
    eventLatencyMs.reserve(size_t(kUnits * kCameras * kToggleHz * kStormMs / 1000 + 1000));
    QElapsedTimer stormClock;
    // The window as context object makes the lambda run in the GUI thread. That also means
    // eventLatencyMs is touched by that thread alone and needs no lock.
    QObject::connect(&storm, &Storm::unitEvent, &window,
                     [&](const QString &uuid, int channel, uint time, unsigned char dst, uint word, qint64 emittedNs,
                         const QByteArray &login) {
                         window.unitEventReceived(uuid, channel, time, dst, word, login);
                         // Taken after the handler returns, so the latency is the wait in the
                         // queue plus the handling itself.
                         eventLatencyMs.push_back(double(stormClock.nsecsElapsed() - emittedNs) / 1e6);
                     },
                     Qt::QueuedConnection);
    std::vector<double> heartbeatLateMs;
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        // Lateness is the gap since the previous beat less the 5 ms period: a 12 ms gap counts as
        // 7 ms late, and an early beat counts as 0.
        heartbeatLateMs.push_back(std::max(0.0, double(beat.nsecsElapsed()) / 1e6 - kHeartbeatMs));
        beat.restart();
    });

    // Started right before the thread because its readings are compared with those of the clock in
    // run(); the two need nearly the same zero.
    stormClock.start();
    storm.start();
    beat.start();
    heartbeat.start(kHeartbeatMs);
    clock.start();
    // Both conditions are needed: the thread may end while events are still queued, and the count
    // is final only once the thread has ended. Processing events here also drives the heartbeat
    // timer.
    while (storm.isRunning() || int(eventLatencyMs.size()) < storm.sent)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    heartbeat.stop();
    // Includes the time to drain the queue, so the printed rate is that of handled events: 25,600
    // events with 2 s of backlog would give 2133 a second.
    const double stormSeconds = double(clock.elapsed()) / 1000;
    // The status table's queued updates.
    QCoreApplication::processEvents();

    // Read before the category change, which fills the table anew.
    const int rows = window.ui->tableEventView->rowCount();
    QElapsedTimer refill;
    refill.start();
    window.ui->comboEvent->setCurrentIndex(1); // Motion: every stored row again
    // Covers what runs inside setCurrentIndex; anything left to the event loop is not in this
    // time.
    const double refillMs = double(refill.nsecsElapsed()) / 1e6;

    // Bare Qt: the same 10,000 rows of four plain cells.
    QTableWidget bare(0, 4);
    bare.show();
    QElapsedTimer bareClock;
    bareClock.start();
    // Keeps the table from repainting during the fill.
    bare.setUpdatesEnabled(false);
    bare.setRowCount(kRows);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(QStringLiteral("cell %1").arg(r));
            item->setFlags(Qt::ItemIsEnabled);
            // The table takes ownership of the item and deletes it with itself.
            bare.setItem(r, c, item);
        }
    bare.setUpdatesEnabled(true);
    bare.setCurrentCell(kRows - 1, 0);
    const double bareMs = double(bareClock.nsecsElapsed()) / 1e6;

    std::printf("events: %d\n", storm.sent.load());
    std::printf("events per second: %.0f\n", storm.sent.load() / stormSeconds);
    std::printf("event view rows: %d\n", rows);
    std::printf("event latency p50 ms: %.2f\n", percentile(eventLatencyMs, 0.50));
    std::printf("event latency p99 ms: %.2f\n", percentile(eventLatencyMs, 0.99));
    std::printf("event latency max ms: %.2f\n", percentile(eventLatencyMs, 1.0));
    std::printf("gui heartbeat lateness p99 ms: %.2f\n", percentile(heartbeatLateMs, 0.99));
    std::printf("gui heartbeat lateness max ms: %.2f\n", percentile(heartbeatLateMs, 1.0));
    std::printf("event view refill of %d rows ms: %.1f\n", window.ui->tableEventView->rowCount(), refillMs);
    std::printf("bare QTableWidget fill of %d rows ms: %.1f\n", kRows, bareMs);
    // A refill of 50 ms against a bare fill of 25 ms prints 2.00.
    std::printf("refill / bare ratio: %.2f\n", bareMs > 0 ? refillMs / bareMs : 0.0);
    return 0;
}

#include "bench_eventstorm.moc"
