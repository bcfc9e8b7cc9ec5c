#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

// The units' two ADPCM sound codings to 16-bit linear mono PCM: G.726 at
// 24 kbit/s (3-bit codes, least significant bits first, state kept across
// calls) and IMA ADPCM frames of four standalone 104-byte blocks.
// One coder per user (a playback view, the audio-listen connection), used by
// one thread at a time.
class CCoderG723
{
public:
    static constexpr size_t kAdpcmFrameBytes = 416;
    static constexpr size_t kAdpcmBlockBytes = 104;
    static constexpr int kAdpcmBlocks = 4;
    static constexpr int kAdpcmSamplesPerBlock = 201;
    static constexpr int kAdpcmFrameSamples = kAdpcmBlocks * kAdpcmSamplesPerBlock; // 804

    CCoderG723();
    virtual ~CCoderG723();

    // Decodes every whole 3-bit code of the bits carried from the last call
    // and `count` new bytes: floor((carried + 8 x count) / 3) samples (a
    // 48-byte block from a fresh coder gives 128). Left-over bits stay in the
    // reader for the next call. False when nothing was produced.
    bool decode24(const uint8_t *data, size_t count);
    // Decodes one IMA ADPCM frame into 804 samples. A frame shorter than 416
    // bytes is refused (no output); bytes past 416 are ignored.
    bool decodeAdpcmFrame(const uint8_t *frame, size_t length);

    // Bytes of PCM produced by the last decode, 0 when none.
    int outputSize() const { return int(m_output.size() * sizeof(int16_t)); }
    const int16_t *output() const { return m_output.data(); }
    // The last output as bytes (little-endian host order, as the audio output wants).
    QByteArray outputBytes() const
    {
        return QByteArray(reinterpret_cast<const char *>(m_output.data()), outputSize());
    }
    void freeBuffer() { m_output.clear(); }
    // Bits carried to the next decode24 call.
    int pendingBits() const { return m_bitCount; }

private:
    // G.726 decoder state (ITU-T G.726 names in comments).
    struct State
    {
        long yl = 34816; // slow quantizer scale factor
        int yu = 544;    // fast quantizer scale factor
        int dms = 0;     // short-term average of the code magnitude
        int dml = 0;     // long-term average
        int ap = 0;      // speed control
        int a[2] = {0, 0};                   // pole predictor coefficients
        int b[6] = {0, 0, 0, 0, 0, 0};       // zero predictor coefficients
        int pk[2] = {0, 0};                  // signs of dqsez
        int16_t dq[6] = {32, 32, 32, 32, 32, 32}; // quantized differences, floating format
        int16_t sr[2] = {32, 32};            // reconstructed signal, floating format
        int td = 0;                          // tone detected
    };

    int decodeCode24(int code);
    int predictorZero() const;
    int predictorPole() const;
    int stepSize() const;
    void update(int y, int wi, int fi, int dq, int sr, int dqsez);

    State m_state;
    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
    std::vector<int16_t> m_output;
};
