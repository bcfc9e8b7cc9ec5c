#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// Checks on grabbed live tiles: the emulator's test pattern shows several
// saturated hues; the bars and an empty tile are dark.

// Share of a region's pixels in each of six hue sectors (saturated only),
// and the share of dark pixels.
struct Colours
{
    int sectors = 0; // sectors holding at least 1 % of the pixels
    double dark = 0; // share of pixels darker than 24
};

// Every second pixel of the region both ways; a region reaching past the
// picture counts only its part inside.
inline Colours coloursOf(const QImage &image, const QRect &region)
{
    int counts[6] = {};
    int dark = 0, total = 0;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QColor c(image.pixel(x, y));
            ++total;
            if (c.value() < 24)
                ++dark;
            if (c.hsvSaturation() > 120 && c.value() > 80 && c.hsvHue() >= 0)
                ++counts[c.hsvHue() / 60 % 6];
        }
    Colours out;
    for (int n : counts)
        if (total && n * 100 >= total)
            ++out.sectors;
    out.dark = total ? double(dark) / total : 1.0;
    return out;
}
