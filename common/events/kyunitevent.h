#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct siteInfo;

// Which alarm-worthy events raise alarms (the options "Motion", "Sensor" and
// "Text" of the alarm pop-ups).
struct KYEventAlarmOptions
{
    bool motion = false;
    bool sensor = false;
    bool text = false;
};

// What one bit of a unit's event word asks for, after its change to the
// site's record has been made.
struct KYEventBitResult
{
    QString eventText;         // the event-view row's text; empty: no row
    QString systemText;        // the system-view row's text; empty: no row
    bool cameraChanged = false; // a camera's state changed: tree icons, status row, map items follow
    bool tileEvent = false;    // the live tiles of this camera take the bit (recording off, video loss)
    uint32_t alarmKind = 0;    // the alarm kind handed to the pop-ups; 0: none
    bool alarmStart = false;
};

// One unit event applied to a site's record, bit by bit, as the main window
// handles it. Pure logic over the record; the window carries out the rest.
class KYUnitEvent
{
public:
    // A per-channel bit names a channel the record holds only within 0..63.
    static bool isChannelIndex(int channel);
    // Events dated in 1970 (time 0 among them) are dropped whole.
    static bool isDroppedTime(uint time);
    // The time as the unit's wall clock (UTC offset 0), with " DST" when the
    // unit flagged daylight saving.
    static QString dateText(uint time, unsigned char dst, const QString &format);

    // Applies one bit: the record's state (per-channel flags, the clock
    // report's offset) and what the bit asks of the window. A per-channel
    // bit whose channel is outside 0..63 keeps its row and does nothing else.
    static KYEventBitResult applyBit(siteInfo &site, uint32_t bit, int channel, uint time, unsigned char dst,
                                     const QByteArray &login, const KYEventAlarmOptions &options,
                                     qint64 nowUtc);
};
