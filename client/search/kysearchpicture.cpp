/*
 * Saves or prints the picture chosen in a thumbnail grid. Both save and print refuse when nothing
 * is selected, then copy what they need out of the grid before a modal dialog runs, because events
 * handled during the dialog can change the grid. Saving passes the received bytes through without
 * encoding them again, while printing decodes them and lets paintPage lay out the page. A
 * thumbnail without image takes the blank picture on both paths.
 */
#include "client/search/kysearchpicture.h"

#include "client/shell/kyfiledialog.h"
#include "client/search/kypreviewer.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/search/kysearchfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

namespace {

constexpr int kBlankWidth = 352;
constexpr int kBlankHeight = 240;

// Free functions have no QObject::tr, so the translation context is named by hand; translations
// are looked up under exactly this name.
QString tr(const char *text)
{
    return QCoreApplication::translate("KYSearchPicture", text);
}

void warn(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QLatin1String(KY_PRODUCT_NAME), text, QMessageBox::Ok);
}

} // namespace

QImage KYSearchPicture::blankPicture()
{
    QImage picture(kBlankWidth, kBlankHeight, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill must come before any use.
    picture.fill(Qt::gray);
    return picture;
}

void KYSearchPicture::save(QWidget *parent, const KYPreviewer &grid, const QString &siteName, int channelNumber)
{
    if (!grid.selectedItem()) {
        warn(parent, tr("Please, select a image."));
        return;
    }
    // What is saved is taken now: the grid may change while the operator chooses.
    const bool noImage = grid.selectedNoImage();
    const QByteArray jpeg = grid.selectedJpeg();
    const QString suggested =
        suggestedPicturePath(QDir::homePath(), siteName, channelNumber, grid.selectedTime(), grid.selectedDst());
    const QString fileName =
        KYFileDialog::getSaveFileName(parent, tr("Save Preview Screen"), suggested, QStringLiteral("JPEG (*.jpg)"));
    // An empty name ends the save silently; nothing has been opened yet.
    if (fileName.isEmpty())
        return;
    const QString shortName = QFileInfo(fileName).fileName();
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so each
    // return before that leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        warn(parent, tr("Cannot open %1 file.").arg(shortName));
        return;
    }
    bool written;
    if (noImage) {
        KY_LOG << "Save Null(black) image";
        // The suffix picks the encoder here: "a.png" is written as PNG, and a name without suffix
        // as JPG. A suffix Qt cannot write makes save() return false and ends in the warning
        // below.
        const QByteArray format = QFileInfo(fileName).suffix().toLatin1();
        written = blankPicture().save(&file, format.isEmpty() ? "JPG" : format.constData());
    } else {
        // write() returns the number of bytes taken, or -1 on an error, so the comparison catches
        // a short write as well as a failed one.
        written = file.write(jpeg) == jpeg.size();
    }
    // A picture only partly written is never left in place of the old file.
    if (!written || !file.commit())
        warn(parent, tr("Cannot write %1 file.").arg(shortName));
}

void KYSearchPicture::paintPage(QPainter &painter, const QString &timeText, const QString &siteName,
                                int channelNumber, const QImage &picture)
{
    painter.drawText(10, 40, timeText);
    painter.drawText(10, 60, siteName + QStringLiteral(" - CH:") + QString::number(channelNumber));
    painter.drawImage(QPoint(10, 80), picture);
}

void KYSearchPicture::print(QWidget *parent, const KYPreviewer &grid, const QString &siteName, int channelNumber)
{
    if (!grid.selectedItem()) {
        warn(parent, tr("Please, select a image."));
        return;
    }
    // Taken now: the grid may change while the operator chooses a printer.
    const QImage picture = grid.selectedNoImage() ? blankPicture() : QImage::fromData(grid.selectedJpeg());
    const QString caption = grid.selectedCaption() + (grid.selectedDst() ? QStringLiteral(" DST") : QString());
    // paintPage uses fixed offsets and draws the picture pixel for pixel. At 1200 dpi a picture
    // 352 pixels wide would be only about 0.3 inch wide; screen resolution keeps it readable.
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        KY_WARN << "Cannot print on" << printer.printerName() << printer.outputFileName();
        return;
    }
    // Bytes that could not be decoded give a null image, for which nothing is drawn; the page then
    // has the two text lines only.
    paintPage(painter, caption, siteName, channelNumber, picture);
    painter.end();
}
