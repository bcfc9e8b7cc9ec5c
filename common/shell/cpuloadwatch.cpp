#include "common/shell/cpuloadwatch.h"

#include "platform/log/tracelog.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPercent = 100;

// Load of one processor between two samples, 0 to 100. A processor whose
// time did not advance (offline: its record was kept) counts as idle, and so
// does one without an earlier record (first seen now); counters that went
// backwards are held to the range.
int busyPercent(const cpuSampleRecord &now, const cpuSampleRecord &prev)
{
    if (prev.idleTime == 0 && prev.kernelTime == 0 && prev.userTime == 0)
        return 0;
    const __int128 total = (__int128(now.kernelTime) + now.userTime) - (__int128(prev.kernelTime) + prev.userTime);
    if (total <= 0)
        return 0;
    const __int128 idle = __int128(now.idleTime) - prev.idleTime;
    const __int128 busy = kPercent - (idle * kPercent) / total;
    return int(std::clamp<__int128>(busy, 0, kPercent));
}

} // namespace

QString CpuLoadWatch::defaultStatPath()
{
    const QString hook = qEnvironmentVariable(kTestVariable);
    return hook.isEmpty() ? QString::fromLatin1(ProcessorTimes::kDefaultPath) : hook;
}

CpuLoadWatch::CpuLoadWatch(const QString &statPath, int processorCount, QObject *parent)
    : QObject(parent)
    , m_times(std::make_unique<ProcessorTimes>(statPath, processorCount))
{
    m_count = m_times->processorCount();
    if (m_count > 0) {
        ProcessorTimes *times = m_times.get();
        m_query = [times](cpuSampleRecord *records, int64_t length) { return times->query(records, length); };
        m_now.resize(size_t(m_count));
        m_prev.resize(size_t(m_count));
    }
    KY_LOG << "processors" << m_count << statPath;
}

CpuLoadWatch::CpuLoadWatch(int processorCount, Query query, QObject *parent)
    : QObject(parent)
    , m_count(processorCount > 0 ? processorCount : 0)
    , m_query(std::move(query))
{
    m_now.resize(size_t(m_count));
    m_prev.resize(size_t(m_count));
}

CpuLoadWatch::~CpuLoadWatch() = default;

int CpuLoadWatch::lowerLevel(int level)
{
    if (level <= 0)
        return kLowestLevel;
    return std::min(level + 1, kLowestLevel);
}

int CpuLoadWatch::checkCpuUsage(int currentLevel)
{
    if (!isReady())
        return -1;
    const int64_t bytes = int64_t(m_count) * ProcessorTimes::kRecordBytes;
    // Records missing from the answer (offline processors) keep their
    // previous values; only a length that is no multiple of a record, or a
    // failed read, is not a reading.
    const int64_t length = m_query(m_now.data(), bytes);
    if (length < 0 || length % ProcessorTimes::kRecordBytes != 0) {
        KY_LOG << "unexpected SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION size";
        // Whatever the query left in the records is dropped: a processor the
        // next reading leaves out keeps its last good record.
        std::memcpy(m_now.data(), m_prev.data(), size_t(bytes));
        return -1;
    }
    if (!m_havePrevious) {
        std::memcpy(m_prev.data(), m_now.data(), size_t(bytes));
        m_havePrevious = true;
        return -1;
    }
    int sum = 0;
    for (int i = 0; i < m_count; ++i)
        sum += busyPercent(m_now[size_t(i)], m_prev[size_t(i)]);
    const int average = sum / m_count;
    std::memcpy(m_prev.data(), m_now.data(), size_t(bytes));

    if (average >= kThresholdPercent && !m_levelLowered) {
        const int newLevel = lowerLevel(currentLevel);
        KY_LOG << "cpu" << average << "% level" << currentLevel << "->" << newLevel;
        emit sigCpuOverload(newLevel, average);
        m_levelLowered = true;
    }
    return average;
}
