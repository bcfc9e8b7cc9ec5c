#pragma once

#include "common/unit/zarimevents.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstdint>

// Media frames: every picture and sound block a unit streams is a 64-byte
// header of big-endian words followed by the coded data.

// Bits of the header's `flags` word.
constexpr uint32_t ZARIM_FRAME_COVERT = 0x8000;

// Bits of the header's `kind` word.
constexpr uint32_t ZARIM_FRAME_VIDEO = 0x1;
constexpr uint32_t ZARIM_FRAME_AUDIO = 0x2;
constexpr uint32_t ZARIM_FRAME_KEY = 0x100;
constexpr uint32_t ZARIM_FRAME_CODEC_MASK = 0x70000;
// Video coding: H.264; any other coding value is JPEG.
constexpr uint32_t ZARIM_VIDEO_H264 = 0x10000;
// Audio codings.
constexpr uint32_t ZARIM_AUDIO_PCM = 0x10000;
constexpr uint32_t ZARIM_AUDIO_ADPCM_32K = 0x20000;
constexpr uint32_t ZARIM_AUDIO_G723_24K = 0x40000;

// A frame's `eventWord` carries the unit event bits of common/unit/zarimevents.h.

// The header in host order. Parsed from (and written to) the wire with the
// byte-order helpers, never by casting over a receive buffer.
struct zarimFrameHeader
{
    static constexpr size_t kSize = 64;
    // Largest data part a frame may announce; a unit's biggest key frame is a
    // small fraction of this.
    static constexpr uint32_t kMaxDataSize = 16u * 1024u * 1024u;

    uint32_t word0 = 0;     // offset 0, not read
    uint32_t channel = 0;   // 4
    uint32_t flags = 0;     // 8
    uint32_t kind = 0;      // 12
    uint32_t width = 0;     // 16
    uint32_t height = 0;    // 20
    uint32_t size = 0;      // 24: data bytes after the header
    uint32_t time = 0;      // 28: seconds since 1970, unit clock, shown as UTC
    uint32_t word32 = 0;    // 32, not read
    uint32_t eventWord = 0; // 36
    uint8_t reserved40[5] = {};
    uint8_t dst = 0;        // 45: 1 when daylight saving time is in effect
    uint8_t reserved46[18] = {};

    bool isVideo() const { return kind & ZARIM_FRAME_VIDEO; }
    bool isAudio() const { return kind & ZARIM_FRAME_AUDIO; }
    bool isKey() const { return kind & ZARIM_FRAME_KEY; }
    bool isCovert() const { return flags & ZARIM_FRAME_COVERT; }
    uint32_t coding() const { return kind & ZARIM_FRAME_CODEC_MASK; }
    bool isH264() const { return coding() == ZARIM_VIDEO_H264; }

    // Reads the header at the start of a frame of `length` bytes (header and
    // data). Fails with a reason when the frame is shorter than the header,
    // or when `size` announces more data than the frame holds or than
    // kMaxDataSize. Bytes past 64 + size are ignored.
    static bool parse(const void *frame, size_t length, zarimFrameHeader &out, QString *error = nullptr);
    static bool parse(const QByteArray &frame, zarimFrameHeader &out, QString *error = nullptr)
    {
        return parse(frame.constData(), size_t(frame.size()), out, error);
    }

    // The 64 wire bytes of this header.
    QByteArray toBytes() const;
};
static_assert(sizeof(zarimFrameHeader) == zarimFrameHeader::kSize, "the header is 64 bytes on the wire");

// One whole frame owned by value: what crosses threads and fills queues.
struct ZarimMediaFrame
{
    zarimFrameHeader header;
    QByteArray data; // exactly header.size bytes

    // Splits a received frame into an owned header and data copy.
    static bool fromBytes(const QByteArray &frame, ZarimMediaFrame &out, QString *error = nullptr);
    // Header followed by data, as a unit sends it.
    QByteArray toBytes() const { return header.toBytes() + data; }
};

Q_DECLARE_METATYPE(zarimFrameHeader)
Q_DECLARE_METATYPE(ZarimMediaFrame)

// The text a tile shows for a picture's time: the unit's clock as a UTC date
// and time in the program's short format, followed by " DST" when flagged.
QString zarimFrameTimeText(uint32_t time, bool dst, const QString &dateTimeFormat);
