#pragma once

#include <QString>

#include <cstdint>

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
class ProcessorTimes
{
public:
    static const char kDefaultPath[];   // "/proc/stat"
    static constexpr int kRecordBytes = int(sizeof(cpuSampleRecord));

    explicit ProcessorTimes(const QString &statPath = QString::fromLatin1(kDefaultPath));

    // The number of "cpuN" lines (processors online); 0 when the file cannot
    // be read.
    int processorCount() const;

    // Fills records with the processors in file order, at most length bytes'
    // worth of whole records, and returns the bytes filled; it stops at a
    // line it cannot read, so a short or damaged file gives a short length.
    // Returns 0 when the file cannot be read.
    int64_t query(cpuSampleRecord *records, int64_t length) const;

    QString statPath() const { return m_path; }

private:
    QString m_path;
    int64_t m_unitsPerTick;
};
