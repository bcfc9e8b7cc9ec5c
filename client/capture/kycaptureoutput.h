#pragma once

#include "common/capture/kycapturepicture.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;

// Where a capture goes: a printed page, chosen in the print dialog, or the
// operator told that a file was not saved.
namespace KYCaptureOutput {

// A printer in screen resolution (one picture pixel is one device pixel)
// chosen in the print dialog, shown without parent; null when cancelled.
std::unique_ptr<QPrinter> choosePrinter();

struct Page
{
    // Drawn from (10, 40) down, one every 20 pixels.
    QStringList headLines;
    // The picture's top; the memo's base line this far below the picture.
    int pictureTop = KYCapturePicture::kPageMargin;
    int memoGap = 15;
};

// Prints the picture at (10, page.pictureTop), fitted to the page, with the
// head lines above and the memo line below it; false when nothing could be
// painted.
bool print(QPrinter *printer, const QImage &picture, const QString &memo, const Page &page);

// A warning box naming the file when the picture was not saved.
void reportSave(KYCapturePicture::SaveResult result, const QString &path);

} // namespace KYCaptureOutput
