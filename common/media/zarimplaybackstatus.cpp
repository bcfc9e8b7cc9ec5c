/*
 * Copies fields out of three big-endian reply payloads, each parse checking pointers and minimum
 * length first and then walking a wire::Reader in offset order. The picture parser also bounds the
 * size that the payload announces.
 */
#include "common/media/zarimplaybackstatus.h"

#include "common/wire/wirebytes.h"

bool ZarimPlaybackStatus::parse(const char *payload, size_t length, ZarimPlaybackStatus *out)
{
    if (!payload || !out || length < kMinSize)
        return false;
    wire::Reader reader(payload, length);
    out->state = reader.u32be();
    // The state took 4 bytes, so skipping 1124 more lands on offset 1128.
    reader.skip(kAudioOffset - 4);
    const uint8_t *audio = reader.take(kAudioChannels);
    if (!reader.ok() || !audio)
        return false;
    std::copy(audio, audio + kAudioChannels, out->channelHasAudio.begin());
    return true;
}

bool ZarimSmartSearchData::parse(const char *payload, size_t length, ZarimSmartSearchData *out)
{
    if (!payload || !out || length < kSize)
        return false;
    wire::Reader reader(payload, length);
    out->channel = int(reader.u32be());
    out->dayStart = int(reader.u32be());
    out->interval = int(reader.u32be());
    for (QStringList &list : out->lists) {
        list.clear();
        list.reserve(kCounts);
        for (int i = 0; i < kCounts; ++i)
            list << QString::number(reader.u32be());
    }
    return reader.ok();
}

bool ZarimSmartSearchJpeg::parse(const char *payload, size_t length, ZarimSmartSearchJpeg *out)
{
    if (!payload || !out || length < kHeaderSize)
        return false;
    wire::Reader reader(payload, length);
    out->word0 = int(reader.u32be());
    out->found = int(reader.u32be());
    out->index = int(reader.u32be());
    out->time = int(reader.u32be());
    out->dst = char(reader.u8());
    // After the byte at 16 the reader stands at 17; 3 more bytes reach the size at 20.
    reader.skip(kSizeOffset - kDstOffset - 1);
    const uint32_t size = reader.u32be();
    reader.skip(kHeaderSize - kSizeOffset - 4);
    // The length is at least 44 here, so the subtraction cannot wrap: a 100-byte payload allows 56
    // JPEG bytes.
    if (!reader.ok() || size > kMaxJpegSize || size > length - kHeaderSize)
        return false;
    out->jpeg = QByteArray(payload + kHeaderSize, int(size));
    return true;
}
