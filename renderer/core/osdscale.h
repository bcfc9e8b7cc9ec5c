#pragma once

#include "renderer/core/osdicons.h"

#include <QFont>
#include <QImage>

#include <array>

namespace ferrow {

// The on-screen display's sizes in one window's device pixels. The bars are
// laid out in the toolkit's units (16-unit bars, 16 x 16 icons, 11-unit
// text) and drawn at the window's device pixel ratio, so on a screen scaled
// to 200 % they are twice as many pixels and keep their size beside the
// window's other text. At ratio 1 every size is the unscaled one and the
// icons and font are the process's own, so the bars stay pixel for pixel.
class OsdScale
{
public:
    static constexpr int kBarHeight = 16;
    static constexpr int kIconAreaWidth = 96;
    static constexpr int kFontPixelSize = 11;

    // Ratio 1.
    OsdScale() = default;

    // Takes the window's device pixel ratio (anything not above 0 is 1);
    // builds the scaled icons and font once per change.
    void setRatio(double ratio, const OsdIcons& icons, const QFont& font);

    double ratio() const { return m_ratio; }
    // `units` of the toolkit in device pixels.
    int pixels(int units) const;
    int barHeight() const { return m_barHeight; }
    int iconSize() const { return m_iconSize; }
    int iconAreaWidth() const { return m_iconAreaWidth; }
    // Bits of an iconSize() x iconSize() 32-bit picture, top row first;
    // those of `icons` at ratio 1.
    const uint8_t* iconBits(const OsdIcons& icons, OsdIcons::Icon icon) const;
    // The bars' font at this ratio; `font` itself at ratio 1.
    const QFont& font(const QFont& font) const { return m_ratio == 1.0 ? font : m_font; }

private:
    double m_ratio = 1.0;
    int m_barHeight = kBarHeight;
    int m_iconSize = OsdIcons::kSize;
    int m_iconAreaWidth = kIconAreaWidth;
    std::array<QImage, OsdIcons::Count> m_icons;
    QFont m_font;
};

} // namespace ferrow
