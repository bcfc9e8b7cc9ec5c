#pragma once

#include "common/tiles/zarimcanvas.h"
#include "tests/support/camerapicture.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>

// Checks on grabbed live tiles: the emulator's pictures show several
// saturated hues and name their camera (camerapicture.h); the bars and an
// empty tile are dark.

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


// The smallest tile whose picture on the screen still shows its camera's
// code block readably.
constexpr QSize kLeastReadableTile(80, 60);

inline bool readableOnScreen(const ZarimCanvas *tile)
{
    return tile->width() >= kLeastReadableTile.width() && tile->height() >= kLeastReadableTile.height();
}

// The camera a tile's picture on the screen names.
inline CameraPicture cameraOnScreen(const ZarimCanvas *tile, const QImage &screen)
{
    const QRect picture = pictureOnScreen(tile, screen);
    if (picture.isEmpty()) {
        CameraPicture none;
        none.problem = QStringLiteral("the tile's picture is not on the screen");
        return none;
    }
    return readCameraPicture(screen, picture);
}

// The camera the last picture a tile decoded names; the picture in `last`.
inline CameraPicture cameraOfTile(ZarimCanvas *tile, QImage *last = nullptr)
{
    QImage image;
    if (!tile->getLastImage(&image) || image.isNull()) {
        CameraPicture none;
        none.problem = QStringLiteral("the tile has no picture");
        return none;
    }
    if (last)
        *last = image;
    return readCameraPicture(image);
}
