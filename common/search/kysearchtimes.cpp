/*
 * Carries a unit's wall-clock fields in date-times labelled UTC, so converting to seconds and back
 * shifts nothing, and answers the daylight-saving and recorded-span questions on those values.
 */
#include "common/search/kysearchtimes.h"

#include "common/playback/kydstend.h"
#include "common/sites/siteinfo.h"

#include <limits>

namespace {

constexpr uint32_t kSpanStartCut = 5;
constexpr uint32_t kSpanEndCut = 60;

int minuteSeconds(const QTime &t) { return t.hour() * 3600 + t.minute() * 60; }

} // namespace

QDateTime unitDateTime(uint32_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

uint32_t unitSeconds(const QDateTime &t)
{
    return uint32_t(QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch());
}

QDateTime unitDateTime(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime unitNow()
{
    // Read once, so that date and time cannot fall on two sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    return unitDateTime(now.date(), now.time());
}

QDateTime recordedBound(uint32_t seconds)
{
    return seconds ? unitDateTime(seconds) : unitNow();
}

bool isDstEndDay(const siteInfo &site, const QDate &date)
{
    return site.dstBias != 0 && date.month() == site.dstEndMonth && date.day() == site.dstEndDay;
}

bool isDstEndHour(const siteInfo &site, const QDateTime &t)
{
    return kyInDstEndHour(site, t.date().month(), t.date().day(), minuteSeconds(t.time()));
}

int dstPlaybackOffset(const siteInfo &site, const QDateTime &t)
{
    if (!isDstEndHour(site, t))
        return -1;
    // With an end time of 7200 and a bias of 3600, 02:00 and 03:00 give 0, while 02:30 gives -1.
    const qint64 s = minuteSeconds(t.time());
    // In 64 bits: the record's end time and shift may each be near the int limits.
    return s == site.dstEndTime || s == qint64(site.dstEndTime) + site.dstBias ? 0 : -1;
}

bool narrowRecordedSpan(uint32_t recStart, uint32_t recEnd, uint32_t *start, uint32_t *end)
{
    if (recStart == 0 || recEnd == 0 || recStart > recEnd)
        return false;
    // Records from 100 to 130 give 105 and 70, the inverted case. An end of 60 or less becomes 1,
    // since recordedBound() reads 0 as the present time.
    constexpr uint32_t top = std::numeric_limits<uint32_t>::max();
    *start = recStart > top - kSpanStartCut ? top : recStart + kSpanStartCut;
    *end = recEnd > kSpanEndCut ? recEnd - kSpanEndCut : 1;
    return true;
}
