#pragma once

#include "common/tiles/zarimcanvas.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QRect>
#include <QScreen>
#include <QString>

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

// Pixels of the region brighter than the bars' dark background (their text).
inline int brightPixels(const QImage &image, const QRect &region)
{
    int n = 0;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (QColor(image.pixel(x, y)).value() > 150)
                ++n;
    return n;
}

// Share of the region's pixels that differ between two pictures.
inline double changedShare(const QImage &a, const QImage &b, const QRect &region)
{
    int changed = 0, total = 0;
    const QRect r = region.intersected(a.rect()).intersected(b.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            ++total;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 30)
                ++changed;
        }
    return total ? double(changed) / total : 0.0;
}

// The whole screen of the test's X server.
inline QImage grabScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// The part of the tile's picture area (inside the bars Ferrow draws above
// and below it) that is on the screen; empty when less than half of it is:
// the main window may be wider than the X server's screen.
inline QRect pictureOnScreen(const ZarimCanvas *tile, const QImage &screen)
{
    constexpr int kBar = 16, kMargin = 4;
    const QRect area(tile->mapToGlobal(QPoint(0, 0)), tile->size());
    const QRect picture = area.adjusted(kMargin, kBar + kMargin, -kMargin, -kBar - kMargin);
    const QRect shown = picture.intersected(screen.rect());
    const qint64 full = qint64(picture.width()) * picture.height();
    return qint64(shown.width()) * shown.height() * 2 >= full ? shown : QRect();
}

// What keeps the screen from showing a picture (colour bars, not dark) in
// every given tile that is on it, and at least `least` of them; empty when
// nothing does.
inline QString picturesMissing(const QList<const ZarimCanvas *> &tiles, const QImage &screen, int least)
{
    int checked = 0;
    for (int i = 0; i < tiles.size(); ++i) {
        const QRect picture = pictureOnScreen(tiles[i], screen);
        if (picture.isEmpty())
            continue;
        const Colours c = coloursOf(screen, picture);
        if (c.dark >= 0.5 || c.sectors < 3)
            return QStringLiteral("tile %1 shows no picture").arg(i);
        ++checked;
    }
    return checked >= least ? QString() : QStringLiteral("%1 tiles on the screen").arg(checked);
}

