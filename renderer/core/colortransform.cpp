/*
 * Adjusts single luma and chroma bytes in 64-bit fixed-point arithmetic. The constructor turns the
 * settings into gains, a sine and a cosine once; luma() and chroma() then only multiply, shift
 * down and clamp, and change nothing in the object.
 */
#include "renderer/core/colortransform.h"

#include <cmath>

namespace ferrow {

namespace {
constexpr int64_t kUnitGain = 512;     // gains in 1/512
constexpr int kGainShift = 9;
constexpr double kTrigScale = 4096.0;  // sine and cosine in 1/4096
constexpr int kTrigShift = 12;
constexpr double kPi = 3.1415926;      // as the adjustment was calibrated
constexpr int64_t kLumaBlack = 16;
constexpr int64_t kChromaZero = 128;

// Arithmetic shift right, rounding toward minus infinity, for any sign.
int64_t shiftDown(int64_t value, int bits)
{
    const int64_t divisor = int64_t(1) << bits;
    // Division truncates toward zero, so a negative value is negated, rounded up and negated back:
    // shiftDown(-1, 9) is -((1 + 511) / 512) = -1.
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

uint8_t clampByte(int64_t value)
{
    return value <= 0 ? 0 : value >= 255 ? 255 : uint8_t(value);
}
} // namespace

ColorTransform::ColorTransform(int brightness, int contrast, int saturation, int hue)
    : m_brightness(brightness)
    , m_contrastGain(int64_t(contrast) + kUnitGain)
    , m_saturationGain(int64_t(saturation) + kUnitGain)
    , m_touchesLuma(brightness != 0 || contrast != 0)
    , m_touchesChroma(hue != 0 || saturation != 0)
{
    const double angle = double(hue) * kPi / 180.0;
    m_sine = int64_t(std::sin(angle) * kTrigScale);
    m_cosine = int64_t(std::cos(angle) * kTrigScale);
}

// Contrast scales the distance from black, 16: y 116 at contrast 256 gives 100 * 768 / 512 = 150,
// plus 16 is 166.
uint8_t ColorTransform::luma(uint8_t y) const
{
    // 64-bit arithmetic: any int setting times a byte stays in range.
    return clampByte(shiftDown((int64_t(y) - kLumaBlack) * m_contrastGain, kGainShift) + m_brightness + kLumaBlack);
}

void ColorTransform::chroma(uint8_t& u, uint8_t& v) const
{
    // Both samples are read before either is overwritten, as each result needs both.
    const int64_t cu = int64_t(u) - kChromaZero;
    const int64_t cv = int64_t(v) - kChromaZero;
    const int64_t ru = shiftDown(cu * m_cosine + cv * m_sine, kTrigShift);
    const int64_t rv = shiftDown(cv * m_cosine - cu * m_sine, kTrigShift);
    u = clampByte(shiftDown(ru * m_saturationGain, kGainShift) + kChromaZero);
    v = clampByte(shiftDown(rv * m_saturationGain, kGainShift) + kChromaZero);
}

} // namespace ferrow
