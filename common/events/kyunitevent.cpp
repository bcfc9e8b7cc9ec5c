/*
 * Applies one event bit to a site's record and reports what the window should show or do.
 * applyBit() fetches the row texts first, then handles a clock report, which ends there, then the
 * channel's flag, and last the tile and alarm choices. Nothing is kept between calls; lasting
 * state lives in the siteInfo passed in.
 */
#include "common/events/kyunitevent.h"

#include "common/events/kyeventword.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimevents.h"

#include <QDateTime>

#include <limits>

namespace {

constexpr int kDroppedYear = 1970;

int clampToInt(qint64 value)
{
    // The difference of an unsigned 32-bit time and the PC's clock can exceed an int: 4294967295 -
    // 1700000000 = 2594967295 becomes 2147483647.
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

// The per-channel flag a camera bit writes, or null for other bits.
uint8_t *cameraFlag(siteInfo &site, uint32_t bit, int channel)
{
    // The channel is used as an index unchecked, so the caller must test it first. The on and off
    // bits of a pair share one flag.
    switch (bit) {
    case ZARIM_EVENT_MOTION_ON:
    case ZARIM_EVENT_MOTION_OFF:
        return &site.motionOn[channel];
    case ZARIM_EVENT_ALARM_ON:
    case ZARIM_EVENT_ALARM_OFF:
        return &site.sensorOn[channel];
    case ZARIM_EVENT_VIDEO_LOSS:
    case ZARIM_EVENT_VIDEO_RECOVERED:
        return &site.noVideo[channel];
    case ZARIM_EVENT_PANIC_ON:
    case ZARIM_EVENT_PANIC_OFF:
        return &site.panicOn[channel];
    default:
        return nullptr;
    }
}

bool setsFlag(uint32_t bit)
{
    return bit == ZARIM_EVENT_MOTION_ON || bit == ZARIM_EVENT_ALARM_ON || bit == ZARIM_EVENT_VIDEO_LOSS ||
           bit == ZARIM_EVENT_PANIC_ON;
}

} // namespace

bool KYUnitEvent::isChannelIndex(int channel)
{
    return channel >= 0 && channel < KY_MAX_CHANNELS;
}

bool KYUnitEvent::isDroppedTime(uint time)
{
    // The first time kept is 31536000, the start of 1971 in UTC.
    return QDateTime::fromSecsSinceEpoch(qint64(time), Qt::UTC).date().year() == kDroppedYear;
}

QString KYUnitEvent::dateText(uint time, unsigned char dst, const QString &format)
{
    QString text = QDateTime::fromSecsSinceEpoch(qint64(time), Qt::UTC).toString(format);
    if (dst)
        text += QLatin1String(" DST");
    return text;
}

KYEventBitResult KYUnitEvent::applyBit(siteInfo &site, uint32_t bit, int channel, uint time, unsigned char dst,
                                       const QByteArray &login, const KYEventAlarmOptions &options, qint64 nowUtc)
{
    KYEventBitResult result;
    result.eventText = KYEventWord::eventViewText(bit, channel);
    result.systemText = KYEventWord::systemViewText(bit, channel, login);

    // A clock report concerns the whole unit, so it returns before the channel is looked at. A
    // unit time of 1000 at nowUtc 940 stores an offset of 60.
    if (bit == ZARIM_EVENT_TIME_REPORT) {
        site.timeOffset = clampToInt(qint64(time) - nowUtc);
        site.dst = dst;
        site.clockReported = 1;
        return result;
    }
    // Nothing past the record's 64 channels: the row alone.
    const bool valid = isChannelIndex(channel);
    if (uint8_t *flag = valid ? cameraFlag(site, bit, channel) : nullptr) {
        *flag = setsFlag(bit) ? 1 : 0;
        // Set even when the flag already had this value.
        result.cameraChanged = true;
    }
    if (!valid)
        return result;
    switch (bit) {
    case ZARIM_EVENT_RECORD_OFF:
    case ZARIM_EVENT_VIDEO_LOSS:
        result.tileEvent = true;
        break;
    case ZARIM_EVENT_MOTION_ON:
    case ZARIM_EVENT_MOTION_OFF:
        // The off bit is handed on too; alarmStart below tells the two apart.
        if (options.motion)
            result.alarmKind = bit;
        break;
    case ZARIM_EVENT_ALARM_ON:
    case ZARIM_EVENT_ALARM_OFF:
        if (options.sensor)
            result.alarmKind = bit;
        break;
    case ZARIM_EVENT_TEXT_IN:
        if (options.text)
            result.alarmKind = bit;
        break;
    default:
        break;
    }
    // Derived from alarmKind, not from the bit, so a kind switched off in the options never starts
    // an alarm.
    result.alarmStart = result.alarmKind == ZARIM_EVENT_MOTION_ON || result.alarmKind == ZARIM_EVENT_ALARM_ON ||
                        result.alarmKind == ZARIM_EVENT_TEXT_IN;
    return result;
}
