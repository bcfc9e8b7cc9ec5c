#include "common/shell/cpuloadwatch.h"
#include "platform/processortimes.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

// Every allocation of the test program is counted while g_countNew is set,
// to show that a tick of the watch allocates nothing: operator new is
// replaced here, and under AddressSanitizer its allocation hook also counts
// malloc (Qt's containers allocate with malloc, not operator new).
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                                         void (*freeHook)(const volatile void *));
#endif

namespace {
std::atomic<bool> g_countNew{false};
std::atomic<long> g_newCalls{0};

#if defined(__SANITIZE_ADDRESS__)
void countMalloc(const volatile void *, size_t)
{
    if (g_countNew.load(std::memory_order_relaxed))
        g_newCalls.fetch_add(1, std::memory_order_relaxed);
}
void ignoreFree(const volatile void *) {}
#endif

// Whether malloc is counted as well as operator new.
bool countsMalloc()
{
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree) != 0;
    return installed;
#else
    return false;
#endif
}

void *countedNew(std::size_t size) noexcept
{
    if (g_countNew.load(std::memory_order_relaxed))
        g_newCalls.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
} // namespace

void *operator new(std::size_t size)
{
    if (void *p = countedNew(size))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return countedNew(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return countedNew(size);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

namespace {

// Counts the allocations made while it lives.
class NewCounter
{
public:
    NewCounter()
    {
        g_newCalls = 0;
        g_countNew = true;
    }
    ~NewCounter() { g_countNew = false; }
    long count() const { return g_newCalls.load(); }
};

// A /proc/stat the test rewrites between ticks: cumulative ticks per
// processor, advanced by the load the test wants to show.
class FakeStat
{
public:
    struct Cpu {
        qint64 user = 1000, nice = 0, system = 500, idle = 90000, iowait = 0, irq = 0, softirq = 0, steal = 0;
    };

    FakeStat(const QString &path, int processors)
        : m_path(path)
        , m_cpus(size_t(processors))
    {
        write();
    }

    // Over the next interval processor i is busy for busy ticks out of 100.
    void load(int i, int busy)
    {
        Cpu &c = m_cpus[size_t(i)];
        c.user += busy / 2;
        c.system += busy - busy / 2;
        c.idle += 100 - busy;
    }
    // Loads every processor the file lists, then writes it.
    void loadAll(const QList<int> &busy, const QSet<int> &offline = {})
    {
        for (int i = 0; i < busy.size(); ++i)
            if (!offline.contains(i))
                load(i, busy.at(i));
        write(offline);
    }
    // Processors in `offline` are left out of the file, as the kernel does.
    void write(const QSet<int> &offline = {})
    {
        QByteArray out = "cpu  1 2 3 4 5 6 7 8 0 0\n";
        for (size_t i = 0; i < m_cpus.size(); ++i) {
            if (offline.contains(int(i)))
                continue;
            const Cpu &c = m_cpus[i];
            out += QStringLiteral("cpu%1 %2 %3 %4 %5 %6 %7 %8 %9 0 0\n")
                       .arg(i)
                       .arg(c.user)
                       .arg(c.nice)
                       .arg(c.system)
                       .arg(c.idle)
                       .arg(c.iowait)
                       .arg(c.irq)
                       .arg(c.softirq)
                       .arg(c.steal)
                       .toLatin1();
        }
        out += "intr 12345 0 0\nctxt 999\nbtime 1700000000\nprocesses 10\n";
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(out);
    }
    Cpu &cpu(int i) { return m_cpus[size_t(i)]; }
    QString path() const { return m_path; }

private:
    QString m_path;
    std::vector<Cpu> m_cpus;
};

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

const char kUnexpectedSize[] = "unexpected SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION size";

} // namespace

class TestCpuLoadWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void statFieldsMapToRecords();
    void realProcStatReadsAfresh();
    void firstSampleIsOnlyTheBaseline();
    void threshold_data();
    void threshold();
    void levelSteps_data();
    void levelSteps();
    void oneWarningUntilTheNextChoice();
    void offlineProcessorCountsAsIdle();
    void processorAddedAfterStart();
    void unexpectedLengthKeepsPreviousSample();
    void stalledProcessorCountsAsIdle();
    void tickAllocatesNothing();

private:
    QString statPath(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    QTemporaryDir m_dir;
};

void TestCpuLoadWatch::statFieldsMapToRecords()
{
    const QString path = statPath("fields");
    QVERIFY(writeText(path, "cpu  9 9 9 9 9 9 9 9 9 9\n"
                            "cpu0 10 2 5 100 7 1 1 3 4 2\n"
                            "cpu1 1 0 2 50\n"             // an old kernel: four fields
                            "cpufreq 1 2 3 4\n"           // not a processor line
                            "cpu2 1 2\n"                  // too short: its record is left alone
                            "cpu5 1 2 3 4\n"              // beyond the configured processors
                            "cpu3 1 2 3 4"));             // the last line without its line end
    ProcessorTimes times(path, 4);
    QCOMPARE(times.processorCount(), 4);

    const qint64 unit = 10000000 / ::sysconf(_SC_CLK_TCK);
    cpuSampleRecord records[4] = {};
    records[2].idleTime = 4242;
    QCOMPARE(times.query(records, sizeof(records)), qint64(3 * 48));
    // idle = idle + iowait; user = user + nice (guest is inside user);
    // kernel = system + irq + softirq + steal + idle.
    QCOMPARE(records[0].idleTime, 107 * unit);
    QCOMPARE(records[0].userTime, 12 * unit);
    QCOMPARE(records[0].kernelTime, (5 + 1 + 1 + 3 + 107) * unit);
    QCOMPARE(records[1].idleTime, 50 * unit);
    QCOMPARE(records[1].userTime, 1 * unit);
    QCOMPARE(records[1].kernelTime, 52 * unit);
    QCOMPARE(records[2].idleTime, qint64(4242));
    QCOMPARE(records[3].idleTime, 4 * unit);

    // Only whole records within the length are placed: 47 bytes hold none,
    // 95 bytes hold processor 0 only.
    QCOMPARE(times.query(records, 47), qint64(0));
    QCOMPARE(times.query(records, 95), qint64(48));

    ProcessorTimes missing(statPath("absent"), 4);
    QCOMPARE(missing.processorCount(), 0);
    QCOMPARE(missing.query(records, sizeof(records)), qint64(-1));
    CpuLoadWatch idleWatch(statPath("absent"));
    QVERIFY(!idleWatch.isReady());
    QCOMPARE(idleWatch.checkCpuUsage(0), -1);
}

void TestCpuLoadWatch::realProcStatReadsAfresh()
{
    // The configured processors; the file lists those online.
    ProcessorTimes times;
    const int n = times.processorCount();
    QCOMPARE(n, int(::sysconf(_SC_NPROCESSORS_CONF)));
    std::vector<cpuSampleRecord> first(static_cast<size_t>(n)), second(static_cast<size_t>(n));
    const qint64 length = times.query(first.data(), qint64(n) * 48);
    QVERIFY(length > 0 && length <= qint64(n) * 48 && length % 48 == 0);
    for (const cpuSampleRecord &r : first)
        QVERIFY(r.kernelTime >= r.idleTime && r.idleTime >= 0 && r.userTime >= 0);
    // The file stays open; each query reads it again from the start.
    QTest::qWait(100);
    QCOMPARE(times.query(second.data(), qint64(n) * 48), length);
    qint64 before = 0, after = 0;
    for (int i = 0; i < n; ++i) {
        before += first[size_t(i)].kernelTime + first[size_t(i)].userTime;
        after += second[size_t(i)].kernelTime + second[size_t(i)].userTime;
    }
    QVERIFY(after > before);
}

void TestCpuLoadWatch::firstSampleIsOnlyTheBaseline()
{
    // Since boot these processors were never idle: measured against zeros
    // the first tick would read 100 %.
    const QString path = statPath("boot");
    QVERIFY(writeText(path, "cpu  0 0 0 0\ncpu0 5000 0 5000 0 0 0 0 0 0 0\ncpu1 5000 0 5000 0 0 0 0 0 0 0\n"));
    CpuLoadWatch watch(path, 2);
    QVERIFY(watch.isReady());
    QCOMPARE(watch.processorCount(), 2);
    QSignalSpy overload(&watch, &CpuLoadWatch::sigCpuOverload);
    QCOMPARE(watch.checkCpuUsage(0), -1);
    QCOMPARE(overload.count(), 0);
    QVERIFY(writeText(path, "cpu  0 0 0 0\ncpu0 5010 0 5010 80 0 0 0 0 0 0\ncpu1 5010 0 5010 80 0 0 0 0 0 0\n"));
    QCOMPARE(watch.checkCpuUsage(0), 20);
    QCOMPARE(overload.count(), 0);
}

void TestCpuLoadWatch::threshold_data()
{
    QTest::addColumn<QList<int>>("busy");
    QTest::addColumn<int>("average");
    QTest::addColumn<bool>("acts");
    QTest::newRow("80 acts") << QList<int>{80, 80} << 80 << true;
    QTest::newRow("79 does not") << QList<int>{79, 79} << 79 << false;
    QTest::newRow("integer average 79.5") << QList<int>{80, 79} << 79 << false;
    QTest::newRow("one busy, three idle") << QList<int>{100, 100, 100, 20} << 80 << true;
    QTest::newRow("all idle") << QList<int>{0, 0} << 0 << false;
    QTest::newRow("all busy") << QList<int>{100} << 100 << true;
}

void TestCpuLoadWatch::threshold()
{
    QFETCH(QList<int>, busy);
    QFETCH(int, average);
    QFETCH(bool, acts);
    FakeStat stat(statPath("threshold"), int(busy.size()));
    CpuLoadWatch watch(stat.path(), int(busy.size()));
    QSignalSpy overload(&watch, &CpuLoadWatch::sigCpuOverload);
    QCOMPARE(watch.checkCpuUsage(0), -1);
    stat.loadAll(busy);
    QCOMPARE(watch.checkCpuUsage(0), average);
    QCOMPARE(overload.count(), acts ? 1 : 0);
    QCOMPARE(watch.levelLowered(), acts);
    if (acts)
        QCOMPARE(overload.at(0).at(1).toInt(), average);
}

void TestCpuLoadWatch::levelSteps_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("lowered");
    QTest::newRow("auto to MJPEG") << 0 << 3;
    QTest::newRow("primary to secondary") << 1 << 2;
    QTest::newRow("secondary to MJPEG") << 2 << 3;
    QTest::newRow("MJPEG stays") << 3 << 3;
}

void TestCpuLoadWatch::levelSteps()
{
    QFETCH(int, level);
    QFETCH(int, lowered);
    FakeStat stat(statPath("levels"), 2);
    CpuLoadWatch watch(stat.path(), 2);
    QSignalSpy overload(&watch, &CpuLoadWatch::sigCpuOverload);
    watch.checkCpuUsage(level);
    stat.loadAll({95, 90});
    QCOMPARE(watch.checkCpuUsage(level), 92);
    // Already at MJPEG the warning still comes, and the level stays.
    QCOMPARE(overload.count(), 1);
    QCOMPARE(overload.at(0).at(0).toInt(), lowered);
}

void TestCpuLoadWatch::oneWarningUntilTheNextChoice()
{
    FakeStat stat(statPath("once"), 2);
    CpuLoadWatch watch(stat.path(), 2);
    int level = 1;
    int warnings = 0;
    // The main window's part: lowering the level is an explicit level choice,
    // which arms the watch; the watch disarms itself after this returns.
    connect(&watch, &CpuLoadWatch::sigCpuOverload, this, [&](int newLevel, int) {
        level = newLevel;
        watch.levelChosen();
        ++warnings;
    });
    watch.checkCpuUsage(level);
    stat.loadAll({90, 90});
    watch.checkCpuUsage(level);
    QCOMPARE(warnings, 1);
    QCOMPARE(level, 2);
    QVERIFY(watch.levelLowered());

    // The load stays high: no further warning while no level is chosen.
    for (int tick = 0; tick < 3; ++tick) {
        stat.loadAll({100, 100});
        QCOMPARE(watch.checkCpuUsage(level), 100);
    }
    QCOMPARE(warnings, 1);
    QCOMPARE(level, 2);

    // The operator chooses a level: the next high tick warns again.
    watch.levelChosen();
    stat.loadAll({85, 85});
    watch.checkCpuUsage(level);
    QCOMPARE(warnings, 2);
    QCOMPARE(level, 3);
}

void TestCpuLoadWatch::offlineProcessorCountsAsIdle()
{
    FakeStat stat(statPath("offline"), 4);
    CpuLoadWatch watch(stat.path(), 4);
    QSignalSpy overload(&watch, &CpuLoadWatch::sigCpuOverload);
    QCOMPARE(watch.checkCpuUsage(0), -1);

    // cpu2 goes offline: the others are still measured, cpu2 counts as idle.
    stat.loadAll({100, 100, 100, 100}, {2});
    QCOMPARE(watch.checkCpuUsage(0), 75);
    QCOMPARE(overload.count(), 0);
    stat.loadAll({90, 90, 90, 90}, {2});
    QCOMPARE(watch.checkCpuUsage(0), 67); // (90 + 90 + 0 + 90) / 4

    // Back online with its own counters: measured against its kept record.
    stat.loadAll({100, 100, 100, 100});
    QCOMPARE(watch.checkCpuUsage(0), 100);
    QCOMPARE(overload.count(), 1);
}

void TestCpuLoadWatch::processorAddedAfterStart()
{
    // cpu3 is not there at the first sample; it comes with a busy history.
    FakeStat stat(statPath("added"), 4);
    stat.cpu(3).user = 900000;
    stat.cpu(3).idle = 10;
    stat.write({3});
    CpuLoadWatch watch(stat.path(), 4);
    QCOMPARE(watch.checkCpuUsage(0), -1);
    stat.loadAll({40, 40, 40, 40}, {3});
    QCOMPARE(watch.checkCpuUsage(0), 30);

    // Its first record only sets its baseline (no load since boot).
    stat.loadAll({40, 40, 40, 40});
    QCOMPARE(watch.checkCpuUsage(0), 30);
    // From then on it is measured like the others.
    stat.loadAll({40, 40, 40, 100});
    QCOMPARE(watch.checkCpuUsage(0), 55);
}

void TestCpuLoadWatch::unexpectedLengthKeepsPreviousSample()
{
    // The real reader behind a query that can be made to answer badly, after
    // scribbling over the records as a failed query may.
    FakeStat stat(statPath("short"), 2);
    ProcessorTimes times(stat.path(), 2);
    int64_t badLength = 0;
    CpuLoadWatch watch(2, [&](cpuSampleRecord *records, int64_t length) -> int64_t {
        if (badLength == 0)
            return times.query(records, length);
        records[1].kernelTime = 1;
        records[1].idleTime = 99;
        return badLength;
    });
    QSignalSpy overload(&watch, &CpuLoadWatch::sigCpuOverload);
    QCOMPARE(watch.checkCpuUsage(0), -1);

    // 47 bytes for one processor, then a failed read: logged, nothing measured.
    stat.loadAll({100, 100});
    for (int64_t bad : {int64_t(47), int64_t(-1)}) {
        badLength = bad;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QLatin1String(kUnexpectedSize)));
        QCOMPARE(watch.checkCpuUsage(0), -1);
    }
    QCOMPARE(overload.count(), 0);

    // The next good tick measures against the sample before the bad ones:
    // cpu0 100 % and then 40 % over two intervals is 70 %; cpu1, now
    // offline, keeps its last good record and counts as idle.
    badLength = 0;
    stat.load(1, 100);
    stat.loadAll({40}, {1});
    QCOMPARE(watch.checkCpuUsage(0), 35);
    QCOMPARE(overload.count(), 0);
}

