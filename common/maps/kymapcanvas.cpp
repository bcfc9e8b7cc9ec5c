/*
 * Shows one map and turns mouse actions on it into signals or tab changes. loadMap reads the
 * picture into sourceImage and creates the widgets; fitPicture then derives scaledImage, positions
 * the widgets by its size, and runs again on a resize. The widgets keep the addresses of
 * scaledImage and of their records, so loadMap has to run after mapInfo is set to another map.
 * Events of the canvas and of its widgets enter through eventFilter, which hands the widgets'
 * events to itemEvent or linkEvent.
 */
#include "common/maps/kymapcanvas.h"

#include "common/maps/kymapdrawing.h"
#include "common/maps/kymapitem.h"
#include "common/maps/kymapmanager.h"
#include "common/maps/kymovetabitem.h"
#include "common/sites/siteinfo.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>

namespace {

// Item icons are the tree's pictures fitted into this box, never enlarged.
constexpr QSize kItemIconBox(20, 20);

// The types listed here arrive as QMouseEvent, which makes the cast in isLeftButton valid; check
// the type before calling that.
bool isMouseEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

bool isLeftButton(QEvent *event)
{
    return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
}

// The device pixel ratio is fixed at 1.0, so the box means real pixels on a high-density screen
// too.
QImage fittedIcon(const QIcon &icon)
{
    return icon.pixmap(kItemIconBox, 1.0, QIcon::Normal, QIcon::Off).toImage();
}

} // namespace

KYMapCanvas::KYMapCanvas(QWidget *parent)
    : QWidget(parent)
    , cameraIcon(QLatin1String(KY_MAP_CAMERA_ICON))
    , sensorIcon(QLatin1String(KY_MAP_SENSOR_ICON))
    , relayIcon(QLatin1String(KY_MAP_RELAY_OFF_ICON))
{
    installEventFilter(this);
}

KYMapCanvas::~KYMapCanvas()
{
    // Not left to QWidget's destructor: that runs after the members are gone, while the widgets
    // still point to scaledImage.
    deleteItems();
    qDeleteAll(moveTabs);
    moveTabs.clear();
}

void KYMapCanvas::loadMap()
{
    // Dropped first: with an empty path nothing is read, and the previous map's picture would
    // stay.
    sourceImage = QImage();
    const QString picture = !mapInfo ? QString() : mapManager ? mapManager->picturePath(*mapInfo) : siteText(mapInfo->file);
    if (!picture.isEmpty()) {
        QImageReader reader(picture);
        reader.setDecideFormatFromContent(true);
        sourceImage = reader.read();
    }
    if (sourceImage.isNull()) {
        // No picture: a white area of the page's size stands in for it.
        const QSize area = (parentWidget() ? parentWidget()->size() : size()).expandedTo(QSize(1, 1));
        // An image without area would be null again, hence the minimum: a page of 0 x 300 gives 1
        // x 300.
        sourceImage = QImage(area, QImage::Format_RGB888);
        sourceImage.fill(Qt::white);
    }

    deleteItems();
    qDeleteAll(moveTabs);
    moveTabs.clear();
    // Left unplaced, because scaledImage still holds the previous picture until fitPicture
    // replaces it and places them.
    createItems(false);
    if (mapInfo) {
        for (const auto &record : mapInfo->moveTabs) {
            auto *link = new KYMoveTabItem(record.get(), this);
            moveTabs.append(link);
            link->picture = &scaledImage;
            link->installEventFilter(this);
            link->setToolTip(tr("Go to ") + siteText(record->name));
            link->show();
        }
    }
    // The picture is fitted now as well, so it is ready before the first resize.
    fitPicture();
}

// The caller keeps the last uuid and its result between calls, a failed lookup included. Records
// with uuids A, A, B, A cost three lookups, so grouping by site saves work but is not required.
siteInfo *KYMapCanvas::siteOf(const mapItemInfo &record, QString *previousUuid, siteInfo **previousSite) const
{
    const QString uuid = siteText(record.uuid);
    if (uuid != *previousUuid) {
        *previousSite = mapManager ? mapManager->findSite(uuid) : nullptr;
        *previousUuid = uuid;
    }
    return *previousSite;
}

// A record whose site is not found gets no widget, so positions in items and in mapInfo->items
// need not match. With place set, scaledImage must already be current.
void KYMapCanvas::createItems(bool place)
{
    if (!mapInfo)
        return;
    // The first record is compared with the empty text, so records with an
    // empty uuid never get a widget.
    QString previousUuid;
    siteInfo *site = nullptr;
    for (const auto &record : mapInfo->items) {
        if (!siteOf(*record, &previousUuid, &site))
            continue;
        auto *item = new KYMapItem(this);
        items.append(item);
        item->picture = &scaledImage;
        item->installEventFilter(this);
        // Has to be set before setAppearance and placeItem, which both read it.
        item->info = record.get();
        setAppearance(item, *site);
        if (place)
            placeItem(item);
        item->show();
    }
}

void KYMapCanvas::deleteItems()
{
    qDeleteAll(items);
    items.clear();
    selectedItem = nullptr;
}

// Types other than camera, sensor and relay keep the icon the item already has, but still get a
// label.
void KYMapCanvas::setAppearance(KYMapItem *item, const siteInfo &site)
{
    switch (item->info->type) {
    case KY_MAP_ITEM_CAMERA:
        item->icon = fittedIcon(cameraIcon);
        break;
    case KY_MAP_ITEM_SENSOR:
        item->icon = fittedIcon(sensorIcon);
        break;
    case KY_MAP_ITEM_RELAY:
        item->icon = fittedIcon(relayIcon);
        break;
    default:
        break;
    }
    item->setLabel(KYMapManager::deviceLabel(*item->info, site) + QLatin1Char(':') + siteText(site.name));
}

