/*
 * Sizes, places and paints one device icon with its label. setLabel fixes the widget's size from
 * the icon and the full label, placeAt turns thousandths of the picture into posX and posY, and
 * paintEvent uses both to fetch the background under the widget. State flags and the record behind
 * info are set from outside and read at paint time, so changing them needs a repaint but no other
 * call.
 */
#include "common/maps/kymapitem.h"

#include "common/maps/kymapinfo.h"
#include "common/maps/kymapdrawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTransform>

#include <algorithm>

// Read at each paint, so a change shows only once the items are repainted; nothing here triggers
// that.
KYMapDisplayOptions g_mapDisplayOptions;

namespace {

constexpr int kIconMargin = 5;   // around the icon in the item's size
constexpr int kLabelGap = 7;     // between the icon and the label
constexpr int kMinimumWidth = 40;
constexpr int kIconOrigin = 2;
constexpr int kLabelIconGap = 10; // between a left or top label and the icon
constexpr int kBottomMargin = 20; // an item's top stays this far above the picture's bottom
constexpr qreal kFrameRadius = 5;
constexpr int kRightLabelX = 25;
constexpr int kLeftLabelX = 2;
constexpr int kLabelBaseline = 15;
constexpr int kBottomLabelBaseline = 35;

} // namespace

KYMapItem::KYMapItem(QWidget *canvas)
    : QWidget(canvas)
    , icon(QLatin1String(KY_MAP_CAMERA_ICON))
    , font(mapLabelFont())
{
    // Provisional size without a label; the widget itself is resized only in setLabel.
    itemWidth = icon.width() + kIconMargin;
    itemHeight = std::max(icon.height() + kIconMargin, itemWidth);
    buffer = QImage(itemWidth, itemHeight, QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
}

void KYMapItem::setLabel(const QString &text)
{
    label = text;
    const QFontMetrics metrics(font);
    // The height is taken before the label widens the item. An icon of 24 x 24 with a label 60
    // wide and 14 high gives 31 x 31 first, then 31 + 60 + 5 = 96 by 31 + 14 + 5 = 50. The full
    // label is measured, so switching the display options needs no new size.
    itemWidth = icon.width() + kLabelGap;
    itemHeight = std::max(icon.height() + kIconMargin, itemWidth);
    itemWidth = std::max(itemWidth + metrics.horizontalAdvance(label) + kIconMargin, kMinimumWidth);
    itemHeight += metrics.height() + kIconMargin;
    resize(itemWidth, itemHeight);
    buffer = QImage(itemWidth, itemHeight, QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
}

QPoint KYMapItem::placeAt(int x, int y, int width, int height)
{
    // In a picture 600 high, y = 990 gives 594, which the check below moves up to 580; a top of
    // exactly 580 passes unchanged.
    posX = mapPixel(width * (x * 0.001));
    posY = mapPixel(height * (y * 0.001));
    // In 64 bits: a top near the int limit must not wrap below the edge.
    if (qint64(posY) + kBottomMargin - 1 >= height)
        posY = height - kBottomMargin;
    return QPoint(posX, posY);
}

// "Door:Office" gives "Door" for the device alone and "Office" for the unit alone. Without a colon
// the whole label counts as the device part and the unit part is empty.
QString KYMapItem::displayedText(const QString &label, const KYMapDisplayOptions &options)
{
    if (options.deviceName && options.unitName)
        return label;
    if (options.deviceName)
        return label.section(QLatin1Char(':'), 0, 0);
    if (options.unitName)
        return label.contains(QLatin1Char(':')) ? label.section(QLatin1Char(':'), 1, 1) : QString();
    return QString();
}

QString KYMapItem::statePicturePath() const
{
    if (!info)
        return QString();
    if (info->type == KY_MAP_ITEM_CAMERA) {
        if (disconnected)
            return QLatin1String(KY_MAP_CAMERA_LOSS_ICON);
        if (alarm)
            return QLatin1String(KY_MAP_CAMERA_ALARM_ICON);
        if (motion)
            return QLatin1String(KY_MAP_CAMERA_MOTION_ICON);
        return QLatin1String(KY_MAP_CAMERA_ICON);
    }
    if (info->type == KY_MAP_ITEM_RELAY)
        return QLatin1String(relayOn ? KY_MAP_RELAY_ON_ICON : KY_MAP_RELAY_OFF_ICON);
    // Empty tells paintEvent to keep the icon the item already has.
    return QString();
}

void KYMapItem::paintEvent(QPaintEvent * /*event*/)
{
    buffer = mapBackground(picture, posX, posY, size());
    QPainter painter(&buffer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const QString statePicture = statePicturePath();
    if (!statePicture.isEmpty())
        icon = QImage(statePicture);
    // 1 mirrors left to right, 2 top to bottom, 3 both; other values leave the icon as it is.
    // Mirroring follows the rotation, and swapping the two would change the result for a quarter
    // turn with a single flip.
    const int flip = info ? info->flip : 0;
    const QImage turned = icon.transformed(QTransform().rotate(info ? info->angle : 0), Qt::FastTransformation)
                              .mirrored(flip == 1 || flip == 3, flip == 2 || flip == 3);

    const QString text = displayedText(label, g_mapDisplayOptions);
    const QFontMetrics metrics(font);
    // The right side is also the fallback for a missing record or an unknown value.
    const int side = info ? info->posName : KY_MAP_LABEL_RIGHT;
    QPoint origin(kIconOrigin, kIconOrigin);
    QPoint baseline(kRightLabelX, kLabelBaseline);
    if (side == KY_MAP_LABEL_LEFT) {
        // A text 50 wide puts the icon at x = 60, which still fits because setLabel reserved 12
        // pixels beyond icon and label.
        origin = QPoint(metrics.horizontalAdvance(text) + kLabelIconGap, kIconOrigin);
        baseline = QPoint(kLeftLabelX, kLabelBaseline);
    } else if (side == KY_MAP_LABEL_TOP) {
        origin = QPoint(kIconOrigin, metrics.height() + kLabelIconGap);
        baseline = QPoint(kLeftLabelX, kLabelBaseline);
    } else if (side == KY_MAP_LABEL_BOTTOM) {
        baseline = QPoint(kLeftLabelX, kBottomLabelBaseline);
    }

    if (selected) {
        painter.setPen(QPen(Qt::blue, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawRoundedRect(QRect(origin.x() - 2, origin.y() - 2, icon.width() + 4, icon.height() + 2),
                                kFrameRadius, kFrameRadius);
    }
    painter.drawImage(origin, turned);
    painter.setFont(font);
    painter.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.drawText(baseline, text);
    // The painter must let go of the buffer before the buffer is itself drawn onto the widget.
    painter.end();

    QPainter(this).drawImage(0, 0, buffer);
}
