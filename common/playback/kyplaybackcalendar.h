#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The playback calendar's month grid: 6 week lines of 7 days, Sunday first.
constexpr int KY_CALENDAR_ROWS = 6;
constexpr int KY_CALENDAR_COLUMNS = 7;
constexpr int KY_CALENDAR_CELLS = KY_CALENDAR_ROWS * KY_CALENDAR_COLUMNS;
// Record-type bytes kept per cell: channels 1..32.
constexpr int KY_CALENDAR_CHANNELS = 32;

// Marks of a day in the month grid, from its record-type bytes.
enum { KY_DAY_MARK_NONE = 0, KY_DAY_MARK_RECORDED = 1, KY_DAY_MARK_GREEN = 2, KY_DAY_MARK_RED = 3 };

// One cached year of the unit's recording calendar: per month, day and hour
// one record-type byte for each of channels 1..32.
struct yearCalendar
{
    int year = 0;
    // Record-type bytes per cell as the reply gave them (its stride); at most
    // the first 32 of each cell are kept.
    int channelCount = 0;
    std::array<uint8_t, 12 * 31 * 24 * KY_CALENDAR_CHANNELS> cells{};

    // The bytes of month 1..12, day 1..31, hour 0..23 (kept() of them hold data).
    const uint8_t *cell(int month, int day, int hour) const;
    int kept() const { return channelCount < KY_CALENDAR_CHANNELS ? channelCount : KY_CALENDAR_CHANNELS; }

    bool monthHasData(int month) const;
    // The highest month with data, or -1.
    int lastMonth() const;
    // The months with data in calendar order.
    QList<int> monthsWithData() const;
    // The grid mark of a day of the record's year (KY_DAY_MARK_*).
    int dayMark(int month, int day) const;
};

// Where the days of a month stand in the grid.
class KYMonthLayout
{
public:
    // Cell index (row x 7 + column) of day 1 of the month; a month starting
    // on a Sunday starts in row 1, column 0 with the first row left empty.
    static int firstCell(int year, int month);
    // Cell of day n, or -1 outside the month.
    static int cellOfDay(int year, int month, int day);
};

// The cache of year calendars received during one playback.
class KYPlaybackCalendar
{
public:
    KYPlaybackCalendar();
    ~KYPlaybackCalendar();

    // Takes a year reply (the whole payload: time unit, status, start at 24,
    // channel count at 28, then the cells). A record of the same year is
    // replaced. Null (nothing stored) for another time unit or a payload
    // shorter than its cells.
    yearCalendar *store(const QByteArray &payload);
    yearCalendar *find(int year) const;
    void clear();
    // Forgets every year before `year`.
    void removeBefore(int year);
    int size() const { return int(m_years.size()); }

private:
    std::vector<std::unique_ptr<yearCalendar>> m_years;
};
