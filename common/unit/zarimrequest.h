#pragma once

// Builders for every request a stream connection sends: each returns the whole
// packet (32-byte header and payload) ready for the send loop, or an empty
// array when the arguments cannot be expressed on the wire (a channel id
// beyond the per-channel tables, a text longer than its field).

#include "common/unit/zarimprotocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ZarimRequest {

// ---- Live control ----------------------------------------------------------

struct StreamOpenArgs
{
    uint8_t channelId = 0;
    uint32_t entryWord = 0;
    bool video = true;
    bool audio = false;
    uint32_t openWord = 0;
    uint32_t packetVersion = ZARIM_PACKET_VERSION;
};
// One channel, with the fields copied from the chosen stream entry.
QByteArray streamOpen(const StreamOpenArgs &args, const zarimStreamInfo &stream);
// One entry per listed channel, in list order; at most 128 channels.
QByteArray multiStreamOpen(const uint8_t *channelIds, int count, uint8_t streamByte, uint32_t openWord);
QByteArray streamChange(uint32_t channelId, uint32_t streamType, uint32_t mode, bool flag);
QByteArray ptzControl(const zarimRequestPtz &block);
QByteArray relayControl(const uint8_t block[ZARIM_RELAY_PAYLOAD_SIZE]);
// channelId -1 addresses the unit as a whole.
QByteArray micControl(int32_t channelId, bool on);
// At most ZARIM_TALK_MAX_AUDIO bytes of 16-bit PCM.
QByteArray audioFrame(int32_t channelId, const char *audio, int count);
QByteArray eventMask(uint32_t channelId);

// The PTZ block: the axes and speeds a code uses; everything else zero.
struct PtzFields
{
    uint8_t panOrNumber = 0; // pan direction, or the preset/tour/scan/pattern/aux number
    uint8_t tilt = 0;
    uint8_t zoom = 0;
    uint8_t focus = 0;
    uint8_t iris = 0;
    uint8_t panSpeed = 0;
    uint8_t tiltSpeed = 0;
    uint8_t zoomSpeed = 0;
    uint8_t focusSpeed = 0;
    uint8_t irisSpeed = 0;
};
zarimRequestPtz ptzBlock(uint32_t channelId, uint32_t code, const PtzFields &fields);
// The 4-byte relay block: relay number and on byte.
void relayBlock(uint8_t out[ZARIM_RELAY_PAYLOAD_SIZE], uint8_t relay, bool on);

// ---- Playback and search ---------------------------------------------------------

QByteArray playbackControl(uint32_t control, uint32_t speed, uint32_t direction, uint32_t value);
QByteArray playbackChannel(uint32_t control, uint32_t value);
// offsetSeconds below 0 steps back by its magnitude; at or above 0 it is not sent.
QByteArray changeTime(uint32_t newTime, int32_t offsetSeconds, bool dst);
// table: count 32-bit request entries (at most 128), their low bytes sent.
QByteArray multiPlaybackControl(const int32_t *table, int count, bool audioOn, int audioChannel, bool dst);
// unitChannels: the unit's channel count; each gets the word 0xFFFF.
QByteArray recordInfo(uint32_t start, uint32_t end, uint32_t timeUnit, bool dstFlag, uint32_t unitChannels);
QByteArray eventLog(int64_t start, int64_t end, uint32_t requestId, bool dst, uint32_t unitChannels);
bool isEventLogStop(int64_t start, int64_t end);
QByteArray textSearch(const zarimRequestTextSearch &block);
struct TextSearchArgs
{
    uint32_t searchId = 0;
    bool dst = false;
    bool cancel = false;
    uint32_t channelMask = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    bool ignoreCase = false;
    uint32_t combination = ZARIM_TEXT_SEARCH_NONE;
    QByteArray keyword1;
    QByteArray keyword2;
};
// Keywords are cut to 31 bytes so each field keeps its NUL.
zarimRequestTextSearch textSearchBlock(const TextSearchArgs &args);
QByteArray smartSearchData(uint32_t channelId, uint32_t from, uint32_t to, uint32_t interval, bool dst);
// grid: 512 cells, non-zero = motion area.
QByteArray smartSearchJpeg(uint32_t channelId, uint32_t from, uint32_t interval, uint32_t count, uint32_t mode,
                           const uint8_t grid[ZARIM_SMART_GRID_CELLS], bool dst, uint8_t direction);

// ---- Download ---------------------------------------------------------------------

QByteArray diskInfo(uint32_t diskTypeMask);
QByteArray estimate(uint32_t start, uint32_t end, uint32_t channelMask, uint32_t diskId0, uint32_t diskId1,
                    uint8_t dstFlags, uint32_t unitChannels);
struct CopyArgs
{
    uint32_t operation = ZARIM_COPY_START;
    uint32_t copyType = ZARIM_COPY_TYPE_NATIVE;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t channelMask = 0;
    uint32_t diskId0 = 0;
    uint32_t diskId1 = 0;
    QByteArray fileName; // 8-bit text, at most 127 bytes
    bool exe = false;
    bool split = false;
    uint32_t splitSize = 0;
    uint8_t dstFlags = ZARIM_DOWNLOAD_DST_ALWAYS;
};
QByteArray copy(const CopyArgs &args, uint32_t unitChannels);
// The file name a copy request carries: the name as 8-bit local text, the
// same bytes as before where it fits its field (127 bytes and the NUL);
// a longer name is cut to 127 bytes, never inside a character. Every caller
// of the copy request names its file through this.
QByteArray copyFileName(const QString &name);
QByteArray copyAck(uint32_t sequence);

// The 128 channel bytes of the estimate and the copy.
QByteArray channelBytes(uint32_t channelMask, uint32_t unitChannels);

} // namespace ZarimRequest