void TestCpuLoadWatch::stalledProcessorCountsAsIdle()
{
    FakeStat stat(statPath("stalled"), 2);
    CpuLoadWatch watch(stat.path(), 2);
    watch.checkCpuUsage(0);
    // Processor 1's counters do not move (zero divisor); processor 0 is busy.
    stat.load(0, 100);
    stat.write();
    QCOMPARE(watch.checkCpuUsage(0), 50);
}

void TestCpuLoadWatch::tickAllocatesNothing()
{
    {
        // The counter sees allocations (Qt's malloc'd containers too when the
        // sanitizer's hook is in).
        NewCounter counter;
        auto owned = std::make_unique<std::vector<int>>(100);
        QVERIFY(counter.count() > 0);
    }
    if (countsMalloc()) {
        NewCounter counter;
        QByteArray bytes(100, 'x');
        QVERIFY(counter.count() > 0);
    } else {
        qInfo("malloc is not counted in this build (no AddressSanitizer)");
    }
    // The watch as the program makes it, on the real file: its query.
    ProcessorTimes real;
    std::vector<cpuSampleRecord> records(size_t(real.processorCount()));
    real.query(records.data(), qint64(records.size()) * 48);
    {
        NewCounter counter;
        for (int i = 0; i < 5; ++i)
            QVERIFY(real.query(records.data(), qint64(records.size()) * 48) > 0);
        QCOMPARE(counter.count(), 0L);
    }

    // Whole ticks, with a processor going away and coming back.
    FakeStat stat(statPath("alloc"), 4);
    CpuLoadWatch watch(stat.path(), 4);
    QVERIFY(watch.isReady());
    QVector<QSet<int>> offline{{}, {}, {1}, {1, 2}, {}, {}};
    QList<int> averages;
    for (const QSet<int> &gone : offline) {
        stat.loadAll({50, 60, 70, 20}, gone);
        NewCounter counter;
        const int average = watch.checkCpuUsage(0);
        QCOMPARE(counter.count(), 0L);
        averages.append(average);
    }
    QCOMPARE(averages, (QList<int>{-1, 50, 35, 17, 50, 50}));
}

QTEST_GUILESS_MAIN(TestCpuLoadWatch)
#include "tst_cpuloadwatch.moc"
