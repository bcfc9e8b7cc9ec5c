#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>

// The playback status reply: the fields the client reads, copied out of the
// receive buffer after its length was checked.
struct ZarimPlaybackStatus
{
    static constexpr size_t kStateOffset = 0;
    static constexpr size_t kAudioOffset = 1128;
    static constexpr int kAudioChannels = 32;
    static constexpr size_t kMinSize = kAudioOffset + kAudioChannels; // 1160
    static constexpr uint32_t kStatePaused = 3;

    uint32_t state = 0;
    std::array<uint8_t, kAudioChannels> channelHasAudio{};
    // Not from the unit: the view found the report older than the play it
    // asked for last (sent before the unit saw that request), so its paused
    // state is no longer the unit's.
    bool pauseOutdated = false;

    // False (nothing read) when the payload is too short for the fields.
    static bool parse(const char *payload, size_t length, ZarimPlaybackStatus *out);
};

// The smart-search statistics reply.
struct ZarimSmartSearchData
{
    static constexpr int kCounts = 60;
    static constexpr size_t kSize = 12 + 5 * kCounts * 4; // 1212

    int channel = 0;
    int dayStart = 0;
    int interval = 0;
    // Motion, alarm, video loss, bookmark, text-in: 60 decimal texts each.
    QStringList lists[5];

    static bool parse(const char *payload, size_t length, ZarimSmartSearchData *out);
};

// The smart-search picture reply; the picture is an owned copy.
struct ZarimSmartSearchJpeg
{
    static constexpr size_t kHeaderSize = 44;
    static constexpr size_t kSizeOffset = 20;
    static constexpr size_t kDstOffset = 16;
    // A unit's search picture is a small JPEG; more is a broken reply.
    static constexpr uint32_t kMaxJpegSize = 8u * 1024u * 1024u;

    int word0 = 0;
    int found = 0;
    int index = 0;
    int time = 0;
    char dst = 0;
    QByteArray jpeg;

    // False when the payload is shorter than its header or than the JPEG
    // size it announces, or the size is over the limit.
    static bool parse(const char *payload, size_t length, ZarimSmartSearchJpeg *out);
};

Q_DECLARE_METATYPE(ZarimPlaybackStatus)
