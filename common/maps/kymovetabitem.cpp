/*
 * Draws a link icon with its label and keeps its picture in step with the target map. The
 * constructor sizes the widget, placeAt positions it, and startEventTimer begins the polling, in
 * which the slot condenses the alarm and motion flags of targetCanvas's items into state.
 * paintEvent then picks the picture from state. picture and targetCanvas are set from outside.
 */
#include "common/maps/kymovetabitem.h"

#include "common/maps/kymapcanvas.h"
#include "common/maps/kymapdrawing.h"
#include "common/maps/kymapinfo.h"
#include "common/maps/kymapitem.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kLabelGap = 3;    // between the picture and the label in the width
constexpr int kLabelOffset = 1; // where the label starts after the picture
constexpr int kBaselineDrop = 4;
} // namespace

KYMoveTabItem::KYMoveTabItem(moveTabInfo *info, QWidget *parent)
    : QWidget(parent)
    , info(info)
    , icon(QLatin1String(KY_MAP_LINK_ICON))
    , font(mapLabelFont())
{
    // setLabel measures with icon and font, so both must be initialised before this call.
    setLabel(info ? siteText(info->name) : QString());
}

KYMoveTabItem::~KYMoveTabItem()
{
    // The timer is also a child of this widget; deleting it here takes it off the child list, so
    // it is not deleted twice.
    if (timer)
        timer->stop();
    delete timer;
}

const char *KYMoveTabItem::statePicture(int state)
{
    switch (state) {
    case KY_MOVE_TAB_ALARM:
        return KY_MAP_LINK_ALARM_ICON;
    case KY_MOVE_TAB_MOTION:
        return KY_MAP_LINK_MOTION_ICON;
    default:
        return KY_MAP_LINK_ICON;
    }
}

void KYMoveTabItem::setLabel(const QString &label)
{
    text = label;
    // An icon of 16 x 16 with a text 40 wide gives 16 + 3 + 40 = 59 by 16; the label adds nothing
    // to the height.
    itemWidth = icon.width() + kLabelGap + QFontMetrics(font).horizontalAdvance(text);
    itemHeight = icon.height();
    setFixedSize(itemWidth, itemHeight);
    buffer = QImage(itemWidth, itemHeight, QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
}

QPoint KYMoveTabItem::placeAt(int pictureWidth, int pictureHeight)
{
    // x = 250 in a picture 800 wide gives 200; without a record the icon goes to the top left
    // corner.
    const int px = info ? info->x : 0, py = info ? info->y : 0;
    posX = mapPixel(px * 0.001 * pictureWidth);
    posY = mapPixel(double(pictureHeight) * py * 0.001);
    return QPoint(posX, posY);
}

void KYMoveTabItem::startEventTimer()
{
    if (timer)
        return;
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &KYMoveTabItem::slotTimeoutEventMapItem);
    timer->start(kPollMs);
}

void KYMoveTabItem::slotTimeoutEventMapItem()
{
    // The target map may be unset or already deleted; the last state then stays.
    if (!targetCanvas)
        return;
    int result = KY_MOVE_TAB_NORMAL;
    for (const KYMapItem *item : std::as_const(targetCanvas->items)) {
        // Alarm outranks motion, so it ends the search, while motion lets it go on in case a later
        // item is in alarm.
        if (item->alarm) {
            result = KY_MOVE_TAB_ALARM;
            break;
        }
        if (item->motion)
            result = KY_MOVE_TAB_MOTION;
    }
    if (result != state) {
        state = result;
        update();
    }
}

void KYMoveTabItem::paintEvent(QPaintEvent * /*event*/)
{
    icon = QImage(QLatin1String(statePicture(state)));
    buffer = mapBackground(picture, posX, posY, size());
    QPainter painter(&buffer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, icon);
    painter.setFont(font);
    painter.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    // drawText takes the baseline: for a height of 16 that is 8 + 4 = 12.
    painter.drawText(QPoint(icon.width() + kLabelOffset, itemHeight / 2 + kBaselineDrop), text);
    painter.end();
    QPainter(this).drawImage(0, 0, buffer);
}
