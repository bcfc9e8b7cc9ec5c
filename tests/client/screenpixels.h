#pragma once

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryFile>

#include <cstdio>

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

// Whether a pixel belongs to the tool bars' blue gradient (#AAD9FF to #a8c2e2).
inline bool isToolBarBlue(QRgb rgb)
{
    const int r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    return r >= 0xA0 && r <= 0xB4 && g >= 0xBA && g <= 0xE0 && b >= 0xD8;
}

// The main window's tool bar rows below its menu bar, across the window at
// `window` (without its frame) on a picture of the screen: found along a
// column just inside its left edge, where every row's handle lies. Null
// when no tool bar is seen.
inline QRect toolBarBand(const QImage &screen, const QRect &window)
{
    const int x = window.left() + 4;
    int first = -1, last = -1;
    for (int y = window.top(); y < window.top() + window.height() / 2; ++y) {
        if (screen.valid(x, y) && isToolBarBlue(screen.pixel(x, y))) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return first < 0 ? QRect() : QRect(window.left(), first, window.width(), last - first + 1);
}

// The whole screen as the X server shows it, also kept at `path` for a
// look; null when it was not taken. The picture is read from a file of this
// call's own and only then put at `path`: another run of the same test in
// the same build folder may be writing there at that moment.
inline QImage screenShot(const QString &display, const QString &path)
{
    QTemporaryFile own(path + QStringLiteral(".XXXXXX.png"));
    if (!own.open())
        return {};
    own.close();
    if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-display"), display, QStringLiteral("-window"),
                                                     QStringLiteral("root"), own.fileName()})
        != 0)
        return {};
    const QImage image(own.fileName());
    // rename(2) replaces the kept picture at once, as QFile::rename does not.
    if (!image.isNull() && std::rename(QFile::encodeName(own.fileName()), QFile::encodeName(path)) == 0)
        own.setAutoRemove(false);
    return image.convertToFormat(QImage::Format_RGB32);
}
