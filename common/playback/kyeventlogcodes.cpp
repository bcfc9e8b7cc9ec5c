/*
 * Maps event codes to texts through one table and filter categories to bit masks through another.
 * text() finds the source text with sourceText(), translates it and only then fills in the number,
 * so a translation may place it anywhere. Unknown input is accepted: a code outside the table
 * gives null or an empty string, and an index outside the categories gives the mask with every bit
 * set.
 */
#include "common/playback/kyeventlogcodes.h"

#include "common/events/kyeventword.h"

#include <QCoreApplication>

namespace {

// The text is a string literal, so the pointers that sourceText() hands out stay valid for the
// whole run.
struct CodeEntry
{
    uint32_t code;
    const char *text;
};

// QT_TRANSLATE_NOOP only marks the literals for extraction. Its context must equal the one text()
// passes to translate(), or no translation is found and the English text is shown.
const CodeEntry kCodes[] = {
    {ZARIM_EVTLOG_MOTION_ON, QT_TRANSLATE_NOOP("MainWindow", "Motion %1 On")},
    {ZARIM_EVTLOG_MOTION_OFF, QT_TRANSLATE_NOOP("MainWindow", "Motion %1 Off")},
    {ZARIM_EVTLOG_ALARM_ON, QT_TRANSLATE_NOOP("MainWindow", "Alarm %1 On")},
    {ZARIM_EVTLOG_ALARM_OFF, QT_TRANSLATE_NOOP("MainWindow", "Alarm %1 Off")},
    {ZARIM_EVTLOG_TEXT_IN, QT_TRANSLATE_NOOP("MainWindow", "Text-In %1")},
    {ZARIM_EVTLOG_EMERGENCY, QT_TRANSLATE_NOOP("MainWindow", "Emergency %1")},
    {ZARIM_EVTLOG_VIDEO_LOSS, QT_TRANSLATE_NOOP("MainWindow", "Video %1 Loss")},
    {ZARIM_EVTLOG_VIDEO_RECOVERED, QT_TRANSLATE_NOOP("MainWindow", "Video %1 Recovered")},
    {ZARIM_EVTLOG_NO_VIDEO, QT_TRANSLATE_NOOP("MainWindow", "NoVideo %1")},
    {ZARIM_EVTLOG_BOOKMARK, QT_TRANSLATE_NOOP("MainWindow", "Bookmark %1")},
    {ZARIM_EVTLOG_RECORD, QT_TRANSLATE_NOOP("MainWindow", "Record")},
    {ZARIM_EVTLOG_PANIC_ON, QT_TRANSLATE_NOOP("MainWindow", "Panic On")},
    {ZARIM_EVTLOG_PANIC_OFF, QT_TRANSLATE_NOOP("MainWindow", "Panic Off")},
    {ZARIM_EVTLOG_DISK_DISCONNECTED, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Disconnected")},
    {ZARIM_EVTLOG_DISK_READY, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Ready")},
    {ZARIM_EVTLOG_DISK_OVER_TEMP, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Over Temp")},
    {ZARIM_EVTLOG_DISK_TEMP_RECOVERED, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Temp Recovered")},
    {ZARIM_EVTLOG_DISK_ALMOST_FULL, QT_TRANSLATE_NOOP("MainWindow", "Disk Almost Full")},
    {ZARIM_EVTLOG_DISK_WRITE_READY, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Write Ready")},
    {ZARIM_EVTLOG_DISK_FULL, QT_TRANSLATE_NOOP("MainWindow", "Disk Full")},
    {ZARIM_EVTLOG_DISK_FAIL, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 Fail")},
    {ZARIM_EVTLOG_DISK_SMART_RECOVERED, QT_TRANSLATE_NOOP("MainWindow", "Disk %1 SMART Recovered")},
    {ZARIM_EVTLOG_NETWORK, QT_TRANSLATE_NOOP("MainWindow", "Network %1")},
};

// Panic, disk, network and some other codes are in none of the category masks below, so this is
// the only mask that lets them through.
constexpr uint32_t kAllCodes = 0xFFFFFFFF;
// Masks of the categories 1..5 of the filter, in its item order.
constexpr uint32_t kCategoryMasks[] = {
    ZARIM_EVTLOG_MOTION_ON | ZARIM_EVTLOG_MOTION_OFF,
    ZARIM_EVTLOG_ALARM_ON | ZARIM_EVTLOG_ALARM_OFF,
    ZARIM_EVTLOG_VIDEO_LOSS | ZARIM_EVTLOG_VIDEO_RECOVERED,
    ZARIM_EVTLOG_BOOKMARK,
    ZARIM_EVTLOG_TEXT_IN,
};

} // namespace

const char *KYEventLogCodes::sourceText(uint32_t code)
{
    // Compares for equality, not by bits: 0x3, motion on and off together, matches no entry.
    for (const CodeEntry &entry : kCodes)
        if (entry.code == code)
            return entry.text;
    return nullptr;
}

QString KYEventLogCodes::text(uint32_t code, int channel)
{
    const char *source = sourceText(code);
    if (!source)
        return QString();
    const QString t = QCoreApplication::translate("MainWindow", source);
    // Texts such as "Disk Full" have no place for a number, and arg() on them would log a warning.
    return t.contains(QLatin1String("%1")) ? t.arg(KYEventWord::channelNumber(channel)) : t;
}

uint32_t KYEventLogCodes::categoryMask(int index)
{
    constexpr int count = int(sizeof kCategoryMasks / sizeof kCategoryMasks[0]);
    // The index counts from 1, the array from 0: index 3 takes entry 2, 0x40 | 0x80 = 0xC0, while
    // 0, 6 and negative values give all codes.
    return index >= 1 && index <= count ? kCategoryMasks[index - 1] : kAllCodes;
}
