#include "renderer/core/osdscale.h"

#include <algorithm>
#include <cmath>

namespace ferrow {

namespace {
// Ratios beyond this are taken as this: the bars of a tile stay a small
// part of the largest window a surface takes.
constexpr double kMaxRatio = 8.0;
} // namespace

void OsdScale::setRatio(double ratio, const OsdIcons& icons, const QFont& font)
{
    if (!(ratio > 0.0))
        ratio = 1.0;
    ratio = std::min(ratio, kMaxRatio);
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    m_barHeight = pixels(kBarHeight);
    m_iconSize = pixels(OsdIcons::kSize);
    m_iconAreaWidth = pixels(kIconAreaWidth);
    for (int i = 0; i < OsdIcons::Count; ++i) {
        if (ratio == 1.0) {
            m_icons[i] = QImage();
            continue;
        }
        const QImage original(icons.bits(OsdIcons::Icon(i)), OsdIcons::kSize, OsdIcons::kSize,
                              OsdIcons::kSize * 4, QImage::Format_RGB32);
        // Nearest pixel: a transparent (zero) pixel stays zero, and the
        // icons' edges stay as sharp as at 100 %.
        m_icons[i] = original.scaled(m_iconSize, m_iconSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    }
    m_font = font;
    m_font.setPixelSize(pixels(kFontPixelSize));
}

int OsdScale::pixels(int units) const
{
    return int(std::lround(units * m_ratio));
}

const uint8_t* OsdScale::iconBits(const OsdIcons& icons, OsdIcons::Icon icon) const
{
    const QImage& scaled = m_icons[icon];
    // Rows of a 32-bit picture are whole pixels wide: no padding between them.
    return scaled.isNull() ? icons.bits(icon) : scaled.constBits();
}

} // namespace ferrow
