#pragma once

#include "platform/processortimes.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The CPU-load watch of the main window: every 3 s the main window's timer
// calls checkCpuUsage() with the current stream level; when the average load
// of all processors since the previous sample reaches 80 % the watch asks,
// once, for a lower stream level, and stays quiet until a level is chosen
// again (levelChosen()). The first sample only sets the baseline: it is not
// measured against zeros, which would give the load since the system started.
//
// The processors are those the system is configured for; one that is offline
// keeps its previous record and so counts as idle, and one seen for the
// first time only sets its own baseline. A tick allocates nothing.
class CpuLoadWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 3000;
    static constexpr int kThresholdPercent = 80;
    static constexpr int kLowestLevel = 3;   // MJPEG
    // Test hook: a file read in place of /proc/stat, so a window under test
    // is not told to lower its streams by whatever else the machine runs.
    static constexpr char kTestVariable[] = "TESSIV_TEST_CPU_STAT";

    // The processor query: places records within length bytes and returns
    // the bytes it placed (a reading whose length is not a multiple of 48 is
    // skipped).
    using Query = std::function<int64_t(cpuSampleRecord *records, int64_t length)>;

    // /proc/stat, or the test hook's file when it is set.
    static QString defaultStatPath();

    // The watch over /proc/stat (or a file laid out like it) for the
    // configured processors, or for processorCount of them.
    explicit CpuLoadWatch(const QString &statPath = defaultStatPath(),
                          int processorCount = ProcessorTimes::kConfiguredProcessors, QObject *parent = nullptr);
    CpuLoadWatch(int processorCount, Query query, QObject *parent = nullptr);
    ~CpuLoadWatch() override;

    // False when no processor was found: the main window then starts no timer.
    bool isReady() const { return m_count > 0 && bool(m_query); }
    int processorCount() const { return m_count; }

    // One tick. Returns the average load in percent, or -1 when nothing was
    // measured (first sample, unexpected length, watch not ready). When the
    // load reaches the threshold while the watch is armed it emits
    // sigCpuOverload and is then disarmed.
    int checkCpuUsage(int currentLevel);

    // Every explicit stream-level choice (menu, start-up, and the main
    // window's own lowering) arms the watch again.
    void levelChosen() { m_levelLowered = false; }
    bool levelLowered() const { return m_levelLowered; }

    // Auto goes to MJPEG, every other level one step down, MJPEG stays.
    static int lowerLevel(int level);

signals:
    // Connect directly (both on the GUI thread): the receiver lowers the
    // stream level to newLevel and shows its warning; the watch disarms after
    // the receiver has returned, so a levelChosen() inside it does not re-arm.
    void sigCpuOverload(int newLevel, int averagePercent);

private:
    int m_count = 0;
    std::unique_ptr<ProcessorTimes> m_times;
    Query m_query;
    std::vector<cpuSampleRecord> m_now;
    std::vector<cpuSampleRecord> m_prev;
    bool m_havePrevious = false;
    bool m_levelLowered = false;
};
