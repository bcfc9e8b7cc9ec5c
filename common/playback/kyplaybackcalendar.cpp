/*
 * Turns a unit's year replies into cached records and answers the month grid's questions about
 * them. store() checks a reply's size against the reply's own stride, cuts each cell to 32 bytes
 * and keeps one record per year; the month and day queries then scan those cells hour by hour.
 * Pointers from store() and find() belong to the cache and die when the same year is stored again
 * or the year is removed. KYMonthLayout works from the date alone and needs no record.
 */
#include "common/playback/kyplaybackcalendar.h"

#include "common/playback/zarimcalendarreply.h"
#include "common/unit/zarimprotocol.h"
#include "common/wire/wirebytes.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace {

constexpr int kMonths = 12;
constexpr int kDays = 31;
constexpr int kHours = 24;

int cellIndex(int month, int day, int hour)
{
    return ZarimCalendarReply::yearCellIndex(month, day, hour);
}

// Checks the array's bounds, not the calendar: every month has 31 day slots, so 31 February
// passes.
bool validCell(int month, int day, int hour)
{
    return month >= 1 && month <= kMonths && day >= 1 && day <= kDays && hour >= 0 && hour < kHours;
}

} // namespace

const uint8_t *yearCalendar::cell(int month, int day, int hour) const
{
    if (!validCell(month, day, hour))
        return nullptr;
    // Cells stand 32 bytes apart whatever the reply's stride was; bytes from kept() on stay 0.
    return cells.data() + size_t(cellIndex(month, day, hour)) * KY_CALENDAR_CHANNELS;
}

bool yearCalendar::monthHasData(int month) const
{
    const int n = kept();
    for (int day = 1; day <= kDays; ++day)
        for (int hour = 0; hour < kHours; ++hour) {
            const uint8_t *c = cell(month, day, hour);
            // A month outside 1..12 gives a null cell for every hour and so counts as having no
            // data.
            if (c && std::any_of(c, c + n, [](uint8_t b) { return b != 0; }))
                return true;
        }
    return false;
}

int yearCalendar::lastMonth() const
{
    for (int month = kMonths; month >= 1; --month)
        if (monthHasData(month))
            return month;
    return -1;
}

QList<int> yearCalendar::monthsWithData() const
{
    QList<int> months;
    for (int month = 1; month <= kMonths; ++month)
        if (monthHasData(month))
            months.append(month);
    return months;
}

// The strongest mark of the day wins. Red ends the scan at once, green replaces recorded, and a
// later plain byte never lowers green: recorded, green, recorded gives green.
int yearCalendar::dayMark(int month, int day) const
{
    const int n = kept();
    int mark = KY_DAY_MARK_NONE;
    for (int hour = 0; hour < kHours; ++hour) {
        const uint8_t *c = cell(month, day, hour);
        if (!c)
            return KY_DAY_MARK_NONE;
        for (int i = 0; i < n; ++i) {
            const uint8_t b = c[i];
            if (b & ZARIM_RECORD_RED_MASK)
                return KY_DAY_MARK_RED;
            if (b & ZARIM_RECORD_GREEN)
                mark = KY_DAY_MARK_GREEN;
            else if (b && mark == KY_DAY_MARK_NONE)
                mark = KY_DAY_MARK_RECORDED;
        }
    }
    return mark;
}

int KYMonthLayout::firstCell(int year, int month)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return -1;
    const int weekday = first.dayOfWeek(); // Monday 1 .. Sunday 7
    // The result is both offset and weekday: a month starting on Wednesday begins in cell 3, one
    // starting on Sunday in cell 7, not 0.
    return weekday == 7 ? KY_CALENDAR_COLUMNS : weekday;
}

int KYMonthLayout::cellOfDay(int year, int month, int day)
{
    const QDate first(year, month, 1);
    if (!first.isValid() || day < 1 || day > first.daysInMonth())
        return -1;
    // The furthest case, 31 days starting on a Sunday, ends at 7 + 31 - 1 = 37, within the 42
    // cells.
    const int cell = firstCell(year, month) + day - 1;
    return cell < KY_CALENDAR_CELLS ? cell : -1;
}

KYPlaybackCalendar::KYPlaybackCalendar() = default;
KYPlaybackCalendar::~KYPlaybackCalendar() = default;

yearCalendar *KYPlaybackCalendar::store(const QByteArray &payload)
{
    // The head must be complete before its fields can be read.
    if (payload.size() < int(ZarimCalendarReply::kHeadSize))
        return nullptr;
    const auto *p = reinterpret_cast<const uint8_t *>(payload.constData());
    if (wire::readU32BE(p + ZarimCalendarReply::kTimeUnit) != ZARIM_CALENDAR_TIMEUNIT_HOUR)
        return nullptr;
    const uint32_t stride = wire::readU32BE(p + ZarimCalendarReply::kYearChannels);
    // Every cell must lie in the payload: the stride is the reply's own (64
    // for a 64-camera unit), of which channels 1..32 are kept.
    const uint64_t needed = ZarimCalendarReply::kHeadSize + uint64_t(ZARIM_YEAR_CELLS) * stride;
    // The size is computed in 64 bits, so a huge stride cannot wrap round to a small one. A stride
    // of 0 passes and stores a year without data.
    if (stride > ZarimCalendarReply::kMaxChannels || uint64_t(payload.size()) < needed)
        return nullptr;

    auto record = std::make_unique<yearCalendar>();
    const uint32_t start = wire::readU32BE(p + ZarimCalendarReply::kYearStart);
    // Read in UTC, so the local time zone cannot shift a start at New Year's midnight into the
    // year before.
    record->year = QDateTime::fromSecsSinceEpoch(qint64(start), QTimeZone::utc()).date().year();
    record->channelCount = int(stride);
    const int kept = record->kept();
    const uint8_t *data = p + ZarimCalendarReply::kHeadSize;
    // Source cells are a stride apart, stored ones 32: with stride 64, cell 2 is read at byte 128
    // of the data and written at 64.
    for (int i = 0; i < ZARIM_YEAR_CELLS; ++i)
        std::copy_n(data + size_t(i) * stride, kept, record->cells.data() + size_t(i) * KY_CALENDAR_CHANNELS);

    // Taken before the moves below, which leave the unique_ptr empty.
    yearCalendar *stored = record.get();
    for (auto &existing : m_years) {
        if (existing->year == stored->year) {
            existing = std::move(record);
            return stored;
        }
    }
    m_years.push_back(std::move(record));
    return stored;
}

yearCalendar *KYPlaybackCalendar::find(int year) const
{
    for (const auto &record : m_years)
        if (record->year == year)
            return record.get();
    return nullptr;
}

void KYPlaybackCalendar::clear()
{
    m_years.clear();
}

void KYPlaybackCalendar::removeBefore(int year)
{
    m_years.erase(std::remove_if(m_years.begin(), m_years.end(),
                                 [year](const std::unique_ptr<yearCalendar> &r) { return r->year < year; }),
                  m_years.end());
}
