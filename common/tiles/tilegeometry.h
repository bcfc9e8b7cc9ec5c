#pragma once

#include <QImage>

// Pure rules of a video tile, kept apart from the widget so they can be
// checked with tables.
namespace tilegeometry {

enum class PtzDirection { LeftUp, Left, LeftDown, Up, Down, RightUp, Right, RightDown };

struct PtzMove
{
    PtzDirection direction;
    int speed;
};

// The pan/tilt move for a pointer at (x, y) on a tile whose half size is
// halfWidth x halfHeight. A tile smaller than 10 pixels in either direction
// has no speed step there; the speed is then 0 in that direction rather than
// a division by zero.
PtzMove ptzMove(int x, int y, int halfWidth, int halfHeight);

// The wheel's zoom speed after one event: n notches (delta / 120, toward
// zero) on top of the running speed; 1..5 in, -1..-5 out.
int wheelSpeed(int runningSpeed, int notches);

// Picture aspect kept by the layout for a picture of w x h under the aspect
// option (0 stretch, 1 native, 2 4:3, 3 16:9): heightPerWidth, widthPerHeight.
struct Aspect
{
    double heightPerWidth;
    double widthPerHeight;
};
Aspect aspectFor(int width, int height, int option);

// The brightness/contrast/hue/saturation adjustment of a self-painted
// picture, in place; nothing when all four are 0.
void applyColorAdjust(QImage &image, int saturation, int hue, int brightness, int contrast);

// The column (or row) of a search-grid cell for a position, with cell size
// step and count cells; positions beyond the last full cell belong to it.
int gridCellAt(int position, int step, int count);

// Rate display: pictures per second shown (at most 30) and bytes shown.
inline int shownPictureRate(int counted)
{
    return counted > 30 ? 30 : counted;
}
inline int shownByteRate(int counted)
{
    return counted / 60;
}

} // namespace tilegeometry
