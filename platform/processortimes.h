#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// One processor's times, laid out as the CPU-load watch expects them: 48
// bytes, times in 100 ns units since the system started, the kernel time
// including the idle time.
struct cpuSampleRecord
{
    int64_t idleTime;
    int64_t kernelTime;
    int64_t userTime;
    uint8_t reserved[24];
};
static_assert(sizeof(cpuSampleRecord) == 48, "cpuSampleRecord is 48 bytes");

// Per-processor times from the kernel's /proc/stat, in place of the Windows
// processor query (basic information for the count, per-processor performance
// records for the times).
//
// The count is the number of processors the system is configured for
// (sysconf(_SC_NPROCESSORS_CONF)), not those online: a processor taken
// offline disappears from /proc/stat and comes back later under its own
// "cpuN" line, so records are placed by N.
//
// Each "cpuN" line gives, in clock ticks: user nice system idle iowait irq
// softirq steal guest guest_nice (kernels before 2.6.11 stop earlier; missing
// fields count 0). They map so that busy = 1 - idle / (kernel + user):
//   idle   = idle + iowait                    (the processor ran nothing)
//   user   = user + nice                      (guest and guest_nice are already
//                                              inside user and nice)
//   kernel = system + irq + softirq + steal + idle (kernel time includes idle;
//                                              steal is time the processor
//                                              was not ours, so it is busy)
// Ticks become 100 ns units through the kernel's clock tick rate.
//
// The watch reads this every 3 s for the life of the program, so a query
// allocates nothing: the file stays open, each query reads it again from
// offset 0 into a buffer sized once for the processor lines, and the lines
// are parsed where they lie.
class ProcessorTimes
{
public:
    static const char kDefaultPath[];   // "/proc/stat"
    static constexpr int kRecordBytes = int(sizeof(cpuSampleRecord));
    static constexpr int kConfiguredProcessors = -1;

    // configuredCount: the processors to expect; kConfiguredProcessors asks
    // the system. The file is opened here and kept open.
    explicit ProcessorTimes(const QString &statPath = QString::fromLatin1(kDefaultPath),
                            int configuredCount = kConfiguredProcessors);
    ~ProcessorTimes();
    ProcessorTimes(const ProcessorTimes &) = delete;
    ProcessorTimes &operator=(const ProcessorTimes &) = delete;

    // The configured processor count; 0 when the file could not be opened.
    int processorCount() const;

    // Reads the file and places the record of each "cpuN" line at records[N]
    // for every N that lies within length bytes of whole records; records of
    // processors the file does not list (offline) are left as they are, and
    // so is the record of a line that cannot be read. Returns the bytes
    // placed (48 per record), or -1 when the file cannot be read.
    int64_t query(cpuSampleRecord *records, int64_t length);

    QString statPath() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    int m_count = 0;
    int64_t m_unitsPerTick = 1;
    std::vector<char> m_buffer; // the lines of one read; sized once
};
