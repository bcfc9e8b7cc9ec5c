#include "platform/processortimes.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstring>
#include <unistd.h>

const char ProcessorTimes::kDefaultPath[] = "/proc/stat";

namespace {

constexpr int64_t kUnitsPerSecond = 10000000; // 100 ns units
constexpr int64_t kFallbackTicksPerSecond = 100;
constexpr int kRequiredFields = 4;             // user nice system idle
// /proc/stat is a few kilobytes even on large machines; a bound keeps a
// strange file from being read without end.
constexpr qint64 kMaxStatBytes = 4 * 1024 * 1024;

enum Field { User, Nice, System, Idle, IoWait, Irq, SoftIrq, Steal, FieldCount };

bool readStat(const QString &path, QByteArray &contents)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // /proc files report size 0: read until the end.
    contents = file.read(kMaxStatBytes);
    return !contents.isEmpty();
}

// "cpu" followed by at least one digit and then a blank.
bool isProcessorLine(const QByteArray &line)
{
    if (!line.startsWith("cpu") || line.size() < 4)
        return false;
    int i = 3;
    if (line[i] < '0' || line[i] > '9')
        return false;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    return i < line.size() && (line[i] == ' ' || line[i] == '\t');
}

bool parseProcessorLine(const QByteArray &line, int64_t unitsPerTick, cpuSampleRecord &record)
{
    const QList<QByteArray> items = line.simplified().split(' ');
    int64_t fields[FieldCount] = {};
    const int available = int(items.size()) - 1;
    if (available < kRequiredFields)
        return false;
    for (int f = 0; f < FieldCount && f < available; ++f) {
        bool ok = false;
        const qulonglong ticks = items.at(f + 1).toULongLong(&ok);
        // Beyond this the 100 ns count would overflow.
        if (!ok || ticks > qulonglong(INT64_MAX / unitsPerTick / FieldCount))
            return false;
        fields[f] = int64_t(ticks);
    }
    const int64_t idle = fields[Idle] + fields[IoWait];
    const int64_t user = fields[User] + fields[Nice];
    const int64_t kernel = fields[System] + fields[Irq] + fields[SoftIrq] + fields[Steal] + idle;
    std::memset(&record, 0, sizeof(record));
    record.idleTime = idle * unitsPerTick;
    record.kernelTime = kernel * unitsPerTick;
    record.userTime = user * unitsPerTick;
    return true;
}

} // namespace

ProcessorTimes::ProcessorTimes(const QString &statPath)
    : m_path(statPath)
{
    long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0)
        ticks = kFallbackTicksPerSecond;
    m_unitsPerTick = kUnitsPerSecond / ticks;
    if (m_unitsPerTick <= 0)
        m_unitsPerTick = 1;
}

int ProcessorTimes::processorCount() const
{
    QByteArray contents;
    if (!readStat(m_path, contents))
        return 0;
    int count = 0;
    for (const QByteArray &line : contents.split('\n')) {
        if (isProcessorLine(line))
            ++count;
    }
    return count;
}

int64_t ProcessorTimes::query(cpuSampleRecord *records, int64_t length) const
{
    if (!records || length < kRecordBytes)
        return 0;
    QByteArray contents;
    if (!readStat(m_path, contents))
        return 0;
    const int64_t capacity = length / kRecordBytes;
    int64_t filled = 0;
    for (const QByteArray &line : contents.split('\n')) {
        if (filled >= capacity)
            break;
        if (!isProcessorLine(line))
            continue;
        if (!parseProcessorLine(line, m_unitsPerTick, records[filled]))
            break;
        ++filled;
    }
    return filled * kRecordBytes;
}
