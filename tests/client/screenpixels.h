#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// Pixels of a grabbed screen or window.

// Pixels of the area whose colour lies within `tolerance` of a colour
// between from and to (a vertical gradient as the style sheets draw it).
inline int gradientPixels(const QImage &image, const QRect &area, QColor from, QColor to, int tolerance = 6)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            for (int step = 0; step <= 16; ++step) {
                const double t = step / 16.0;
                if (qAbs(c.red() - (from.red() + t * (to.red() - from.red()))) <= tolerance &&
                    qAbs(c.green() - (from.green() + t * (to.green() - from.green()))) <= tolerance &&
                    qAbs(c.blue() - (from.blue() + t * (to.blue() - from.blue()))) <= tolerance) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

// The dock title bars' gradient (#d2e6fa to #82a0c8).
inline int dockTitlePixels(const QImage &image, const QRect &area)
{
    return gradientPixels(image, area, QColor(0xd2, 0xe6, 0xfa), QColor(0x82, 0xa0, 0xc8));
}
