/*
 * Expands 3-bit G.726 codes and IMA ADPCM frames into 16-bit samples in m_output, which each
 * decode call overwrites. decode24() cuts codes from a bit buffer; decodeCode24() predicts a
 * sample from m_state, adds the scaled difference and lets update() adapt the state. Each code
 * thus depends on those before it, so one G.726 stream must reach one object in order.
 * decodeAdpcmFrame() leaves that state alone, because its blocks carry their own starting values.
 */
#include "common/media/ccoderg723.h"

#include <cstdlib>

namespace {

// ITU-T G.726 tables for 3-bit codes.
constexpr int kDqlnTab[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int kWiTab[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr int kFiTab[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};
constexpr int kPower2[15] = {1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};

// Index of the first table entry above val.
int quan(int val, const int *table, int size)
{
    // With kPower2 this gives the bit length of val: 5 passes 1, 2 and 4 and yields 3, while 0
    // yields 0.
    int i = 0;
    while (i < size && val >= table[i])
        ++i;
    return i;
}

// Multiplies a predictor coefficient by a value in the standard's floating format.
int fmult(int an, int srn)
{
    const int anmag = an > 0 ? an : ((-an) & 0x1FFF);
    const int anexp = quan(anmag, kPower2, 15) - 6;
    // Scales the magnitude to a 6-bit mantissa: 100 has 7 bits, so anexp is 1 and the mantissa 50.
    // Zero gets 32, the smallest normalized mantissa.
    const int anmant = anmag == 0 ? 32 : (anexp >= 0 ? anmag >> anexp : anmag << -anexp);
    const int wanexp = anexp + ((srn >> 6) & 0xF) - 13;
    const int wanmant = (anmant * (srn & 077) + 0x30) >> 4;
    const int retval = wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp);
    // The XOR is negative exactly when the two signs differ.
    return ((an ^ srn) < 0) ? -retval : retval;
}

int reconstruct(bool sign, int dqln, int y)
{
    // Both terms are logarithms, so adding the step size scales the difference. For dqln 373 and y
    // 544, dql is 373 + 136 = 509, dex 3 and dqt 253, which gives dq 15.
    const int dql = dqln + (y >> 2);
    if (dql < 0)
        return sign ? -0x8000 : 0;
    const int dex = (dql >> 7) & 15;
    const int dqt = 128 + (dql & 127);
    const int dq = (dqt << 7) >> (14 - dex);
    // A negative result is the magnitude minus 0x8000, not its plain negation: 15 becomes -32753.
    // Callers must mask the low bits to get the magnitude back.
    return sign ? dq - 0x8000 : dq;
}

// Value in the standard's 11-bit floating format (sign, exponent, mantissa).
int16_t toFloat(int magnitude, bool negative)
{
    const int exp = quan(magnitude, kPower2, 15);
    // A magnitude of 100 has exponent 7 and mantissa 50, hence 448 + 50 = 498. Taking off 0x400
    // for the sign leaves the low ten bits as they were, so fmult() reads the same exponent and
    // mantissa.
    const int value = (exp << 6) + ((magnitude << 6) >> exp);
    return int16_t(negative ? value - 0x400 : value);
}

// IMA ADPCM tables.
constexpr int kImaStep[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66,
    73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449,
    494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272,
    2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493,
    10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the low three bits of a code: small differences shrink the step slowly, large ones
// raise it fast.
constexpr int kImaIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kImaMaxIndex = 88;

int clampSample(int v)
{
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

} // namespace

CCoderG723::CCoderG723() = default;
CCoderG723::~CCoderG723() = default;

bool CCoderG723::decode24(const uint8_t *data, size_t count)
{
    m_output.clear();
    if (!data && count > 0)
        return false;
    const size_t totalBits = size_t(m_bitCount) + count * 8;
    m_output.reserve(totalBits / 3);
    size_t next = 0;
    // Counts carried and unread bits together, so the byte read inside never passes the end of
    // data. One byte in a fresh coder gives 2 codes and leaves 2 bits; the next byte makes 10
    // bits, giving 3 codes and leaving 1.
    while (m_bitCount + (count - next) * 8 >= 3) {
        if (m_bitCount < 3) {
            m_bitBuffer |= uint32_t(data[next++]) << m_bitCount;
            m_bitCount += 8;
        }
        const int code = int(m_bitBuffer & 0x7);
        m_bitBuffer >>= 3;
        m_bitCount -= 3;
        // The decoder works at 14-bit scale; the factor 4 brings samples to 16 bits, and the clamp
        // stops loud ones from wrapping.
        m_output.push_back(int16_t(clampSample(decodeCode24(code) * 4)));
    }
    // Fewer than 3 bits left: keep them, with any byte not read yet.
    while (next < count) {
        m_bitBuffer |= uint32_t(data[next++]) << m_bitCount;
        m_bitCount += 8;
    }
    return !m_output.empty();
}

int CCoderG723::predictorZero() const
{
    int sezi = fmult(m_state.b[0] >> 2, m_state.dq[0]);
    for (int i = 1; i < 6; ++i)
        sezi += fmult(m_state.b[i] >> 2, m_state.dq[i]);
    return sezi;
}

int CCoderG723::predictorPole() const
{
    return fmult(m_state.a[1] >> 2, m_state.sr[1]) + fmult(m_state.a[0] >> 2, m_state.sr[0]);
}

int CCoderG723::stepSize() const
{
    // From 256 up the fast scale factor is used alone. Below that ap sets its share: with yu 800,
    // slow value 544 and ap 128, al is 32 and y becomes 544 + 128 = 672.
    if (m_state.ap >= 256)
        return m_state.yu;
    int y = int(m_state.yl >> 6);
    const int dif = m_state.yu - y;
    const int al = m_state.ap >> 2;
    if (dif > 0)
        y += (dif * al) >> 6;
    else if (dif < 0)
        y += (dif * al + 0x3F) >> 6;
    return y;
}

int CCoderG723::decodeCode24(int code)
{
    code &= 0x07;
    const int sezi = predictorZero();
    const int sez = sezi >> 1;
    const int se = (sezi + predictorPole()) >> 1;
    // Must be taken before update(), which changes the yu, yl and ap it is built from.
    const int y = stepSize();
    const int dq = reconstruct(code & 0x04, kDqlnTab[code], y);
    // The mask strips the 0x8000 offset reconstruct() puts on negative differences.
    const int sr = dq < 0 ? se - (dq & 0x3FFF) : se + dq;
    // Equals the signed difference plus the zero predictor's share alone; update() uses its sign
    // to steer the pole coefficients.
    const int dqsez = sr - se + sez;
    update(y, kWiTab[code], kFiTab[code], dq, sr, dqsez);
    return sr;
}

void CCoderG723::update(int y, int wi, int fi, int dq, int sr, int dqsez)
{
    State &s = m_state;
    const int pk0 = dqsez < 0 ? 1 : 0;
    const int mag = dq & 0x7FFF;

    // Transition detector.
    const int ylint = int(s.yl >> 15);
    const int ylfrac = int(s.yl >> 10) & 0x1F;
    // Derives the jump threshold from the slow scale factor. The initial yl of 34816 gives ylint 1
    // and ylfrac 2, so thr1 is 34 << 1 = 68 and dqthr 51.
    const int thr1 = (32 + ylfrac) << ylint;
    const int thr2 = ylint > 9 ? 31 << 10 : thr1;
    const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
    // Needs a tone flagged by the previous code, so s.td must not be renewed before this line.
    const bool tr = s.td != 0 && mag > dqthr;

    // Quantizer scale factor adaptation.
    s.yu = y + ((wi - y) >> 5);
    if (s.yu < 544)
        s.yu = 544;
    else if (s.yu > 5120)
        s.yu = 5120;
    // yl holds six more fraction bits than yu and moves 1/64 of the way each time. It rests at 64
    // times yu: 34816 with 544 changes by 544 - 544 = 0.
    s.yl += s.yu + ((-s.yl) >> 6);

    int a2p = 0;
    if (tr) {
        // An abrupt change after a tone makes the learned coefficients useless, so prediction
        // restarts from zero.
        s.a[0] = s.a[1] = 0;
        for (int &b : s.b)
            b = 0;
    } else {
        const int pks1 = pk0 ^ s.pk[0];
        // Second pole coefficient.
        a2p = s.a[1] - (s.a[1] >> 7);
        if (dqsez != 0) {
            const int fa1 = pks1 ? s.a[0] : -s.a[0];
            if (fa1 < -8191)
                a2p -= 0x100;
            else if (fa1 > 8191)
                a2p += 0xFF;
            else
                a2p += fa1 >> 5;
            if (pk0 ^ s.pk[1]) {
                // Keeps a2p within 12288 either way; the bounds allow for the step of 0x80 still
                // to come, as in -12160 - 128 = -12288.
                if (a2p <= -12160)
                    a2p = -12288;
                else if (a2p >= 12416)
                    a2p = 12288;
                else
                    a2p -= 0x80;
            } else if (a2p <= -12416) {
                a2p = -12288;
            } else if (a2p >= 12160) {
                a2p = 12288;
            } else {
                a2p += 0x80;
            }
        }
        s.a[1] = a2p;
        // First pole coefficient.
        s.a[0] -= s.a[0] >> 8;
        if (dqsez != 0)
            s.a[0] += pks1 == 0 ? 192 : -192;
        // The first pole's limit depends on the new second one, which is why that is computed
        // first: a2p 0 allows 15360, a2p 12288 only 3072. This keeps the predictor stable.
        const int a1ul = 15360 - a2p;
        if (s.a[0] < -a1ul)
            s.a[0] = -a1ul;
        else if (s.a[0] > a1ul)
            s.a[0] = a1ul;
        // Zero coefficients.
        for (int i = 0; i < 6; ++i) {
            s.b[i] -= s.b[i] >> 8;
            if (dq & 0x7FFF)
                s.b[i] += (dq ^ s.dq[i]) >= 0 ? 128 : -128;
        }
    }

    // Shifts from the far end so no value is overwritten before it moves, and only after the loop
    // above has compared dq with the old history.
    for (int i = 5; i > 0; --i)
        s.dq[i] = s.dq[i - 1];
    if (mag == 0)
        s.dq[0] = int16_t(dq >= 0 ? 0x20 : 0xFC20 - 0x10000);
    else
        s.dq[0] = toFloat(mag, dq < 0);

    s.sr[1] = s.sr[0];
    if (sr == 0)
        s.sr[0] = 0x20;
    else if (sr > 0)
        s.sr[0] = toFloat(sr, false);
    else if (sr > -32768)
        s.sr[0] = toFloat(-sr, true);
    else
        s.sr[0] = int16_t(0xFC20 - 0x10000);

    s.pk[1] = s.pk[0];
    s.pk[0] = pk0;

    // Tone detector.
    s.td = (!tr && a2p < -11776) ? 1 : 0;

    // Adaptation speed control.
    s.dms += (fi - s.dms) >> 5;
    // dml carries two more fraction bits than dms, hence the shifts by 2. Below, ap climbs towards
    // 0x200 while the signal is quiet, tonal or changing, and otherwise decays to favour the slow
    // scale factor.
    s.dml += ((fi << 2) - s.dml) >> 7;
    if (tr)
        s.ap = 256;
    else if (y < 1536)
        s.ap += (0x200 - s.ap) >> 4;
    else if (s.td == 1)
        s.ap += (0x200 - s.ap) >> 4;
    else if (std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3))
        s.ap += (0x200 - s.ap) >> 4;
    else
        s.ap += (-s.ap) >> 4;
}

bool CCoderG723::decodeAdpcmFrame(const uint8_t *frame, size_t length)
{
    m_output.clear();
    if (!frame || length < kAdpcmFrameBytes)
        return false;
    m_output.resize(kAdpcmFrameSamples);
    int16_t *out = m_output.data();
    for (int block = 0; block < kAdpcmBlocks; ++block) {
        const uint8_t *p = frame + block * kAdpcmBlockBytes;
        // Each block starts with a little-endian sample, which is also its first output, and a
        // step index, capped so that it cannot run past kImaStep.
        int sample = int16_t(uint16_t(p[0] | (p[1] << 8)));
        int index = p[2] > kImaMaxIndex ? kImaMaxIndex : p[2];
        *out++ = int16_t(sample);
        // The 100 bytes after the 4-byte header give 200 samples, low nibble first; with the
        // header's sample that makes 201.
        for (size_t i = 4; i < kAdpcmBlockBytes; ++i) {
            for (int nibble = 0; nibble < 2; ++nibble) {
                const int code = nibble == 0 ? (p[i] & 0x0F) : (p[i] >> 4);
                const int step = kImaStep[index];
                // The step was fetched before the index moves, so a code is scaled by the old
                // step. At index 0 the step is 7 and code 7 gives 7 * 15 >> 3 = 13, then the index
                // becomes 8.
                index += kImaIndexChange[code & 7];
                index = index < 0 ? 0 : (index > kImaMaxIndex ? kImaMaxIndex : index);
                // The product form; it rounds differently from the reference's shift-and-add.
                const int diff = (step * (2 * (code & 7) + 1)) >> 3;
                sample = clampSample((code & 8) ? sample - diff : sample + diff);
                *out++ = int16_t(sample);
            }
        }
    }
    return true;
}
