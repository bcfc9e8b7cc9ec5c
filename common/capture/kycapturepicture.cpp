/*
 * Draws texts on captured pictures, writes pictures to disk and works out their printed size. The
 * functions share no state; withMemoBand() returns a new, taller image, while stamp() draws into
 * the caller's own. save() settles the format before it opens anything, so an unknown ending
 * leaves the disk untouched.
 */
#include "common/capture/kycapturepicture.h"

#include <QImageWriter>
#include <QPainter>
#include <QPen>
#include <QSaveFile>

namespace KYCapturePicture {

namespace {

// drawText() takes the left end of the baseline, so letters stand above these y values.
constexpr int kMemoX = 5;
constexpr int kMemoBaseline = 20;
constexpr int kStampX = 3;
constexpr int kCaptionBaseline = 15;
constexpr int kTimeBaseline = 30;

} // namespace

QImage withMemoBand(const QImage &picture, const QString &memoLine)
{
    QImage banded(picture.width(), picture.height() + kMemoBandHeight, QImage::Format_RGB888);
    // A new QImage holds undefined pixels; the fill must come before any drawing.
    banded.fill(Qt::white);
    QPainter painter(&banded);
    painter.drawImage(0, 0, picture);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawText(QPoint(kMemoX, picture.height() + kMemoBaseline), memoLine);
    return banded;
}

QString caption(const QString &siteName, int channel, const QString &cameraName)
{
    return QStringLiteral("%1 : CH%2 - %3").arg(siteName).arg(channel + 1).arg(cameraName);
}

QColor osdColor(int osdFontColor)
{
    switch (osdFontColor) {
    case 1:
        return Qt::yellow;
    case 2:
        return Qt::red;
    case 3:
        return Qt::green;
    case 4:
        return Qt::blue;
    case 5:
        return Qt::black;
    default:
        return Qt::white;
    }
}

void stamp(QImage *picture, const QString &caption, const QString &time, const QColor &color)
{
    if (!picture || picture->isNull())
        return;
    QPainter painter(picture);
    painter.setPen(QPen(color, 1));
    painter.drawText(QPoint(kStampX, kCaptionBaseline), caption);
    painter.drawText(QPoint(kStampX, kTimeBaseline), time);
}

const char *formatFor(const QString &path)
{
    const QString name = path.toLower();
    if (name.endsWith(QLatin1String(".jpg")))
        return "JPG";
    if (name.endsWith(QLatin1String(".png")))
        return "PNG";
    if (name.endsWith(QLatin1String(".bmp")))
        return "BMP";
    return nullptr;
}

SaveResult save(const QImage &picture, const QString &path)
{
    const char *format = formatFor(path);
    if (!format)
        return SaveResult::UnknownEnding;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return SaveResult::WriteFailed;
    // The encoder writes to the temporary file of QSaveFile; the target name is replaced only by
    // commit().
    QImageWriter writer(&file, format);
    if (!writer.write(picture)) {
        file.cancelWriting();
        return SaveResult::WriteFailed;
    }
    return file.commit() ? SaveResult::Saved : SaveResult::WriteFailed;
}

QSize fitToPage(const QSize &picture, int paperWidth, int pageHeight, int top, int reservedBelow)
{
    int w = picture.width();
    int h = picture.height();
    const int room = paperWidth - 2 * kPageMargin;
    // The second test keeps the size when the paper is narrower than both margins.
    if (w > room && room > 0) {
        h -= int(double(h) / w * (w - room));
        w = room;
    }
    const int roomHeight = pageHeight - top - reservedBelow;
    // The height comes second because it can only narrow the picture further, so the width limit
    // still holds. With 580x396 and 300 pixels of room, the width becomes int(580 * 300 / 396) =
    // 439 and the height 300.
    if (h > roomHeight && roomHeight > 0) {
        w = int(double(w) * roomHeight / h);
        h = roomHeight;
    }
    return QSize(w, h);
}

} // namespace KYCapturePicture
