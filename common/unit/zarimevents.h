#pragma once

#include <cstdint>

// The unit event word: 32 bits that an event message (and a media frame's
// event word) carries, several at once. The main window handles them one by
// one in ascending order; the tiles read the recording, audio-recording and
// clear bits of their frames. Bits 0x200 and 0x40000000 mean nothing.
constexpr uint32_t ZARIM_EVENT_MOTION_ON = 0x00000001;
constexpr uint32_t ZARIM_EVENT_MOTION_OFF = 0x00000002;
constexpr uint32_t ZARIM_EVENT_ALARM_ON = 0x00000004;
constexpr uint32_t ZARIM_EVENT_ALARM_OFF = 0x00000008;
constexpr uint32_t ZARIM_EVENT_RECORD_ON = 0x00000010;
constexpr uint32_t ZARIM_EVENT_RECORD_OFF = 0x00000020;
constexpr uint32_t ZARIM_EVENT_TEXT_IN = 0x00000040;
constexpr uint32_t ZARIM_EVENT_VIDEO_LOSS = 0x00000080;
constexpr uint32_t ZARIM_EVENT_VIDEO_RECOVERED = 0x00000100;
constexpr uint32_t ZARIM_EVENT_PANIC_ON = 0x00000400;
constexpr uint32_t ZARIM_EVENT_PANIC_OFF = 0x00000800;
constexpr uint32_t ZARIM_EVENT_AUDIO_REC_ON = 0x00001000;
constexpr uint32_t ZARIM_EVENT_AUDIO_REC_OFF = 0x00002000;
constexpr uint32_t ZARIM_EVENT_DISK_DISCONNECTED = 0x00004000;
constexpr uint32_t ZARIM_EVENT_DISK_READY = 0x00008000;
constexpr uint32_t ZARIM_EVENT_DISK_FULL = 0x00010000;
constexpr uint32_t ZARIM_EVENT_DISK_ALMOST_FULL = 0x00020000;
constexpr uint32_t ZARIM_EVENT_DISK_WRITE_READY = 0x00040000;
constexpr uint32_t ZARIM_EVENT_DISK_OVER_TEMP = 0x00080000;
constexpr uint32_t ZARIM_EVENT_DISK_TEMP_RECOVERED = 0x00100000;
constexpr uint32_t ZARIM_EVENT_DISK_FAIL = 0x00200000;
constexpr uint32_t ZARIM_EVENT_DISK_SMART_RECOVERED = 0x00400000;
constexpr uint32_t ZARIM_EVENT_FAN_FAIL = 0x00800000;
constexpr uint32_t ZARIM_EVENT_FAN_RECOVERED = 0x01000000;
constexpr uint32_t ZARIM_EVENT_LOGIN = 0x02000000;
constexpr uint32_t ZARIM_EVENT_LOGOUT = 0x04000000;
constexpr uint32_t ZARIM_EVENT_CLEAR = 0x08000000;
constexpr uint32_t ZARIM_EVENT_NETWORK_ONLINE = 0x10000000;
constexpr uint32_t ZARIM_EVENT_NETWORK_OFFLINE = 0x20000000;
// The unit's clock report: makes no row.
constexpr uint32_t ZARIM_EVENT_TIME_REPORT = 0x80000000;

// Bits of a record status's flags word.
constexpr uint32_t ZARIM_RECORD_PLAYBACK_READY = 0x00000002;
