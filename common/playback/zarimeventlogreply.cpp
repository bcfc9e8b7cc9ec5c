/*
 * Decodes event log replies in two steps. parse() reads the head and keeps the records as raw
 * bytes, and read() later decodes one record by index, checking it against the block.
 */
#include "common/playback/zarimeventlogreply.h"

#include "common/wire/wirebytes.h"

bool zarimEventLogEntry::read(const QByteArray &entries, int index, zarimEventLogEntry *out)
{
    if (!out || index < 0 || uint64_t(index + 1) * kSize > uint64_t(entries.size()))
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(entries.constData()) + size_t(index) * kSize;
    out->time = wire::readU32BE(p);
    out->channel = wire::readU32BE(p + 4);
    out->code = wire::readU32BE(p + 8);
    out->dst = p[12] != 0;
    return true;
}

bool ZarimEventLogReply::parse(const char *payload, size_t length)
{
    *this = ZarimEventLogReply();
    if (!payload || length < kHeadSize)
        return false;
    wire::Reader reader(payload, length);
    m_state = reader.u32be();
    m_announced = reader.u32be();
    m_searchId = reader.u32be();
    reader.skip(4);
    const uint64_t whole = (length - kHeadSize) / zarimEventLogEntry::kSize;
    // A payload of 133 bytes holds (133 - 16) / 16 = 7 whole entries, so an announced 10 becomes 7
    // and the 5 spare bytes are ignored.
    m_count = int(qMin<uint64_t>(m_announced, whole));
    m_entries = reader.bytes(size_t(m_count) * zarimEventLogEntry::kSize);
    return true;
}
