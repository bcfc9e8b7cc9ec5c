#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// One entry of the unit's recorded event log, read from its 16-byte record.
struct zarimEventLogEntry
{
    static constexpr size_t kSize = 16;

    uint32_t time = 0;    // unit wall clock counted like a time_t
    uint32_t channel = 0; // 0-based
    uint32_t code = 0;    // one ZARIM_EVTLOG_* bit
    bool dst = false;

    // Entry `index` of a block of entries as the control thread hands it over
    // (still big-endian); false when the block does not hold that entry.
    static bool read(const QByteArray &entries, int index, zarimEventLogEntry *out);
};

// Reads the payload of ZARIM_RES_EVENT_LOG: a 16-byte head (state, count,
// search id) and count 16-byte entries. A count that runs past the payload is
// cut to the whole entries received.
class ZarimEventLogReply
{
public:
    static constexpr size_t kHeadSize = 16;

    // False when the payload is shorter than the head.
    bool parse(const char *payload, size_t length);

    uint32_t state() const { return m_state; }       // 0: the last reply of the search
    uint32_t searchId() const { return m_searchId; }
    int count() const { return m_count; }
    uint32_t announcedCount() const { return m_announced; }
    bool countCut() const { return uint32_t(m_count) != m_announced; }
    // count x 16 bytes, big-endian as received.
    const QByteArray &entries() const { return m_entries; }

private:
    uint32_t m_state = 0;
    uint32_t m_searchId = 0;
    uint32_t m_announced = 0;
    int m_count = 0;
    QByteArray m_entries;
};
