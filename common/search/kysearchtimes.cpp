#include "common/search/kysearchtimes.h"

#include "common/sites/siteinfo.h"

namespace {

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

bool isDstEndDay(const siteInfo &site, const QDate &date)
{
    return site.dstBias != 0 && date.month() == site.dstEndMonth && date.day() == site.dstEndDay;
}

bool isDstEndHour(const siteInfo &site, const QDateTime &t)
{
    if (!isDstEndDay(site, t.date()))
        return false;
    const int s = minuteSeconds(t.time());
    return site.dstEndTime <= s && s <= site.dstEndTime + site.dstBias;
}

int dstPlaybackOffset(const siteInfo &site, const QDateTime &t)
{
    if (!isDstEndHour(site, t))
        return -1;
    const int s = minuteSeconds(t.time());
    return s == site.dstEndTime || s == site.dstEndTime + site.dstBias ? 0 : -1;
}
