#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// What a saved or printed capture carries besides the picture: the memo
// band, the camera's caption and time stamped on it, the file format chosen
// by the name's ending, and the size a picture takes on a printed page.
namespace KYCapturePicture {

// The white band under the picture that holds the memo line.
constexpr int kMemoBandHeight = 30;
// A printed picture keeps this distance from the paper's left edge (and the
// same on the right), and at least this much paper below everything printed.
constexpr int kPageMargin = 10;

// The picture (24-bit RGB) with the memo band below it; the line is drawn
// in black at (5, picture height + 20).
QImage withMemoBand(const QImage &picture, const QString &memoLine);

// "Lobby DVR : CH3 - Back door" for channel index 2.
QString caption(const QString &siteName, int channel, const QString &cameraName);

// The OSD colour option: 1 yellow, 2 red, 3 green, 4 blue, 5 black, else white.
QColor osdColor(int osdFontColor);

// Caption at (3, 15) and time at (3, 30) (text base points) in the colour.
void stamp(QImage *picture, const QString &caption, const QString &time, const QColor &color);

// "JPG", "PNG" or "BMP" for a name ending in .jpg, .png or .bmp (any case);
// null for any other ending.
const char *formatFor(const QString &path);

enum class SaveResult { Saved, UnknownEnding, WriteFailed };
// Writes the picture under the name as given; an existing file is replaced
// only by a complete new one.
SaveResult save(const QImage &picture, const QString &path);

// The size of a picture printed `top` pixels down a page: no wider than the
// paper's width less both margins (the height shrinks by the truncated share,
// so 704x480 on 600 px becomes 580x396), and no taller than what is left of
// the page's height after `top` and `reservedBelow`.
QSize fitToPage(const QSize &picture, int paperWidth, int pageHeight, int top, int reservedBelow);

} // namespace KYCapturePicture
