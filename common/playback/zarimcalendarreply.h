#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Sizes of the recording calendars: one record-type byte per channel and cell.
constexpr int ZARIM_DAY_CELLS = 1440;            // minutes of a day
constexpr int ZARIM_YEAR_MONTHS = 12;
constexpr int ZARIM_YEAR_DAYS = 31;
constexpr int ZARIM_YEAR_HOURS = 24;
constexpr int ZARIM_YEAR_CELLS = ZARIM_YEAR_MONTHS * ZARIM_YEAR_DAYS * ZARIM_YEAR_HOURS; // 8928

// Record-type byte bits.
constexpr uint8_t ZARIM_RECORD_GREEN = 0x04;
constexpr uint8_t ZARIM_RECORD_RED_MASK = 0x08 | 0x10;

// Reads the payload of ZARIM_RES_RECORD_INFO (the day or the year calendar).
// Every cell is checked against the payload: a reply whose cells do not all
// fit is refused, never copied in part.
class ZarimCalendarReply
{
public:
    static constexpr size_t kHeadSize = 32;
    static constexpr size_t kTimeUnit = 0;
    static constexpr size_t kStatus = 4;
    static constexpr size_t kDayDst = 9;
    static constexpr size_t kYearStart = 24;
    static constexpr size_t kYearChannels = 28;
    // Channel counts beyond the protocol's per-channel tables are refused.
    static constexpr uint32_t kMaxChannels = 128;

    enum class Kind {
        Day,     // cells() holds 1440 x channelCount() bytes
        Year,    // payload() holds the head and 8928 x channelCount() bytes
        Ignored, // a status other than 0 or another time unit: dropped quietly
        Invalid  // too short, or a count that runs past the payload: see error()
    };

    // dayChannels: record-type bytes per minute of a day reply (the unit's
    // channel count from its channel information, 1..128).
    Kind parse(const char *payload, size_t length, uint32_t dayChannels);

    Kind kind() const { return m_kind; }
    bool dst() const { return m_dst; }
    uint32_t timeUnit() const { return m_timeUnit; }
    uint32_t status() const { return m_status; }
    uint32_t yearStart() const { return m_yearStart; }
    int channelCount() const { return m_channels; }
    const QByteArray &cells() const { return m_cells; }
    const QByteArray &payload() const { return m_payload; }
    const char *error() const { return m_error; }

    // Cell index of a year calendar for month 1..12, day 1..31, hour 0..23.
    static int yearCellIndex(int month, int day, int hour)
    {
        return (month - 1) * ZARIM_YEAR_DAYS * ZARIM_YEAR_HOURS + (day - 1) * ZARIM_YEAR_HOURS + hour;
    }

private:
    Kind invalid(const char *why);

    Kind m_kind = Kind::Invalid;
    bool m_dst = false;
    uint32_t m_timeUnit = 0;
    uint32_t m_status = 0;
    uint32_t m_yearStart = 0;
    int m_channels = 0;
    QByteArray m_cells;
    QByteArray m_payload;
    const char *m_error = "";
};
