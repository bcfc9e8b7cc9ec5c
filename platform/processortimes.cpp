#include "platform/processortimes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const char ProcessorTimes::kDefaultPath[] = "/proc/stat";

namespace {

constexpr int64_t kUnitsPerSecond = 10000000; // 100 ns units
constexpr int64_t kFallbackTicksPerSecond = 100;
constexpr int kRequiredFields = 4;             // user nice system idle
// Room for one line: "cpu" and an index, then ten fields of up to 20 digits
// with their blanks; the summary "cpu" line comes first and takes the same.
constexpr size_t kLineBytes = 256;

enum Field { User, Nice, System, Idle, IoWait, Irq, SoftIrq, Steal, FieldCount };

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// An unsigned decimal at p, at most `limit`; moves p past it.
bool readNumber(const char *&p, const char *end, uint64_t limit, uint64_t &value)
{
    if (p == end || !isDigit(*p))
        return false;
    value = 0;
    for (; p != end && isDigit(*p); ++p) {
        const uint64_t digit = uint64_t(*p - '0');
        if (value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

// "cpu" followed by the processor's index and a blank; moves p past the index.
bool readProcessorIndex(const char *&p, const char *end, int count, int &index)
{
    static constexpr char kPrefix[] = "cpu";
    constexpr size_t kPrefixLength = sizeof kPrefix - 1;
    if (size_t(end - p) <= kPrefixLength || std::memcmp(p, kPrefix, kPrefixLength) != 0)
        return false;
    p += kPrefixLength;
    uint64_t n = 0;
    if (!readNumber(p, end, uint64_t(INT32_MAX), n) || p == end || !isBlank(*p))
        return false;
    if (n >= uint64_t(count))
        return false; // a processor beyond the configured ones has no record
    index = int(n);
    return true;
}

bool readTimes(const char *p, const char *end, int64_t unitsPerTick, cpuSampleRecord &record)
{
    // Beyond this the sum of the fields in 100 ns units would overflow.
    const uint64_t limit = uint64_t(INT64_MAX / unitsPerTick / FieldCount);
    int64_t fields[FieldCount] = {};
    int read = 0;
    while (read < FieldCount) {
        while (p != end && isBlank(*p))
            ++p;
        if (p == end)
            break;
        uint64_t ticks = 0;
        if (!readNumber(p, end, limit, ticks) || (p != end && !isBlank(*p)))
            return false;
        fields[read++] = int64_t(ticks);
    }
    if (read < kRequiredFields)
        return false;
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

ProcessorTimes::ProcessorTimes(const QString &statPath, int configuredCount)
    : m_path(statPath)
{
    long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0)
        ticks = kFallbackTicksPerSecond;
    m_unitsPerTick = kUnitsPerSecond / ticks;
    if (m_unitsPerTick <= 0)
        m_unitsPerTick = 1;

    const long count = configuredCount == kConfiguredProcessors ? ::sysconf(_SC_NPROCESSORS_CONF) : configuredCount;
    if (count <= 0)
        return;
    m_fd = ::open(QFile::encodeName(statPath).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    m_count = int(count);
    m_buffer.resize((size_t(m_count) + 1) * kLineBytes);
}

ProcessorTimes::~ProcessorTimes()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int ProcessorTimes::processorCount() const
{
    return m_count;
}

int64_t ProcessorTimes::query(cpuSampleRecord *records, int64_t length)
{
    if (m_fd < 0 || !records)
        return -1;
    ssize_t got;
    do {
        got = ::pread(m_fd, m_buffer.data(), m_buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return -1;

    const int64_t capacity = std::min<int64_t>(length / kRecordBytes, m_count);
    const char *p = m_buffer.data();
    const char *const end = p + got;
    // A read that filled the buffer may end inside a line: that line is left out.
    const bool lastLineWhole = size_t(got) < m_buffer.size();
    int64_t placed = 0;
    while (p != end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd && !lastLineWhole)
            break;
        const char *const lineStop = lineEnd ? lineEnd : end;
        const char *q = p;
        p = lineEnd ? lineEnd + 1 : end;
        int index = 0;
        if (readProcessorIndex(q, lineStop, int(capacity), index)
            && readTimes(q, lineStop, m_unitsPerTick, records[index]))
            ++placed;
    }
    return std::min(placed, capacity) * kRecordBytes;
}
