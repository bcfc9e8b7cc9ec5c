/*
 * Checks a recording calendar reply and copies out its cells. The head's time unit decides whether
 * the day or the year layout applies, and the size is proven before the copy. The day layout takes
 * its channel count from the caller, the year layout from the head.
 */
#include "common/playback/zarimcalendarreply.h"

#include "common/unit/zarimprotocol.h"
#include "common/wire/wirebytes.h"

ZarimCalendarReply::Kind ZarimCalendarReply::invalid(const char *why)
{
    m_error = why;
    m_cells.clear();
    m_payload.clear();
    return m_kind = Kind::Invalid;
}

ZarimCalendarReply::Kind ZarimCalendarReply::parse(const char *payload, size_t length, uint32_t dayChannels)
{
    *this = ZarimCalendarReply();
    // The year channel count fills head bytes 28 to 31, so 32 bytes cover the field reads below
    // and the subtraction further down cannot wrap.
    if (!payload || length < kHeadSize)
        return invalid("shorter than the calendar head");
    const auto *p = reinterpret_cast<const uint8_t *>(payload);
    m_timeUnit = wire::readU32BE(p + kTimeUnit);
    m_status = wire::readU32BE(p + kStatus);
    if (m_status != 0)
        return m_kind = Kind::Ignored;

    const uint64_t available = length - kHeadSize;
    if (m_timeUnit == ZARIM_CALENDAR_TIMEUNIT_MINUTE) {
        if (dayChannels < 1 || dayChannels > kMaxChannels)
            return invalid("the unit's channel count does not fit a day calendar");
        // 16 channels need 1440 * 16 = 23040 bytes after the head. Surplus bytes are accepted but
        // not copied.
        const uint64_t needed = uint64_t(ZARIM_DAY_CELLS) * dayChannels;
        if (available < needed)
            return invalid("day cells run past the payload");
        m_dst = p[kDayDst] != 0;
        m_channels = int(dayChannels);
        m_cells = QByteArray(payload + kHeadSize, int(needed));
        return m_kind = Kind::Day;
    }
    if (m_timeUnit == ZARIM_CALENDAR_TIMEUNIT_HOUR) {
        const uint32_t channels = wire::readU32BE(p + kYearChannels);
        if (channels > kMaxChannels)
            return invalid("year channel count over 128");
        const uint64_t needed = uint64_t(ZARIM_YEAR_CELLS) * channels;
        if (available < needed)
            return invalid("year cells run past the payload");
        m_yearStart = wire::readU32BE(p + kYearStart);
        m_channels = int(channels);
        // The head stays in front, so the first cell lies at offset 32.
        m_payload = QByteArray(payload, int(kHeadSize + needed));
        return m_kind = Kind::Year;
    }
    return m_kind = Kind::Ignored;
}
