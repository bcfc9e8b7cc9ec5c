/*
 * Turns a PDF into images through the external pdftoppm program and measures what is on them. The
 * measuring functions clip the given rectangle to the picture first, so one that reaches over the
 * edge is harmless and one outside it finds nothing.
 */
#include "tests/support/pdfpages.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int kRenderWaitMs = 60000;

} // namespace

QList<QImage> renderPdfPages(const QString &pdf, double dpi, QString *error)
{
    QList<QImage> pages;
    // Deleted with its files on return; the images are loaded into memory by then.
    QTemporaryDir folder;
    QProcess render;
    render.setProcessChannelMode(QProcess::MergedChannels);
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, folder.filePath("page")});
    // The wait also fails when pdftoppm could not be started, so a missing program takes this path
    // as well.
    if (!render.waitForFinished(kRenderWaitMs) || render.exitStatus() != QProcess::NormalExit ||
        render.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pdftoppm failed on %1: %2").arg(pdf, QString::fromLocal8Bit(render.readAll()));
        return pages;
    }
    // page-1.png, page-2.png ... (zero-padded for more pages): name order is page order.
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        pages.append(QImage(folder.filePath(file)));
    if (pages.isEmpty() && error)
        *error = QStringLiteral("pdftoppm made no page of %1").arg(pdf);
    return pages;
}

QRect inkBounds(const QImage &page, const QRect &region, int whiteLevel)
{
    const QRect area = region.intersected(page.rect());
    // The bounds start inside out, so the first ink pixel sets all four. For x from 0 to 99, left
    // starts at 100 and right at -1; without ink right stays below left and the result is an empty
    // rectangle.
    int left = area.right() + 1, top = area.bottom() + 1, right = area.left() - 1, bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = page.pixel(x, y);
            // The darkest channel decides, so coloured print counts as ink: pure red has a minimum
            // of 0.
            if (qMin(qRed(pixel), qMin(qGreen(pixel), qBlue(pixel))) >= whiteLevel)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

double screenPrinterDpi()
{
    QPrinter probe(QPrinter::ScreenResolution);
    return probe.resolution();
}

namespace {

template <typename Test> int countPixels(const QImage &picture, const QRect &rect, Test test)
{
    int count = 0;
    const QRect area = rect.intersected(picture.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(picture.pixelColor(x, y)) ? 1 : 0;
    return count;
}

constexpr int kDarkGray = 96;

} // namespace

int pixelsOf(const QImage &picture, const QRect &rect, const QColor &color)
{
    return countPixels(picture, rect, [&color](const QColor &pixel) { return pixel == color; });
}

int darkPixels(const QImage &picture, const QRect &rect)
{
    // qGray weighs the channels 11:16:5, so saturated colours can count as dark: pure red gives 87
    // and pure blue 39, but pure green 127.
    return countPixels(picture, rect, [](const QColor &pixel) { return qGray(pixel.rgb()) < kDarkGray; });
}
