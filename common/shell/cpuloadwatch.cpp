#include "common/shell/cpuloadwatch.h"

#include "common/log/tracelog.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPercent = 100;

// Load of one processor between two samples, 0 to 100. A processor whose
// time did not advance counts as idle; counters that went backwards (a
// processor brought back online) are held to the range.
int busyPercent(const cpuSampleRecord &now, const cpuSampleRecord &prev)
{
    const __int128 total = (__int128(now.kernelTime) + now.userTime) - (__int128(prev.kernelTime) + prev.userTime);
    if (total <= 0)
        return 0;
    const __int128 idle = __int128(now.idleTime) - prev.idleTime;
    const __int128 busy = kPercent - (idle * kPercent) / total;
    return int(std::clamp<__int128>(busy, 0, kPercent));
}

} // namespace

CpuLoadWatch::CpuLoadWatch(const QString &statPath, QObject *parent)
    : QObject(parent)
{
    const ProcessorTimes times(statPath);
    m_count = times.processorCount();
    if (m_count > 0) {
        m_query = [times](cpuSampleRecord *records, int64_t length) { return times.query(records, length); };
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
    const int64_t expected = int64_t(m_count) * ProcessorTimes::kRecordBytes;
    const int64_t length = m_query(m_now.data(), expected);
    // A short answer would leave stale records that read as idle processors.
    if (length != expected) {
        KY_LOG << "unexpected SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION size";
        return -1;
    }
    if (!m_havePrevious) {
        std::memcpy(m_prev.data(), m_now.data(), size_t(expected));
        m_havePrevious = true;
        return -1;
    }
    int sum = 0;
    for (int i = 0; i < m_count; ++i)
        sum += busyPercent(m_now[size_t(i)], m_prev[size_t(i)]);
    const int average = sum / m_count;
    std::memcpy(m_prev.data(), m_now.data(), size_t(expected));

    if (average >= kThresholdPercent && !m_levelLowered) {
        const int newLevel = lowerLevel(currentLevel);
        KY_LOG << "cpu" << average << "% level" << currentLevel << "->" << newLevel;
        emit sigCpuOverload(newLevel, average);
        m_levelLowered = true;
    }
    return average;
}
