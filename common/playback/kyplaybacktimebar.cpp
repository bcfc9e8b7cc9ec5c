/*
 * Works out which hours and channel rows the playback time line shows, the texts around it and the
 * seek targets near the ends of a recording. The zoom steps change the scale and then realign the
 * window through followHour(), so its start stays a multiple of the scale. reset() sets the whole
 * day and the first channel page.
 */
#include "common/playback/kyplaybacktimebar.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr int kFirstInsideSeconds = 60;
constexpr int kFirstInsideReverseSeconds = 300;
constexpr int kLastInsideSeconds = 60;
// A span end in this year on the PC's clock means "not known".
constexpr int kUnknownYear = 1970;
constexpr int kLastChannelRow = 32;

// "HH:MM" with a leading zero below 10.
QString clock(int hour, int minute)
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

bool unknownYear(int64_t time)
{
    return QDateTime::fromSecsSinceEpoch(qint64(time)).date().year() == kUnknownYear;
}

} // namespace

void KYPlaybackTimeBar::reset(int cameras)
{
    channelCount = cameras > 0 ? cameras : kPageRows;
    windowStart = 0;
    scaleHours = 24;
    chStart = 0;
    chEnd = std::min(channelCount, kPageRows);
}

void KYPlaybackTimeBar::followHour(int hour)
{
    // Integer division drops the hours past the last boundary: at scale 6, hour 17 gives 6 * 2 =
    // 12, a window of hours 12 to 17.
    windowStart = scaleHours * (hour / scaleHours);
}

bool KYPlaybackTimeBar::zoomIn(int hour)
{
    switch (scaleHours) {
    case 24: scaleHours = 12; break;
    case 12: scaleHours = 6; break;
    case 6: scaleHours = 1; break;
    default: return false;
    }
    followHour(hour);
    return true;
}

bool KYPlaybackTimeBar::zoomOut(int hour)
{
    switch (scaleHours) {
    case 12: scaleHours = 24; break;
    case 6: scaleHours = 12; break;
    case 1: scaleHours = 6; break;
    default: return false;
    }
    followHour(hour);
    return true;
}

void KYPlaybackTimeBar::togglePage()
{
    if (channelCount <= kPageRows)
        return; // one page only
    if (chStart != 0) {
        chStart = 0;
        chEnd = std::min(channelCount, kPageRows);
    } else {
        // The second page begins where the first ended. With 20 channels the rows go from 0..15 to
        // 16..19.
        chStart = chEnd;
        // The second page ends at channel 32: the time line keeps 32 rows.
        chEnd = std::min(channelCount, kLastChannelRow);
    }
}

QStringList KYPlaybackTimeBar::tickLabels() const
{
    // The last label is the final minute of the window, so the whole day ends in 23:59 and not in
    // 24:00.
    const int s = windowStart;
    switch (scaleHours) {
    case 24:
        return {clock(s, 0), clock(s + 6, 0), clock(s + 12, 0), clock(s + 18, 0), clock(s + 23, 59)};
    case 12:
        return {clock(s, 0), clock(s + 3, 0), clock(s + 6, 0), clock(s + 9, 0), clock(s + 11, 59)};
    case 6:
        return {clock(s, 0), clock(s + 1, 30), clock(s + 3, 0), clock(s + 4, 30), clock(s + 5, 59)};
    default:
        return {clock(s, 0), clock(s, 15), clock(s, 30), clock(s, 45), clock(s, 59)};
    }
}

QString KYPlaybackTimeBar::rangeSuffix() const
{
    if (scaleHours == 24)
        return QStringLiteral("  00:00 ~ 23:59");
    return QStringLiteral("  %1 ~ %2").arg(clock(windowStart, 0), clock(windowEnd() - 1, 59));
}

int64_t KYPlaybackTimeBar::dayStart(int64_t time)
{
    // The remainder of a negative time is negative in C++, so a day is added to round down: -1
    // gives a rest of 86399 and a day start of -86400.
    const int64_t rest = time % kSecondsPerDay;
    return time - (rest < 0 ? rest + kSecondsPerDay : rest);
}

int KYPlaybackTimeBar::hourOf(int64_t time)
{
    return int((time - dayStart(time)) / kSecondsPerHour);
}

int64_t KYPlaybackTimeBar::firstTarget(int64_t recStart, int direction)
{
    if (unknownYear(recStart))
        return 1;
    // Reverse play runs towards the start, so its target leaves 300 seconds of recording to play
    // back instead of 60.
    return recStart + (direction < 0 ? kFirstInsideReverseSeconds : kFirstInsideSeconds);
}

int64_t KYPlaybackTimeBar::lastTarget(int64_t recEnd, int64_t nowUnitTime)
{
    if (unknownYear(recEnd))
        return nowUnitTime;
    return recEnd - kLastInsideSeconds;
}
