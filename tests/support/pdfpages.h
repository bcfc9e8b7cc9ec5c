#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

// The pages of a PDF file as pictures, rendered by pdftoppm at `dpi` (at the
// printer's resolution one page pixel is one picture pixel). Empty, with the
// reason in *error, when the file cannot be rendered.
QList<QImage> renderPdfPages(const QString &pdf, double dpi, QString *error = nullptr);

// The bounding rectangle of what is printed inside `region` of a page: the
// pixels whose darkest channel is below `whiteLevel`. Empty when none.
QRect inkBounds(const QImage &page, const QRect &region, int whiteLevel = 200);

// The resolution of a printer in screen-resolution mode: device pixels per
// inch, so a page rendered at it has the printer's pixels.
double screenPrinterDpi();

// Pixels of exactly that colour inside the rectangle.
int pixelsOf(const QImage &picture, const QRect &rect, const QColor &color);
// Pixels near black inside the rectangle (printed text has soft edges).
int darkPixels(const QImage &picture, const QRect &rect);
