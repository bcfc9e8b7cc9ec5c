#pragma once

#include <cstdint>

namespace ferrow {

// The integer brightness, contrast, saturation and hue adjustment of one
// frame. Contrast and saturation are gains in 1/512 around 512, brightness is
// a luma offset and hue a rotation of the chroma plane in degrees; sine and
// cosine are taken once, in 1/4096, truncated toward zero.
class ColorTransform
{
public:
    ColorTransform(int brightness, int contrast, int saturation, int hue);

    bool touchesLuma() const { return m_touchesLuma; }
    bool touchesChroma() const { return m_touchesChroma; }

    uint8_t luma(uint8_t y) const;
    void chroma(uint8_t& u, uint8_t& v) const;

private:
    int64_t m_brightness;
    int64_t m_contrastGain;
    int64_t m_saturationGain;
    int64_t m_sine;
    int64_t m_cosine;
    bool m_touchesLuma;
    bool m_touchesChroma;
};

} // namespace ferrow