// A rebuild loses the selection and places the items itself, as no fitPicture follows. Without it,
// an item whose site is no longer found keeps its old icon and label, and a newly registered site
// gets no widget.
void KYMapCanvas::refreshItems(bool rebuild)
{
    if (rebuild) {
        deleteItems();
        createItems(true);
    } else {
        QString previousUuid;
        siteInfo *site = nullptr;
        for (KYMapItem *item : std::as_const(items)) {
            if (!siteOf(*item->info, &previousUuid, &site))
                continue;
            setAppearance(item, *site);
            item->update();
        }
    }
    update();
}

KYMapItem *KYMapCanvas::findItem(const QString &key) const
{
    for (KYMapItem *item : items) {
        if (mapDeviceKey(*item->info) == key)
            return item;
    }
    return nullptr;
}

void KYMapCanvas::selectItem(KYMapItem *item)
{
    if (!item)
        return;
    item->selected = true;
    // Selecting the same item twice must not take its mark away.
    if (selectedItem && selectedItem != item) {
        selectedItem->selected = false;
        selectedItem->update();
    }
    selectedItem = item;
    item->update();
}

void KYMapCanvas::clearSelection()
{
    if (!selectedItem)
        return;
    selectedItem->selected = false;
    selectedItem->update();
    selectedItem = nullptr;
}

void KYMapCanvas::placeItem(KYMapItem *item)
{
    const QPoint at = item->placeAt(item->info->x, item->info->y, scaledImage.width(), scaledImage.height());
    item->move(mapWidgetCoordinate(at.x()), mapWidgetCoordinate(at.y()));
}

// Scales from sourceImage each time, so repeated resizes do not add up their losses. A picture of
// 1600 x 1200 on a page of 800 x 450 becomes 600 x 450, as the height is the tighter limit. A page
// without area gives a null image of size 0 x 0.
void KYMapCanvas::fitPicture()
{
    const QSize area = parentWidget() ? parentWidget()->size() : size();
    scaledImage = sourceImage.isNull() || area.isEmpty()
                      ? QImage()
                      : sourceImage.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (KYMapItem *item : std::as_const(items))
        placeItem(item);
    for (KYMoveTabItem *link : std::as_const(moveTabs)) {
        const QPoint at = link->placeAt(scaledImage.width(), scaledImage.height());
        link->move(mapWidgetCoordinate(at.x()), mapWidgetCoordinate(at.y()));
    }
    update();
}

void KYMapCanvas::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setPen(QPen(QBrush(Qt::red), 2.0, Qt::DotLine, Qt::FlatCap, Qt::BevelJoin));
    // One pixel past the picture: the frame shows along its right and bottom edges.
    painter.drawRect(QRect(QPoint(0, 0), QPoint(scaledImage.width(), scaledImage.height())));
    painter.drawImage(0, 0, scaledImage);
}

bool KYMapCanvas::itemEvent(KYMapItem *item, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!isMouseEvent(type))
        return QWidget::eventFilter(item, event);
    if (type == QEvent::MouseButtonPress && isLeftButton(event)) {
        // Marked before the signal goes out, so a slot already finds the new selectedItem.
        selectItem(item);
        emit selectedDevice(siteText(mapInfo->uuid), siteText(item->info->uuid), item->info->type, item->info->idx);
    } else if (type == QEvent::MouseButtonDblClick && isLeftButton(event) &&
               item->info->type == KY_MAP_ITEM_CAMERA) {
        emit assignMapSite(siteText(mapInfo->uuid), siteText(item->info->uuid), KY_MAP_ITEM_CAMERA, item->info->idx);
    }
    // Other mouse events are swallowed too; a press that climbed to the canvas would clear the
    // selection.
    return true;
}

bool KYMapCanvas::linkEvent(KYMoveTabItem *link, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ContextMenu)
        return true;
    if (!isMouseEvent(type))
        return QWidget::eventFilter(link, event);
    if (type != QEvent::MouseButtonDblClick || !isLeftButton(event) || !tabWidget)
        return true;
    // The stored index counts only while its tab still has the name. With tabs A, B, A, a link to
    // A with index 0 opens tab 0; with index 1 the name differs, and the search below ends on tab
    // 2. Without a match the current tab stays.
    const int index = link->info->index;
    const QString name = siteText(link->info->name);
    if (index >= 0 && index < tabWidget->count() && tabWidget->tabText(index) == name) {
        tabWidget->setCurrentIndex(index);
        return true;
    }
    // The map moved: any tab of that name, the last one winning.
    for (int i = 0; i < tabWidget->count(); ++i) {
        if (tabWidget->tabText(i) == name)
            tabWidget->setCurrentIndex(i);
    }
    return true;
}

bool KYMapCanvas::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::Resize:
            fitPicture();
            return true;
        case QEvent::MouseButtonPress:
            if (isLeftButton(event))
                clearSelection();
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            return true;
        default:
            return QWidget::eventFilter(watched, event);
        }
    }
    if (auto *item = qobject_cast<KYMapItem *>(watched); item && items.contains(item))
        return itemEvent(item, event);
    if (auto *link = qobject_cast<KYMoveTabItem *>(watched); link && moveTabs.contains(link))
        return linkEvent(link, event);
    return QWidget::eventFilter(watched, event);
}
