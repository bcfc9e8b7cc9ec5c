/*
 * Turns one sound frame into a PCM block the caller owns, picking the path from the bits of
 * `kind`. ADPCM and G.726 go through m_coder, so open() must come first; plain PCM is copied
 * without it. The coder lives on between frames because G.726 carries state from one to the next.
 */
#include "common/media/zarimaudiodecoder.h"

#include "common/media/zarimframeheader.h"

namespace {
constexpr int kG726PcmPerBlock = 256, kG726CodedPerBlock = 48;
constexpr int kAdpcmPcmPerBlock = 402, kAdpcmCodedPerBlock = 104;
} // namespace

ZarimAudioDecoder::Ratio ZarimAudioDecoder::ratioFor(uint32_t kind)
{
    // 48 bytes are 384 bits, or 128 codes of 3 bits, and so 256 PCM bytes. An ADPCM block of 104
    // bytes gives 201 samples, or 402 bytes.
    if (kind & ZARIM_AUDIO_G723_24K)
        return {kG726PcmPerBlock, kG726CodedPerBlock};
    if (kind & ZARIM_AUDIO_ADPCM_32K)
        return {kAdpcmPcmPerBlock, kAdpcmCodedPerBlock};
    if (kind & ZARIM_AUDIO_PCM)
        return {1, 1};
    return {};
}

bool ZarimAudioDecoder::open()
{
    // Replacing the coder also drops the old predictor state and any carried bits.
    m_coder = std::make_unique<CCoderG723>();
    return true;
}

bool ZarimAudioDecoder::decode(uint32_t kind, const uint8_t *data, size_t length, QByteArray *pcm, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!pcm)
        return fail(QStringLiteral("no output"));
    // Emptied first, so a failed call never leaves the previous block behind.
    pcm->clear();
    if (!data || length == 0)
        return fail(QStringLiteral("empty sound frame"));

    const bool adpcm = kind & ZARIM_AUDIO_ADPCM_32K;
    const bool g726 = kind & ZARIM_AUDIO_G723_24K;
    if (!adpcm && !g726) {
        if (!(kind & ZARIM_AUDIO_PCM))
            return fail(QStringLiteral("sound frame without a coding"));
        *pcm = QByteArray(reinterpret_cast<const char *>(data), int(length & ~size_t(1)));
        // An odd last byte has been cut off: 321 bytes give 320, and a single byte gives none and
        // fails.
        return !pcm->isEmpty() || fail(QStringLiteral("PCM frame shorter than one sample"));
    }
    if (!m_coder)
        return fail(QStringLiteral("sound is off: no coder"));
    const bool produced = adpcm ? m_coder->decodeAdpcmFrame(data, length) : m_coder->decode24(data, length);
    if (!produced) {
        return fail(adpcm ? QStringLiteral("IMA ADPCM frame of %1 bytes, %2 needed")
                                .arg(length)
                                .arg(CCoderG723::kAdpcmFrameBytes)
                          : QStringLiteral("G.726 frame too short"));
    }
    *pcm = m_coder->outputBytes();
    m_coder->freeBuffer();
    return true;
}
