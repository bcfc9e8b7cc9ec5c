#pragma once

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
