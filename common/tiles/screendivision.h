#pragma once

#include <QLine>
#include <QRect>
#include <QVector>

// The screen divisions of a video window, stored as their tile counts.
enum ScreenDivision {
    DIV_1X1 = 1,
    DIV_2X2 = 4,
    DIV_1_7 = 8,
    DIV_3X3 = 9,
    DIV_2_8 = 10,
    DIV_1_12 = 13,
    DIV_4X4 = 16,
    DIV_5X5 = 25,
    DIV_6X5 = 30,
    DIV_32 = 32,
    DIV_6X6 = 36,
    DIV_7X7 = 49,
    DIV_8X8 = 64,
};

constexpr int KY_RING_SIZE = 64;
constexpr int KY_EXTRA_TILE_INDEX = 1024;

namespace screendivision {

// One of the 13 tile counts.
bool isDivision(int tiles);
// The division laid out for a stored value: anything else becomes 4x4.
int layoutDivision(int tiles);
// Columns and rows of the division's grid.
QSize grid(int tiles);
// The cells of a division in placing order, for a video area of width x
// height (x, y, w, h; the single cell of 1x1 is the whole area).
QVector<QRect> cells(int tiles, int width, int height);
// The grid lines inside the area (excluding its outline), y measured from 0.
QVector<QLine> lines(int tiles, int width, int height);
// The smallest of 1, 4, 9, 16, 25, 30, 32, 36, 49, 64 holding count tiles.
int squareDivisionFor(int count);
// The smallest of the 13 divisions holding count tiles (1 for 0 or less,
// 64 for more than 64).
int smallestDivisionFor(int count);

// A tile's rectangle inside its cell: a 1-pixel margin for the grid lines,
// centred with the picture aspect when one is set, and in bar mode (the
// rendering library adds a 16-pixel bar above and below) the 32 bar pixels
// added to the fitted height. A cell with no room for a picture (beside the
// bars) is filled as a stretched picture's; the tile never leaves its cell.
QRect fitInCell(const QRect &cell, double widthPerHeight, double heightPerWidth, bool barMode);

// Whether position i lies on the page first..last (which may wrap past 63).
inline bool onPage(int i, int first, int last)
{
    return first <= last ? (i >= first && i <= last) : (i >= first || i <= last);
}

// A one-site page: start and end for a division and a channel count.
struct SitePage
{
    int first;
    int last;
};
SitePage sitePage(int tiles, int current, int channelCount);

} // namespace screendivision
