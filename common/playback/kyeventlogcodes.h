#pragma once

#include <QString>

#include <cstdint>

// Codes of the unit's recorded event log: each entry carries one bit.
constexpr uint32_t ZARIM_EVTLOG_MOTION_ON = 0x00000001;
constexpr uint32_t ZARIM_EVTLOG_MOTION_OFF = 0x00000002;
constexpr uint32_t ZARIM_EVTLOG_ALARM_ON = 0x00000004;
constexpr uint32_t ZARIM_EVTLOG_ALARM_OFF = 0x00000008;
constexpr uint32_t ZARIM_EVTLOG_TEXT_IN = 0x00000010;
constexpr uint32_t ZARIM_EVTLOG_EMERGENCY = 0x00000020;
constexpr uint32_t ZARIM_EVTLOG_VIDEO_LOSS = 0x00000040;
constexpr uint32_t ZARIM_EVTLOG_VIDEO_RECOVERED = 0x00000080;
constexpr uint32_t ZARIM_EVTLOG_NO_VIDEO = 0x00002000;
constexpr uint32_t ZARIM_EVTLOG_BOOKMARK = 0x00004000;
constexpr uint32_t ZARIM_EVTLOG_RECORD = 0x00008000;
constexpr uint32_t ZARIM_EVTLOG_PANIC_ON = 0x00010000;
constexpr uint32_t ZARIM_EVTLOG_PANIC_OFF = 0x00020000;
constexpr uint32_t ZARIM_EVTLOG_DISK_DISCONNECTED = 0x00040000;
constexpr uint32_t ZARIM_EVTLOG_DISK_READY = 0x00080000;
constexpr uint32_t ZARIM_EVTLOG_DISK_OVER_TEMP = 0x00100000;
constexpr uint32_t ZARIM_EVTLOG_DISK_TEMP_RECOVERED = 0x00200000;
constexpr uint32_t ZARIM_EVTLOG_DISK_ALMOST_FULL = 0x00400000;
constexpr uint32_t ZARIM_EVTLOG_DISK_WRITE_READY = 0x00800000;
constexpr uint32_t ZARIM_EVTLOG_DISK_FULL = 0x01000000;
constexpr uint32_t ZARIM_EVTLOG_DISK_FAIL = 0x02000000;
constexpr uint32_t ZARIM_EVTLOG_DISK_SMART_RECOVERED = 0x04000000;
constexpr uint32_t ZARIM_EVTLOG_NETWORK = 0x80000000;

// The recorded event log as the operator reads it: a text per code (other
// codes have none and are never listed) and the category filter's masks.
// Texts are translated in the main window's context; %1 is the entry's
// channel field plus one (the disk number for disk codes).
class KYEventLogCodes
{
public:
    // The untranslated text of a code, null for a code without text.
    static const char *sourceText(uint32_t code);
    static QString text(uint32_t code, int channel);
    // Code mask of a category of the filter: 1 Motion, 2 Alarm, 3 Video
    // Loss, 4 Bookmark, 5 Text-In; any other index is "All".
    static uint32_t categoryMask(int index);
};
