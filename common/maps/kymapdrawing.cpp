/*
 * Guards the map widgets' drawing against extreme positions: values are brought into range before
 * they reach an int, a QImage or a widget move.
 */
#include "common/maps/kymapdrawing.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const char kLabelFamily[] = "DejaVu Sans";
constexpr int kLabelPoints = 9;
} // namespace

int mapPixel(double value)
{
    // Tested first, since std::clamp passes NaN through and its conversion to int is undefined. A
    // value of 3e9 ends at 2147483647.
    if (std::isnan(value))
        return 0;
    const double low = std::numeric_limits<int>::min();
    const double high = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, low, high));
}

QImage mapBackground(const QImage *picture, int x, int y, const QSize &size)
{
    const int width = std::max(size.width(), 0), height = std::max(size.height(), 0);
    // Decided in 64 bits before any rectangle is made: x + width may pass the int limit.
    const bool overlaps = picture && !picture->isNull() && qint64(x) < picture->width() &&
                          qint64(y) < picture->height() && qint64(x) + width > 0 && qint64(y) + height > 0;
    if (!overlaps) {
        QImage empty(width, height, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }
    QImage part = picture->copy(x, y, width, height);
    // Skipped for a picture already in this format, which saves a conversion for each background.
    if (part.format() != QImage::Format_ARGB32_Premultiplied)
        part = part.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return part;
}

QFont mapLabelFont()
{
    return QFont(QLatin1String(kLabelFamily), kLabelPoints, QFont::Normal);
}

int mapWidgetCoordinate(int value)
{
    return std::clamp(value, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}
