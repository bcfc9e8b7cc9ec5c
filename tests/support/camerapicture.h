#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <array>

// Reads which camera a picture of the unit emulator shows
// (tools/unit-emulator/camerapictures.py), from a decoded picture or from a
// screen shot of a tile, at any size down to a tile of 80 x 60 pixels: in
// the middle of the picture a block of 2 x 8 black (0) or white (1) cells,
// with the picture's coloured background all round it, read row by row
//
//     1  0  u3 u2 u1 u0 c6 c5
//     c4 c3 c2 c1 c0 p  0  1
//
// (u the unit's index in the emulator's --units order, c the channel id, p
// their parity), and below it a band of hues that scrolls from picture to
// picture. The block is found from the middle of the region given, so the
// region need only hold the picture roughly (a tile's picture area, with
// black beside a picture shown at its own aspect).
struct CameraPicture
{
    int unit = -1;
    int channel = -1;
    QRect code;      // where the block was found
    QRect motion;    // inside the band that moves
    QString problem; // why the picture could not be read; empty when it was

    bool read() const { return problem.isEmpty(); }
    QString text() const
    {
        return read() ? QStringLiteral("unit %1 channel %2").arg(unit).arg(channel) : problem;
    }
};

namespace camerapicture {

constexpr int kRows = 2, kColumns = 8;
constexpr int kUnitBits = 4, kChannelBits = 7;
// Where the block and the band lie, in fractions of the picture's height.
constexpr double kCodeTop = 0.34, kCodeBottom = 0.62;
constexpr double kMotionTop = 0.68, kMotionBottom = 0.80;
// A cell's colour has its channels this close; the backgrounds are far apart.
constexpr int kNeutralSpread = 70;
constexpr int kBlackBelow = 90, kWhiteAbove = 160;
// The smallest block read: two pixels a cell each way.
constexpr int kLeastCell = 2;

inline bool neutral(QRgb p)
{
    const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
    const int low = std::min({qRed(p), qGreen(p), qBlue(p)});
    return high - low < kNeutralSpread;
}

// The last neutral pixel from `from` on in steps of `step`, inside `bounds`.
inline QPoint neutralEnd(const QImage &image, QPoint from, QPoint step, const QRect &bounds)
{
    QPoint at = from;
    while (bounds.contains(at + step) && neutral(image.pixel(at + step)))
        at += step;
    return at;
}

// 1 white, 0 black, -1 neither: the mean of the cell's middle half.
inline int cellValue(const QImage &image, const QRect &cell)
{
    const QRect middle(cell.x() + cell.width() / 4, cell.y() + cell.height() / 4, std::max(1, cell.width() / 2),
                       std::max(1, cell.height() / 2));
    int sum = 0, n = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (!neutral(p))
                return -1;
            sum += qGray(p);
            ++n;
        }
    const int mean = sum / n;
    return mean > kWhiteAbove ? 1 : mean < kBlackBelow ? 0 : -1;
}

} // namespace camerapicture

inline CameraPicture readCameraPicture(const QImage &image, const QRect &region)
{
    using namespace camerapicture;
    CameraPicture seen;
    const QRect bounds = region.intersected(image.rect());
    const QPoint middle = bounds.center();
    if (bounds.isEmpty() || !neutral(image.pixel(middle))) {
        seen.problem = QStringLiteral("no code block in the middle of the picture");
        return seen;
    }
    // Across the middle row, then up and down each column of cells.
    const int left = neutralEnd(image, middle, QPoint(-1, 0), bounds).x();
    const int right = neutralEnd(image, middle, QPoint(1, 0), bounds).x();
    std::array<int, kColumns> tops{}, bottoms{};
    for (int c = 0; c < kColumns; ++c) {
        const QPoint column(left + (2 * c + 1) * (right - left + 1) / (2 * kColumns), middle.y());
        tops[size_t(c)] = neutralEnd(image, column, QPoint(0, -1), bounds).y();
        bottoms[size_t(c)] = neutralEnd(image, column, QPoint(0, 1), bounds).y();
    }
    std::nth_element(tops.begin(), tops.begin() + kColumns / 2, tops.end());
    std::nth_element(bottoms.begin(), bottoms.begin() + kColumns / 2, bottoms.end());
    seen.code = QRect(QPoint(left, tops[kColumns / 2]), QPoint(right, bottoms[kColumns / 2]));
    if (seen.code.width() < kColumns * kLeastCell || seen.code.height() < kRows * kLeastCell
        || !bounds.adjusted(1, 1, -1, -1).contains(seen.code)) {
        seen.problem = QStringLiteral("no code block in the middle of the picture (%1x%2 at %3,%4)")
                           .arg(seen.code.width())
                           .arg(seen.code.height())
                           .arg(seen.code.x())
                           .arg(seen.code.y());
        return seen;
    }

    int cells[kRows * kColumns] = {};
    for (int i = 0; i < kRows * kColumns; ++i) {
        const int r = i / kColumns, c = i % kColumns;
        const int x0 = seen.code.left() + c * seen.code.width() / kColumns;
        const int x1 = seen.code.left() + (c + 1) * seen.code.width() / kColumns;
        const int y0 = seen.code.top() + r * seen.code.height() / kRows;
        const int y1 = seen.code.top() + (r + 1) * seen.code.height() / kRows;
        cells[i] = cellValue(image, QRect(x0, y0, x1 - x0, y1 - y0));
        if (cells[i] < 0) {
            seen.problem = QStringLiteral("code cell %1 of row %2 is neither black nor white").arg(c).arg(r);
            return seen;
        }
    }
    // The fixed cells, then the parity of the thirteen others.
    constexpr int kLast = kRows * kColumns - 1;
    if (cells[0] != 1 || cells[1] != 0 || cells[kLast - 1] != 0 || cells[kLast] != 1) {
        seen.problem = QStringLiteral("the code's fixed cells are wrong");
        return seen;
    }
    int unit = 0, channel = 0, ones = 0;
    for (int i = 0; i < kUnitBits + kChannelBits; ++i) {
        const int bit = cells[2 + i];
        ones += bit;
        if (i < kUnitBits)
            unit = unit << 1 | bit;
        else
            channel = channel << 1 | bit;
    }
    if ((ones + cells[kLast - 2]) % 2 != 0) {
        seen.problem = QStringLiteral("the code's parity is wrong");
        return seen;
    }
    seen.unit = unit;
    seen.channel = channel;
    // The band, by the picture's height the block gives; its edges left out.
    const double height = (seen.code.height()) / (kCodeBottom - kCodeTop);
    const double top = seen.code.top() - kCodeTop * height;
    const double margin = (kMotionBottom - kMotionTop) * height / 4;
    seen.motion = QRect(QPoint(seen.code.left(), int(top + kMotionTop * height + margin)),
                        QPoint(seen.code.right(), int(top + kMotionBottom * height - margin)))
                      .intersected(bounds);
    return seen;
}

inline CameraPicture readCameraPicture(const QImage &image)
{
    return readCameraPicture(image, image.rect());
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

// Whether the camera's picture moved between two pictures of the same
// place: its band of hues scrolls several pixels a picture even in a
// small tile. A picture that stands still (or the same picture read twice)
// has not.
inline bool cameraPictureMoved(const QImage &earlier, const QImage &later, const CameraPicture &seen)
{
    constexpr double kMovedShare = 0.05;
    return !seen.motion.isEmpty() && changedShare(earlier, later, seen.motion) > kMovedShare;
}
