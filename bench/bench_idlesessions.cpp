// N idle event sessions (default 100) against the unit emulator: one unit
// controller per emulated unit, logged in and subscribed, with the units'
// default keep-alive timing and no video. Prints the process CPU time
// (user + system) over the window as a share of one core, and the thread
// wake-ups (voluntary context switches) per session and second; the CPU
// share last.
//
//   bench_idlesessions [N] [SECONDS]     defaults: 100 sessions, 65 s (two keep-alive periods)
#include "benchemulator.h"

#include "common/unit/kyunitcontroller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDefaultSessions = 100;
constexpr int kDefaultSeconds = 65;
// One limit for all sessions together, not for each.
constexpr int kConnectTimeoutMs = 120000;
constexpr int kSettleMs = 2000;

// Both values are totals since the process started, so they mean something only as the difference
// of two readings.
struct Usage
{
    double cpuSeconds = 0;
    long wakeUps = 0;
};

// RUSAGE_SELF adds up all threads of this process and leaves child processes out. 1.25 s of user
// and 0.50 s of system time give 1.75.
Usage processUsage()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    Usage r;
    r.cpuSeconds =
        double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    r.wakeUps = u.ru_nvcsw;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    qSetMessagePattern(QString());
    const QStringList args = app.arguments();
    // toInt gives 0 for text that is no number, and the lower bound turns that, like a negative
    // count, into one session.
    const int sessions = args.size() > 1 ? std::max(1, args.at(1).toInt()) : kDefaultSessions;
    const int seconds = args.size() > 2 ? std::max(1, args.at(2).toInt()) : kDefaultSeconds;
    QTextStream out(stdout);

    BenchEmulator emulator;
    if (!emulator.start({"--units", QString::number(sessions), "--cameras", "4"})) {
        std::fprintf(stderr, "emulator did not start\n");
        return 1;
    }
    QList<quint16> ports;
    for (const QJsonValue &unit : emulator.ready().value(QStringLiteral("units")).toArray())
        ports << quint16(unit.toObject().value(QStringLiteral("port")).toInt());
    // Each controller below takes the port at its own index, so a shorter list must end the run
    // here.
    if (ports.size() != sessions) {
        std::fprintf(stderr, "the emulator offers %d units, not %d\n", int(ports.size()), sessions);
        return 1;
    }
    std::atomic<int> connected{0};
    std::atomic<int> lost{0};
    std::vector<std::unique_ptr<KYUnitController>> controllers;
    for (int i = 0; i < sessions; ++i) {
        KYUnitSiteCopy site;
        // The index is padded to 12 digits, so session 7 ends in 000000000007 and every controller
        // has its own uuid.
        site.uuid = QStringLiteral("{00000000-0000-4000-8000-%1}").arg(i, 12, 10, QLatin1Char('0'));
        site.mac = QStringLiteral("00:1a:2b:3c:4d:5e");
        site.address = "127.0.0.1";
        site.user = "admin";
        site.password = "admin";
        site.port = ports.at(i);
        auto controller = std::make_unique<KYUnitController>(site);
        // The main thread sleeps and runs no event loop, so a queued slot would never be called.
        // The direct connection counts in the emitting thread, which is why the counters are
        // atomic. Connecting before startUnit keeps an early signal from being missed.
        QObject::connect(controller.get(), &KYUnitController::unitConnected, controller.get(),
                         [&connected] { ++connected; }, Qt::DirectConnection);
        QObject::connect(controller.get(), &KYUnitController::unitDisconnected, controller.get(),
                         [&lost] { ++lost; }, Qt::DirectConnection);
        controller->startUnit();
        controllers.push_back(std::move(controller));
    }
    QElapsedTimer wait;
    wait.start();
    // Polls until all sessions are up or the time limit passes; with even one missing the run
    // ends, since the figures are divided by the full session count.
    while (connected.load() < sessions && wait.elapsed() < kConnectTimeoutMs)
        QThread::msleep(100);
    if (connected.load() < sessions) {
        std::fprintf(stderr, "only %d of %d sessions came up\n", connected.load(), sessions);
        return 1;
    }
    // The record-status replies and the first messages pass first.
    QThread::msleep(kSettleMs);

    const Usage before = processUsage();
    QElapsedTimer window;
    window.start();
    // The main thread sleeps through the window and so adds next to nothing to the usage measured.
    QThread::sleep(ulong(seconds));
    const Usage after = processUsage();
    const double elapsed = double(window.nsecsElapsed()) / 1e9;

    // All controllers are stopped before the first is destroyed, and all are gone before the
    // emulator, which is declared earlier and so outlives them.
    for (auto &c : controllers)
        c->stopUnit();
    controllers.clear();

    // 1.3 s of CPU time over a 65 s window is 2.0 percent of one core. With several cores busy the
    // value can pass 100.
    const double share = (after.cpuSeconds - before.cpuSeconds) / elapsed * 100.0;
    // 6500 wake-ups over 65 s and 100 sessions come to 1.0 per session and second.
    const double wakeUps = double(after.wakeUps - before.wakeUps) / elapsed / sessions;
    out << "idle_sessions: " << sessions << "\n";
    out << "idle_sessions_window_seconds: " << QString::number(elapsed, 'f', 1) << "\n";
    out << "idle_sessions_lost_in_window: " << lost.load() << "\n";
    out << "idle_sessions_wakeups_per_session_per_second: " << QString::number(wakeUps, 'f', 3) << "\n";
    out << "idle_sessions_cpu_percent_of_one_core: " << QString::number(share, 'f', 3) << "\n";
    return 0;
}
