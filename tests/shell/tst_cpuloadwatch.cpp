#include "common/shell/cpuloadwatch.h"
#include "platform/processortimes.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>
#include <vector>

namespace {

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
    void loadAll(const QList<int> &busy)
    {
        for (int i = 0; i < busy.size(); ++i)
            load(i, busy.at(i));
        write();
    }
    void write(int dropLines = 0)
    {
        QByteArray out = "cpu  1 2 3 4 5 6 7 8 0 0\n";
        for (size_t i = 0; i + size_t(dropLines) < m_cpus.size(); ++i) {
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
    void realProcStatReads();
    void firstSampleIsOnlyTheBaseline();
    void threshold_data();
    void threshold();
    void levelSteps_data();
    void levelSteps();
    void oneWarningUntilTheNextChoice();
    void unexpectedLengthKeepsPreviousSample();
    void stalledProcessorCountsAsIdle();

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
                            "cpu2 1 2\n"                  // too short: reading stops here
                            "cpu3 1 2 3 4\n"));
    const ProcessorTimes times(path);
    QCOMPARE(times.processorCount(), 4);

    const qint64 unit = 10000000 / ::sysconf(_SC_CLK_TCK);
    cpuSampleRecord records[3] = {};
    QCOMPARE(times.query(records, sizeof(records)), qint64(2 * 48));
    // idle = idle + iowait; user = user + nice (guest is inside user);
    // kernel = system + irq + softirq + steal + idle.
    QCOMPARE(records[0].idleTime, 107 * unit);
    QCOMPARE(records[0].userTime, 12 * unit);
    QCOMPARE(records[0].kernelTime, (5 + 1 + 1 + 3 + 107) * unit);
    QCOMPARE(records[1].idleTime, 50 * unit);
    QCOMPARE(records[1].userTime, 1 * unit);
    QCOMPARE(records[1].kernelTime, 52 * unit);

    // Only whole records fit: 47 bytes hold none, 95 bytes hold one.
    QCOMPARE(times.query(records, 47), qint64(0));
    QCOMPARE(times.query(records, 95), qint64(48));

    const ProcessorTimes missing(statPath("absent"));
    QCOMPARE(missing.processorCount(), 0);
    QCOMPARE(missing.query(records, sizeof(records)), qint64(0));
    CpuLoadWatch idleWatch(statPath("absent"));
    QVERIFY(!idleWatch.isReady());
    QCOMPARE(idleWatch.checkCpuUsage(0), -1);
}

void TestCpuLoadWatch::realProcStatReads()
{
    const ProcessorTimes times;
    const int n = times.processorCount();
    QVERIFY(n > 0);
    std::vector<cpuSampleRecord> records(static_cast<size_t>(n));
    QCOMPARE(times.query(records.data(), qint64(n) * 48), qint64(n) * 48);
    for (const cpuSampleRecord &r : records)
        QVERIFY(r.kernelTime >= r.idleTime && r.idleTime >= 0 && r.userTime >= 0);
}

void TestCpuLoadWatch::firstSampleIsOnlyTheBaseline()
{
    // Since boot these processors were never idle: measured against zeros
    // the first tick would read 100 %.
    const QString path = statPath("boot");
    QVERIFY(writeText(path, "cpu  0 0 0 0\ncpu0 5000 0 5000 0 0 0 0 0 0 0\ncpu1 5000 0 5000 0 0 0 0 0 0 0\n"));
    CpuLoadWatch watch(path);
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
    CpuLoadWatch watch(stat.path());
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
    CpuLoadWatch watch(stat.path());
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
    CpuLoadWatch watch(stat.path());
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

void TestCpuLoadWatch::unexpectedLengthKeepsPreviousSample()
{
    FakeStat stat(statPath("short"), 2);
    CpuLoadWatch watch(stat.path());
    QSignalSpy overload(&watch, &CpuLoadWatch::sigCpuOverload);
    QCOMPARE(watch.checkCpuUsage(0), -1);

    // A processor disappears from the file: logged, nothing measured.
    stat.loadAll({100, 100});
    stat.write(1);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QLatin1String(kUnexpectedSize)));
    QCOMPARE(watch.checkCpuUsage(0), -1);
    QCOMPARE(overload.count(), 0);

    // The next good tick measures against the sample before the bad one:
    // 100 % and then 40 % over two intervals average 70 %.
    stat.loadAll({40, 40});
    QCOMPARE(watch.checkCpuUsage(0), 70);
    QCOMPARE(overload.count(), 0);

    // A query that answers 47 bytes for one processor.
    CpuLoadWatch odd(1, [](cpuSampleRecord *, int64_t) { return int64_t(47); });
    QVERIFY(odd.isReady());
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QLatin1String(kUnexpectedSize)));
    QCOMPARE(odd.checkCpuUsage(0), -1);
}

void TestCpuLoadWatch::stalledProcessorCountsAsIdle()
{
    FakeStat stat(statPath("stalled"), 2);
    CpuLoadWatch watch(stat.path());
    watch.checkCpuUsage(0);
    // Processor 1's counters do not move (zero divisor); processor 0 is busy.
    stat.load(0, 100);
    stat.write();
    QCOMPARE(watch.checkCpuUsage(0), 50);
}

QTEST_GUILESS_MAIN(TestCpuLoadWatch)
#include "tst_cpuloadwatch.moc"
