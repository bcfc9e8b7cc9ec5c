/*
 * Converts a tile count into the rectangles and separator lines of a video window, and works out
 * the picture area in a cell and the channels on a page. cells and lines both map the count
 * through layoutDivision and derive the same whole-pixel unit from grid, so separators fall on
 * cell edges. cellTable holds the layouts in grid units, in the order tiles are placed. Nothing is
 * kept between calls.
 */
#include "common/tiles/screendivision.h"

#include <algorithm>

namespace screendivision {

namespace {
// Must stay ascending, since smallestDivisionFor returns the first entry that fits.
const int kDivisions[] = {1, 4, 8, 9, 10, 13, 16, 25, 30, 32, 36, 49, 64};
// Also ascending. It leaves out 8, 10 and 13, so a count of 10 gives 16 here but 10 from the full
// list.
const int kSquareDivisions[] = {1, 4, 9, 16, 25, 30, 32, 36, 49, 64};

struct Cell
{
    // Column and row, then column span and row span, in grid units.
    int c, r, cs, rs;
};

QVector<Cell> cellTable(int tiles)
{
    QVector<Cell> out;
    switch (tiles) {
    case DIV_1_7:
        out = {{0, 0, 3, 3}, {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 2, 1, 1},
               {0, 3, 1, 1}, {1, 3, 1, 1}, {2, 3, 1, 1}, {3, 3, 1, 1}};
        break;
    case DIV_2_8:
        out = {{0, 0, 2, 2}, {2, 0, 2, 2}};
        for (int r = 2; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out.append({c, r, 1, 1});
        break;
    case DIV_1_12:
        out = {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 2, 2}, {3, 1, 1, 1},
               {0, 2, 1, 1}, {3, 2, 1, 1}, {0, 3, 1, 1}, {1, 3, 1, 1}, {2, 3, 1, 1}, {3, 3, 1, 1}};
        break;
    case DIV_32:
        // One 2x2 cell, 8 beside it, 18 in the next three rows and 5 in the last make 32; the
        // bottom right grid position stays empty.
        out = {{0, 0, 2, 2}};
        for (int r = 0; r < 2; ++r)
            for (int c = 2; c < 6; ++c)
                out.append({c, r, 1, 1});
        for (int r = 2; r < 5; ++r)
            for (int c = 0; c < 6; ++c)
                out.append({c, r, 1, 1});
        for (int c = 0; c < 5; ++c)
            out.append({c, 5, 1, 1});
        break;
    default: {
        const QSize g = grid(tiles);
        for (int r = 0; r < g.height(); ++r)
            for (int c = 0; c < g.width(); ++c)
                out.append({c, r, 1, 1});
    }
    }
    return out;
}
} // namespace

bool isDivision(int tiles)
{
    return std::find(std::begin(kDivisions), std::end(kDivisions), tiles) != std::end(kDivisions);
}

int layoutDivision(int tiles)
{
    return isDivision(tiles) ? tiles : DIV_4X4;
}

QSize grid(int tiles)
{
    switch (layoutDivision(tiles)) {
    case DIV_1X1: return {1, 1};
    case DIV_2X2: return {2, 2};
    case DIV_3X3: return {3, 3};
    case DIV_5X5: return {5, 5};
    case DIV_6X5: return {6, 5};
    case DIV_32:
    case DIV_6X6: return {6, 6};
    case DIV_7X7: return {7, 7};
    case DIV_8X8: return {8, 8};
    default: return {4, 4};
    }
}

QVector<QRect> cells(int tiles, int width, int height)
{
    tiles = layoutDivision(tiles);
    if (tiles == DIV_1X1)
        return {QRect(0, 0, width, height)};
    const QSize g = grid(tiles);
    // Whole-pixel division leaves any remainder unused at the right and bottom: 1000 pixels over 6
    // columns give 166 each and 4 left over.
    const int u = width / g.width();
    const int v = height / g.height();
    QVector<QRect> out;
    for (const Cell &cell : cellTable(tiles))
        out.append(QRect(cell.c * u, cell.r * v, cell.cs * u, cell.rs * v));
    return out;
}

QVector<QLine> lines(int tiles, int width, int height)
{
    tiles = layoutDivision(tiles);
    const QSize g = grid(tiles);
    const int u = width / g.width();
    const int v = height / g.height();
    auto vx = [&](int x, int y0, int y1) { return QLine(x, y0, x, y1); };
    auto hy = [&](int y, int x0, int x1) { return QLine(x0, y, x1, y); };
    QVector<QLine> out;
    switch (tiles) {
    case DIV_1X1:
        break;
    case DIV_1_7:
        out << vx(3 * u, 0, 4 * v) << hy(3 * v, 0, 4 * u) << hy(v, 3 * u, 4 * u) << hy(2 * v, 3 * u, 4 * u)
            << vx(u, 3 * v, 4 * v) << vx(2 * u, 3 * v, 4 * v);
        break;
    case DIV_2_8:
        out << vx(2 * u, 0, 4 * v) << hy(2 * v, 0, 4 * u) << vx(u, 2 * v, 4 * v) << vx(3 * u, 2 * v, 4 * v)
            << hy(3 * v, 0, 4 * u);
        break;
    case DIV_1_12:
        out << vx(u, 0, 4 * v) << vx(3 * u, 0, 4 * v) << hy(v, 0, 4 * u) << hy(3 * v, 0, 4 * u) << vx(2 * u, 0, v)
            << vx(2 * u, 3 * v, 4 * v) << hy(2 * v, 0, u) << hy(2 * v, 3 * u, 4 * u);
        break;
    case DIV_32:
        for (int k = 2; k <= 5; ++k)
            out << vx(k * u, 0, 6 * v) << hy(k * v, 0, 6 * u);
        // The first column and row lines start 2 units in because the 2x2 cell covers the corner.
        out << vx(u, 2 * v, 6 * v) << hy(v, 2 * u, 6 * u);
        break;
    default:
        for (int k = 1; k < g.width(); ++k)
            out << vx(k * u, 0, g.height() * v);
        for (int k = 1; k < g.height(); ++k)
            out << hy(k * v, 0, g.width() * u);
    }
    return out;
}

int smallestDivisionFor(int count)
{
    for (int d : kDivisions)
        if (count <= d)
            return d;
    return DIV_8X8;
}

int squareDivisionFor(int count)
{
    for (int d : kSquareDivisions)
        if (count <= d)
            return d;
    return DIV_8X8;
}

QRect fitInCell(const QRect &cell, double widthPerHeight, double heightPerWidth, bool barMode)
{
    int x = cell.x();
    int y = cell.y();
    const int w = cell.width();
    const int h = cell.height();
    int cw = w - 2;
    int ch = h - 2;
    constexpr int kBars = 32;
    // A cell too small for a picture beside the bars is filled: centring a
    // picture of no size would move the tile past the cell's edge.
    const int pictureHeight = barMode ? ch - kBars : ch;
    if ((widthPerHeight > 0 || heightPerWidth > 0) && cw > 0 && pictureHeight > 0) {
        ch = pictureHeight;
        // Full height is tried first: a 402x202 cell leaves 400x200, and a widthPerHeight of 1.5
        // makes the tile 300 wide, moved right by 50.
        const int tw = static_cast<int>(widthPerHeight * ch);
        if (tw < cw) {
            x += (cw - tw) / 2;
            cw = tw;
        } else {
            // Here the width is the limit: a 322x302 cell leaves 320x300, and 16:9 makes the tile
            // 180 high, moved down by 60.
            const int th = static_cast<int>(heightPerWidth * cw);
            if (th < ch) {
                y += (ch - th) / 2;
                ch = th;
            }
        }
        // The bars were taken off before fitting, so picture and bars end up centred together.
        if (barMode)
            ch += kBars;
    }
    return QRect(x + 1, y + 1, std::max(cw, 0), std::max(ch, 0));
}

SitePage sitePage(int tiles, int current, int channelCount)
{
    tiles = std::max(tiles, 1);
    // Pages start at multiples of tiles: with 4 tiles, channel 5 gives 4..7.
    int first = tiles * (current / tiles);
    int last = first + tiles - 1;
    if (last >= channelCount) {
        // A short last page slides back to stay full: with 6 channels 4..7 becomes 2..5. With 3
        // channels the page is 0..3, so last can pass the final channel.
        first = channelCount - tiles;
        last = channelCount - 1;
        if (first < 0) {
            first = 0;
            last = tiles - 1;
        }
    }
    return {first, last};
}

} // namespace screendivision
