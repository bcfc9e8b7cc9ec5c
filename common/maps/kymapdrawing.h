#pragma once

#include <QFont>
#include <QImage>
#include <QSize>

// Pieces the map's item widgets and link icons share.

// A pixel position computed in floating point, truncated toward zero and
// kept within int (thousandths far outside 0..1000 come from hand-edited
// files).
int mapPixel(double value);

// The part of the picture at (x, y) of the given size, ARGB32 premultiplied;
// transparent where it leaves the picture (all of it without a picture).
QImage mapBackground(const QImage *picture, int x, int y, const QSize &size);

// The labels' font: a sans face of 9 points, normal weight.
QFont mapLabelFont();

// Widgets are moved no further than Qt's widget size limit: positions from a
// file may be anywhere in int.
int mapWidgetCoordinate(int value);
