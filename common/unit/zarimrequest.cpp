/*
 * Builds outgoing packets without keeping state between calls. Builders fill a zeroed Payload at
 * fixed offsets, so a field nobody sets goes out as zero, and then Payload::packet puts the header
 * in front. PTZ, relay and text-search requests take two steps: one function fills a block and
 * another wraps it. Builders that check their input return an empty array when it does not fit, so
 * callers must test for that before sending.
 */
#include "common/unit/zarimrequest.h"

#include "platform/log/tracelog.h"
#include "common/wire/wirebytes.h"
#include "common/wire/wiretext.h"

#include <cstring>

namespace ZarimRequest {

namespace {

// A zero-filled payload whose fields are set at their offsets.
class Payload
{
public:
    // The setters do not compare an offset with this size, so an offset plus its field width must
    // never pass the end.
    explicit Payload(size_t size) : m_bytes(int(size), '\0') {}
    void u8(size_t offset, uint8_t v) { m_bytes[int(offset)] = char(v); }
    void u32(size_t offset, uint32_t v) { wire::writeU32BE(m_bytes.data() + offset, v); }
    void u16(size_t offset, uint16_t v) { wire::writeU16BE(m_bytes.data() + offset, v); }
    void raw(size_t offset, const void *data, size_t size) { std::memcpy(m_bytes.data() + offset, data, size); }
    QByteArray packet(uint32_t command) const { return zarim::packet(command, m_bytes); }

private:
    QByteArray m_bytes;
};

// Stream open.
constexpr size_t kOpenCount = 0;
constexpr size_t kOpenWord = 4;
constexpr size_t kOpenMultiMark = 20;
constexpr size_t kEntryWord = 0;
constexpr size_t kEntryChannel = 4;
constexpr size_t kEntryVideo = 5;
constexpr size_t kEntryAudio = 6;
constexpr size_t kEntryRankByte = 7;
constexpr size_t kEntryKind = 8;
constexpr size_t kEntryRankWord = 12;
constexpr size_t kEntryWord8 = 16;
constexpr size_t kEntryOldUnitMask = 20;
constexpr size_t kEntryStream = 32;
// These two index the source zarimStreamInfo bytes, not the payload.
constexpr size_t kStreamInfoRankWord = 4;
constexpr size_t kStreamInfoWord8 = 8;

// Entry 0 starts at 36, entry 1 at 84, and entry 127 at 6132, whose 48 bytes end exactly with the
// 6180-byte payload.
size_t entryOffset(size_t i)
{
    return ZARIM_STREAM_OPEN_HEAD_SIZE + ZARIM_STREAM_OPEN_ENTRY_SIZE * i;
}

// Playback control.
constexpr size_t kPbControl = 0;
constexpr size_t kPbDst = 4;
constexpr size_t kPbDirection = 8;
constexpr size_t kPbSpeed = 12;
constexpr size_t kPbValue = 16;
constexpr size_t kPbTime = 20;
constexpr size_t kPbChannel = 24;
constexpr size_t kPbRequestTable = 28;
constexpr size_t kPbAudioTable = 156;
// Two tables of this size fill bytes 28 to 155 and 156 to 283, the last byte of the payload.
constexpr size_t kPbTableSize = 128;

// Calendar and event log: one 16-bit word per channel.
constexpr size_t kRecordInfoChannels = 12;
constexpr size_t kRecordInfoNoDst = 532;
constexpr size_t kEventLogControl = 8;
constexpr size_t kEventLogChannels = 20;
constexpr size_t kEventLogRequestId = 532;

// Limits the channel words so that the field at end is never overwritten. The calendar has room
// for (532 - 12) / 2 = 260 words and the event log for 256, so the 128-channel cap is the tighter
// bound in both.
uint32_t clampedChannels(uint32_t unitChannels, size_t first, size_t end)
{
    const uint32_t room = uint32_t((end - first) / 2);
    return qMin(qMin(unitChannels, uint32_t(ZARIM_MAX_CHANNELS)), room);
}

} // namespace

// Opens one channel, always in entry 0 with a count of 1. A channel id of 128 or more gives an
// empty array.
QByteArray streamOpen(const StreamOpenArgs &args, const zarimStreamInfo &stream)
{
    if (args.channelId >= ZARIM_MAX_CHANNELS)
        return {};
    Payload p(ZARIM_STREAM_OPEN_PAYLOAD_SIZE);
    p.u32(kOpenCount, 1);
    p.u32(kOpenWord, args.openWord);
    const size_t e = entryOffset(0);
    p.u32(e + kEntryWord, args.entryWord);
    p.u8(e + kEntryChannel, args.channelId);
    p.u8(e + kEntryVideo, args.video ? 1 : 0);
    p.u8(e + kEntryAudio, args.audio ? 1 : 0);
    p.u8(e + kEntryRankByte, stream.rankByte());
    p.u32(e + kEntryKind, stream.kind());
    p.raw(e + kEntryRankWord, stream.bytes + kStreamInfoRankWord, 4);
    p.raw(e + kEntryWord8, stream.bytes + kStreamInfoWord8, 4);
    if (args.packetVersion == ZARIM_PACKET_VERSION_OLD)
        p.u32(e + kEntryOldUnitMask, ZARIM_OLD_UNIT_EVENT_MASK);
    p.u8(e + kEntryStream, stream.streamId());
    return p.packet(ZARIM_CMD_STREAM_OPEN);
}

// Fills one entry per listed channel, in the caller's order and with duplicates kept. The 128
// limit on count keeps the last entry inside the payload. Rank, kind and audio stay zero here.
QByteArray multiStreamOpen(const uint8_t *channelIds, int count, uint8_t streamByte, uint32_t openWord)
{
    if (!channelIds || count <= 0 || size_t(count) > ZARIM_MAX_CHANNELS)
        return {};
    Payload p(ZARIM_STREAM_OPEN_PAYLOAD_SIZE);
    p.u32(kOpenCount, uint32_t(count));
    p.u32(kOpenWord, openWord);
    p.u32(kOpenMultiMark, ZARIM_MULTI_OPEN_MARK);
    for (int i = 0; i < count; ++i) {
        const size_t e = entryOffset(size_t(i));
        p.u32(e + kEntryWord, 1);
        p.u8(e + kEntryChannel, channelIds[i]);
        p.u8(e + kEntryVideo, 1);
        p.u8(e + kEntryStream, streamByte);
    }
    return p.packet(ZARIM_CMD_STREAM_OPEN);
}

QByteArray streamChange(uint32_t channelId, uint32_t streamType, uint32_t mode, bool flag)
{
    Payload p(ZARIM_STREAM_CHANGE_PAYLOAD_SIZE);
    p.u32(0, 1);
    p.u8(20, 0x01);
    p.u32(24, channelId);
    p.u32(28, flag ? 1 : 0);
    p.u32(32, mode);
    p.u32(52, streamType);
    return p.packet(ZARIM_CMD_STREAM_CHANGE);
}

QByteArray ptzControl(const zarimRequestPtz &block)
{
    Payload p(ZARIM_PTZ_PAYLOAD_SIZE);
    p.raw(0, block.bytes, sizeof block.bytes);
    return p.packet(ZARIM_CMD_PTZ_CONTROL);
}

// Fills the first 18 bytes: channel, code, then ten one-byte fields at 8 to 17, in the order of
// the list below. The rest stays zero.
zarimRequestPtz ptzBlock(uint32_t channelId, uint32_t code, const PtzFields &f)
{
    zarimRequestPtz block{};
    wire::writeU32BE(block.bytes, channelId);
    wire::writeU32BE(block.bytes + 4, code);
    const uint8_t fields[] = {f.panOrNumber, f.tilt,     f.zoom,      f.focus,      f.iris,
                              f.panSpeed,    f.tiltSpeed, f.zoomSpeed, f.focusSpeed, f.irisSpeed};
    std::memcpy(block.bytes + 8, fields, sizeof fields);
    return block;
}

void relayBlock(uint8_t out[ZARIM_RELAY_PAYLOAD_SIZE], uint8_t relay, bool on)
{
    // Clear first, as the caller's array may be uninitialised and bytes 2 and 3 are not set below.
    std::memset(out, 0, ZARIM_RELAY_PAYLOAD_SIZE);
    out[0] = relay;
    out[1] = on ? 1 : 0;
}

QByteArray relayControl(const uint8_t block[ZARIM_RELAY_PAYLOAD_SIZE])
{
    Payload p(ZARIM_RELAY_PAYLOAD_SIZE);
    p.raw(0, block, ZARIM_RELAY_PAYLOAD_SIZE);
    return p.packet(ZARIM_CMD_RELAY_CONTROL);
}

QByteArray micControl(int32_t channelId, bool on)
{
    Payload p(ZARIM_MIC_PAYLOAD_SIZE);
    p.u32(0, on ? 1 : 0);
    // A channel of -1 becomes 0xFFFFFFFF, which equals ZARIM_WHOLE_UNIT.
    p.u32(4, uint32_t(channelId));
    return p.packet(ZARIM_CMD_MIC_CONTROL);
}

// Accepts at most 86528 - 32 - 64 = 86432 bytes of sound, so the whole packet fits
// ZARIM_TALK_BUFFER_SIZE. A count of zero is valid, even with a null pointer, and sends the frame
// header alone.
QByteArray audioFrame(int32_t channelId, const char *audio, int count)
{
    if (count < 0 || size_t(count) > ZARIM_TALK_MAX_AUDIO || (count > 0 && !audio))
        return {};
    Payload p(ZARIM_FRAME_HEADER_SIZE + size_t(count));
    p.u32(ZARIM_FRAME_CHANNEL_OFFSET, uint32_t(channelId));
    p.u32(ZARIM_FRAME_FLAGS_OFFSET, 1);
    p.u32(ZARIM_FRAME_KIND_OFFSET, ZARIM_AUDIO_PCM);
    p.u32(ZARIM_FRAME_SIZE_OFFSET, uint32_t(count));
    if (count > 0)
        p.raw(ZARIM_FRAME_HEADER_SIZE, audio, size_t(count));
    return p.packet(ZARIM_RES_STREAM_FRAME);
}

// The payload has a 4-byte slot per channel and just the chosen one is set; channel 5 lands at
// offset 20. The others go out as zero.
QByteArray eventMask(uint32_t channelId)
{
    if (channelId >= ZARIM_MAX_CHANNELS)
        return {};
    Payload p(ZARIM_EVENT_MASK_PAYLOAD_SIZE);
    p.u32(4 * size_t(channelId), ZARIM_OLD_UNIT_EVENT_MASK);
    return p.packet(ZARIM_CMD_EVENT_MASK);
}

QByteArray playbackControl(uint32_t control, uint32_t speed, uint32_t direction, uint32_t value)
{
    Payload p(ZARIM_PLAYBACK_PAYLOAD_SIZE);
    p.u32(kPbControl, control);
    p.u32(kPbDirection, direction);
    p.u32(kPbSpeed, speed);
    p.u32(kPbValue, value);
    return p.packet(ZARIM_CMD_PLAYBACK_CONTROL);
}

QByteArray playbackChannel(uint32_t control, uint32_t value)
{
    Payload p(ZARIM_PLAYBACK_PAYLOAD_SIZE);
    p.u32(kPbControl, control);
    p.u32(kPbChannel, value);
    return p.packet(ZARIM_CMD_PLAYBACK_CONTROL);
}

// The sign of offsetSeconds picks the control word, and its size is sent for a backward jump
// alone: -30 gives ZARIM_PB_JUMP_BACK with a value of 30, while +30 gives ZARIM_PB_JUMP and leaves
// the value zero.
QByteArray changeTime(uint32_t newTime, int32_t offsetSeconds, bool dst)
{
    Payload p(ZARIM_PLAYBACK_PAYLOAD_SIZE);
    const bool back = offsetSeconds < 0;
    p.u32(kPbControl, back ? ZARIM_PB_JUMP_BACK : ZARIM_PB_JUMP);
    p.u32(kPbDst, dst ? ZARIM_DST_ON : ZARIM_DST_OFF_PLAYBACK);
    // Widened before negation, because the most negative int32_t has no positive counterpart in 32
    // signed bits.
    if (back)
        p.u32(kPbValue, uint32_t(-int64_t(offsetSeconds)));
    p.u32(kPbTime, newTime);
    return p.packet(ZARIM_CMD_PLAYBACK_CONTROL);
}

// Each table value is cut to its low byte, so -1 is sent as 0xFF. The audio byte is set for at
// most one channel, and for none when audioChannel lies outside the count.
QByteArray multiPlaybackControl(const int32_t *table, int count, bool audioOn, int audioChannel, bool dst)
{
    if (count < 0 || size_t(count) > kPbTableSize || (count > 0 && !table))
        return {};
    Payload p(ZARIM_PLAYBACK_PAYLOAD_SIZE);
    p.u32(kPbControl, ZARIM_PB_CHANNELS);
    p.u32(kPbDst, dst ? ZARIM_DST_ON : ZARIM_DST_OFF_PLAYBACK);
    for (int i = 0; i < count; ++i) {
        p.u8(kPbRequestTable + size_t(i), uint8_t(table[i] & 0xFF));
        if (audioOn && i == audioChannel)
            p.u8(kPbAudioTable + size_t(i), 1);
    }
    return p.packet(ZARIM_CMD_PLAYBACK_CONTROL);
}

QByteArray recordInfo(uint32_t start, uint32_t end, uint32_t timeUnit, bool dstFlag, uint32_t unitChannels)
{
    Payload p(ZARIM_RECORD_INFO_PAYLOAD_SIZE);
    p.u32(0, timeUnit);
    p.u32(4, start);
    p.u32(8, end);
    const uint32_t n = clampedChannels(unitChannels, kRecordInfoChannels, kRecordInfoNoDst);
    for (uint32_t i = 0; i < n; ++i)
        p.u16(kRecordInfoChannels + 2 * size_t(i), ZARIM_CALENDAR_ALL_EVENTS);
    // The byte is the inverse of the argument: dstFlag true writes 0.
    p.u8(kRecordInfoNoDst, dstFlag ? 0 : 1);
    return p.packet(ZARIM_CMD_RECORD_INFO);
}

// A start or end below 1 marks a stop request. The test needs the signed 64-bit values, since -1
// cast to 32 bits would look like a very late time.
bool isEventLogStop(int64_t start, int64_t end)
{
    return start < 1 || end < 1;
}

QByteArray eventLog(int64_t start, int64_t end, uint32_t requestId, bool dst, uint32_t unitChannels)
{
    Payload p(ZARIM_EVENT_LOG_PAYLOAD_SIZE);
    // A stop request sends zero times and ZARIM_SEARCH_STOP, whatever dst says, but still carries
    // the channel words and the request id.
    const bool stop = isEventLogStop(start, end);
    p.u32(0, stop ? 0 : uint32_t(start));
    p.u32(4, stop ? 0 : uint32_t(end));
    p.u32(kEventLogControl, stop ? ZARIM_SEARCH_STOP : (dst ? ZARIM_SEARCH_DST : 0));
    const uint32_t n = clampedChannels(unitChannels, kEventLogChannels, kEventLogRequestId);
    for (uint32_t i = 0; i < n; ++i)
        p.u16(kEventLogChannels + 2 * size_t(i), ZARIM_CALENDAR_ALL_EVENTS);
    p.u32(kEventLogRequestId, requestId);
    return p.packet(ZARIM_CMD_EVENT_LOG);
}

QByteArray textSearch(const zarimRequestTextSearch &block)
{
    Payload p(ZARIM_TEXT_SEARCH_PAYLOAD_SIZE);
    p.raw(0, block.bytes, sizeof block.bytes);
    return p.packet(ZARIM_CMD_TEXT_SEARCH);
}

zarimRequestTextSearch textSearchBlock(const TextSearchArgs &a)
{
    zarimRequestTextSearch block{};
    uint8_t *b = block.bytes;
    wire::writeU32BE(b, a.searchId);
    wire::writeU32BE(b + 4, a.cancel ? ZARIM_SEARCH_STOP : (a.dst ? ZARIM_SEARCH_DST : 0));
    wire::writeU32BE(b + 8, a.channelMask);
    wire::writeU32BE(b + 12, a.from);
    wire::writeU32BE(b + 16, a.to);
    wire::writeU32BE(b + 20, a.ignoreCase ? 1 : 0);
    wire::writeU32BE(b + 24, a.combination);
    const auto putKeyword = [](uint8_t *field, const QByteArray &text) {
        const int nul = text.indexOf('\0');
        // Text ends at its first NUL or at 31 bytes, so the zeroed 32-byte field keeps a
        // terminator.
        const QByteArray cut = text.left(nul < 0 ? text.size() : nul).left(int(ZARIM_TEXT_KEYWORD_FIELD) - 1);
        std::memcpy(field, cut.constData(), size_t(cut.size()));
    };
    putKeyword(b + 28, a.keyword1);
    if (a.combination != ZARIM_TEXT_SEARCH_NONE)
        putKeyword(b + 28 + ZARIM_TEXT_KEYWORD_FIELD, a.keyword2);
    return block;
}

QByteArray smartSearchData(uint32_t channelId, uint32_t from, uint32_t to, uint32_t interval, bool dst)
{
    Payload p(ZARIM_SMART_DATA_PAYLOAD_SIZE);
    p.u32(0, channelId);
    p.u32(4, from);
    p.u32(8, to);
    p.u32(12, interval);
    p.u8(16, dst ? 1 : 0);
    return p.packet(ZARIM_CMD_SMART_SEARCH_DATA);
}

// Packs the 512 grid cells into 16 words of 32 bits, where bit r of word i is cell i + 16 * r.
// Cell 35 is 3 + 16 * 2, so it sets bit 2 of word 3, at offset 32. A nonzero cell counts as set,
// and a null grid sends an empty area.
QByteArray smartSearchJpeg(uint32_t channelId, uint32_t from, uint32_t interval, uint32_t count, uint32_t mode,
                           const uint8_t grid[ZARIM_SMART_GRID_CELLS], bool dst, uint8_t direction)
{
    Payload p(ZARIM_SMART_JPEG_PAYLOAD_SIZE);
    p.u32(0, channelId);
    p.u32(4, from);
    p.u32(8, interval);
    p.u32(12, count);
    p.u32(16, mode);
    constexpr size_t kArea = 20;
    constexpr size_t kBitsPerWord = ZARIM_SMART_GRID_CELLS / ZARIM_SMART_AREA_WORDS;
    for (size_t i = 0; i < ZARIM_SMART_AREA_WORDS; ++i) {
        uint32_t word = 0;
        for (size_t r = 0; r < kBitsPerWord; ++r) {
            if (grid && grid[i + ZARIM_SMART_AREA_WORDS * r])
                word |= 1u << r;
        }
        p.u32(kArea + 4 * i, word);
    }
    p.u8(84, dst ? 1 : 0);
    p.u8(85, direction);
    return p.packet(ZARIM_CMD_SMART_SEARCH_JPEG);
}

QByteArray diskInfo(uint32_t diskTypeMask)
{
    Payload p(ZARIM_DISK_INFO_PAYLOAD_SIZE);
    p.u32(0, diskTypeMask);
    return p.packet(ZARIM_CMD_DISK_INFO);
}

// Expands the mask into 128 bytes of 0 or 1. Mask 0x5 on a four-channel unit gives 1, 0, 1, 0 and
// then zeros. The cap of 32 also keeps the shift below the width of the mask, beyond which it
// would be undefined.
QByteArray channelBytes(uint32_t channelMask, uint32_t unitChannels)
{
    QByteArray bytes(int(ZARIM_MAX_CHANNELS), '\0');
    const uint32_t n = qMin(unitChannels, uint32_t(ZARIM_CHANNEL_MASK_BITS));
    for (uint32_t i = 0; i < n; ++i)
        bytes[int(i)] = char((channelMask >> i) & 1u);
    return bytes;
}

QByteArray estimate(uint32_t start, uint32_t end, uint32_t channelMask, uint32_t diskId0, uint32_t diskId1,
                    uint8_t dstFlags, uint32_t unitChannels)
{
    Payload p(ZARIM_ESTIMATE_PAYLOAD_SIZE);
    p.u32(0, start);
    p.u32(4, end);
    p.u32(8, diskId0);
    p.u32(12, diskId1);
    const QByteArray channels = channelBytes(channelMask, unitChannels);
    p.raw(16, channels.constData(), size_t(channels.size()));
    p.u8(144, dstFlags);
    return p.packet(ZARIM_CMD_ESTIMATE);
}

QByteArray copy(const CopyArgs &a, uint32_t unitChannels)
{
    // A name must be at most 127 bytes with no NUL inside, so that the zeroed 128-byte field at
    // 152 always ends it.
    if (a.fileName.size() >= int(ZARIM_COPY_FILE_NAME_FIELD) || a.fileName.contains('\0'))
        return {};
    Payload p(ZARIM_COPY_PAYLOAD_SIZE);
    p.u32(0, a.copyType);
    p.u32(4, a.diskId0);
    p.u32(8, a.diskId1);
    p.u32(12, a.operation);
    p.u32(16, a.start);
    p.u32(20, a.end);
    const QByteArray channels = channelBytes(a.channelMask, unitChannels);
    p.raw(24, channels.constData(), size_t(channels.size()));
    p.raw(152, a.fileName.constData(), size_t(a.fileName.size()));
    p.u8(280, a.exe ? 1 : 0);
    p.u8(281, a.split ? 1 : 0);
    p.u8(282, a.dstFlags);
    if (a.split)
        p.u32(284, a.splitSize);
    return p.packet(ZARIM_CMD_COPY);
}

// Passes a limit of 127 because copy refuses a name of 128 bytes or more. The limit counts encoded
// bytes, not characters.
QByteArray copyFileName(const QString &name)
{
    const QByteArray bytes = name.toLocal8Bit();
    return bytes.left(wire::utf8PrefixLength(bytes, qsizetype(ZARIM_COPY_FILE_NAME_FIELD) - 1));
}

// The acknowledgement goes out under a code that has the reply bit set, although this side builds
// it.
QByteArray copyAck(uint32_t sequence)
{
    Payload p(ZARIM_COPY_ACK_PAYLOAD_SIZE);
    p.u32(0, sequence);
    return p.packet(ZARIM_RES_COPY_DATA_ACK);
}

} // namespace ZarimRequest
