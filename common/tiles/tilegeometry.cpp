/*
 * Computes the numbers behind a video tile's pointer, wheel, aspect, colour and grid handling,
 * working from the arguments alone. ptzMove measures the pointer's offset from the centre on both
 * axes, takes the speed from the longer one and chooses between a straight and a diagonal
 * direction. aspectFor returns zeros when no aspect is to be kept. applyColorAdjust works in two
 * stages, brightness and contrast on RGB, then hue and saturation through HSV.
 */
#include "common/tiles/tilegeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tilegeometry {

namespace {
int ceilDiv(int value, int step)
{
    if (step <= 0)
        return 0;
    return (value + step - 1) / step;
}
} // namespace

PtzMove ptzMove(int x, int y, int halfWidth, int halfHeight)
{
    const int dx = x - halfWidth;
    const int dy = y - halfHeight;
    const double heightRatio = halfWidth ? double(halfHeight) / halfWidth : 0.0;
    const double widthRatio = halfHeight ? double(halfWidth) / halfHeight : 0.0;
    if (std::abs(dx) > std::abs(dy)) {
        // Speed counts fifths of the half width, rounded up: with 160 a fifth is 32, so an offset
        // of 100 gives 4.
        const int speed = ceilDiv(std::abs(dx), halfWidth / 5);
        // t is the height of the tile's diagonal at this x. For a 160x120 half size and x 40 it is
        // 30, so a move turns diagonal above y 75, halfway between 30 and the centre at 120, or
        // below y 165.
        const int t = static_cast<int>((dx < 0 ? x : 2 * halfWidth - x) * heightRatio);
        bool diagonal;
        PtzDirection diag, straight = dx < 0 ? PtzDirection::Left : PtzDirection::Right;
        if (dy < 0) {
            diagonal = y < t + (halfHeight - t) / 2;
            diag = dx < 0 ? PtzDirection::LeftUp : PtzDirection::RightUp;
        } else {
            diagonal = y > halfHeight + (halfHeight - t) / 2;
            diag = dx < 0 ? PtzDirection::LeftDown : PtzDirection::RightDown;
        }
        return {diagonal ? diag : straight, speed};
    }
    const int speed = ceilDiv(std::abs(dy), halfHeight / 5);
    // The same test with the axes exchanged; equal offsets land here too.
    const int t = static_cast<int>((dy < 0 ? y : 2 * halfHeight - y) * widthRatio);
    bool diagonal;
    PtzDirection diag, straight = dy < 0 ? PtzDirection::Up : PtzDirection::Down;
    if (dx < 0) {
        diagonal = x < t + (halfWidth - t) / 2;
        diag = dy < 0 ? PtzDirection::LeftUp : PtzDirection::LeftDown;
    } else {
        diagonal = x > halfWidth + (halfWidth - t) / 2;
        diag = dy < 0 ? PtzDirection::RightUp : PtzDirection::RightDown;
    }
    return {diagonal ? diag : straight, speed};
}

int wheelSpeed(int runningSpeed, int notches)
{
    // The first event sets the speed from its notches; later ones change it by one step whatever
    // their size. Stepping down from 1 gives 0, which the next event treats as not running.
    if (notches > 0)
        return std::min(runningSpeed ? runningSpeed + 1 : notches, 5);
    if (notches < 0)
        return std::max(runningSpeed ? runningSpeed - 1 : notches, -5);
    return runningSpeed;
}

Aspect aspectFor(int w, int h, int option)
{
    switch (option) {
    case 1: {
        int d = h;
        // Low picture heights are replaced before the ratio is taken, so 704x240 gets the aspect
        // of 704x480.
        if (w == 704 && (h == 576 || h == 288 || h <= 240))
            d = 480;
        else if (w == 352 && h == 288)
            d = 240;
        else if (w == 176 && h == 144)
            d = 120;
        else if (w > 704 && h <= 240)
            d = 480;
        return {double(d) / w, double(w) / d};
    }
    case 2:
        return {0.75, 1.3333333333333333};
    case 3:
        return {0.5625, 1.7777777777777777};
    default:
        return {0, 0};
    }
}

void applyColorAdjust(QImage &image, int saturation, int hue, int brightness, int contrast)
{
    if (!saturation && !hue && !brightness && !contrast)
        return;
    // The loop below reads each line as 32-bit QRgb values, so other formats are converted first.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double sat = saturation / 100.0;
    const double bright = brightness * 127 / 100.0;
    const double cf = contrast / 100.0 + 1;
    auto clamp = [](double v) { return std::clamp(static_cast<int>(v), 0, 255); };
    for (int yy = 0; yy < image.height(); ++yy) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(yy));
        for (int xx = 0; xx < image.width(); ++xx) {
            const QRgb px = line[xx];
            // Contrast scales around 127: at 100 the factor is 2 and 150 becomes 173. Results may
            // leave 0..255 here and are clamped when stored.
            const int r1 = static_cast<int>(std::floor((qRed(px) + bright - 127) * cf)) + 127;
            const int g1 = static_cast<int>(std::floor((qGreen(px) + bright - 127) * cf)) + 127;
            const int b1 = static_cast<int>(std::floor((qBlue(px) + bright - 127) * cf)) + 127;
            if (hue == 0 && saturation == 0) {
                line[xx] = qRgba(clamp(r1), clamp(g1), clamp(b1), 255);
                continue;
            }
            const double r = r1 / 255.0, g = g1 / 255.0, b = b1 / 255.0;
            const double v = std::max({r, g, b});
            const double m = std::min({r, g, b});
            // Greys have no hue, and v - m would be a zero divisor below.
            if (v == m) {
                line[xx] = qRgba(clamp(r1), clamp(g1), clamp(b1), 255);
                continue;
            }
            double h;
            if (v == r)
                h = 60 * (g - b) / (v - m) + (g < b ? 360 : 0);
            else if (v == g)
                h = 60 * (b - r) / (v - m) + 120;
            else
                h = 60 * (r - g) / (v - m) + 240;
            const double s = v == 0 ? 0 : 1 - m / v;
            // Hue is in degrees and wraps, so 350 plus 30 becomes 20 and the sector index below
            // stays in 0..5.
            double hh = h + hue;
            while (hh < 0)
                hh += 360;
            while (hh >= 360)
                hh -= 360;
            const double ss = std::min(s + sat, 1.0);
            const int i = static_cast<int>(std::floor(hh / 60));
            const double f = hh / 60 - i;
            const double p = v * (1 - ss), q = v * (1 - ss * f), t = v * (1 - ss * (1 - f));
            double rr, gg, bb;
            switch (i) {
            case 0: rr = v; gg = t; bb = p; break;
            case 1: rr = q; gg = v; bb = p; break;
            case 2: rr = p; gg = v; bb = t; break;
            case 3: rr = p; gg = q; bb = v; break;
            case 4: rr = t; gg = p; bb = v; break;
            default: rr = v; gg = p; bb = q; break;
            }
            line[xx] = qRgba(clamp(rr * 255), clamp(gg * 255), clamp(bb * 255), 255);
        }
    }
}

int gridCellAt(int position, int step, int count)
{
    if (count <= 0)
        return 0;
    if (step <= 0 || position <= step)
        return 0;
    int c = 1;
    // A position on a boundary belongs to the cell before it: with step 10, 20 is in cell 1 and 21
    // in cell 2.
    while (position > (c + 1) * step)
        ++c;
    return std::min(c, count - 1);
}

} // namespace tilegeometry
