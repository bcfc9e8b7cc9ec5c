#pragma once

#include "common/media/ccoderg723.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// The owner's side of the sound coder (a playback view while its sound is on,
// the audio-listen connection): opens and closes a CCoderG723 and turns one
// audio frame of any of the three codings into an owned PCM block.
class ZarimAudioDecoder
{
public:
    // Decoded bytes per coded bytes of a coding, fixed by a view's first sound
    // frame to count its pre-buffer.
    struct Ratio
    {
        int pcm = 0;
        int coded = 0;
        bool isValid() const { return pcm > 0 && coded > 0; }
    };
    static Ratio ratioFor(uint32_t kind);

    // openAudioDecoder: a new coder with fresh state.
    bool open();
    // closeAudioDecoder.
    void close() { m_coder.reset(); }
    bool isOpen() const { return bool(m_coder); }

    // One audio frame's data and its header `kind`. PCM is copied as it is;
    // ADPCM and G.726 need an open coder. False (with a reason) when no sound
    // came out: no coder, a short ADPCM frame, an empty or odd PCM block.
    bool decode(uint32_t kind, const uint8_t *data, size_t length, QByteArray *pcm, QString *error = nullptr);
    bool decode(uint32_t kind, const QByteArray &data, QByteArray *pcm, QString *error = nullptr)
    {
        return decode(kind, reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()), pcm, error);
    }

private:
    std::unique_ptr<CCoderG723> m_coder;
};
