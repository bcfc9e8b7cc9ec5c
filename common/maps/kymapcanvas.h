#pragma once

#include "common/maps/kymapinfo.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class KYMapItem;
class KYMapManager;
class KYMoveTabItem;
class QTabWidget;
struct siteInfo;

// One map on its tab page: the picture fitted into the page, an item widget
// for every device whose site is registered, and the link icons. A press
// on an item reports the device, a double click on a camera asks for its
// live view, a double click on a link icon shows the target map. The canvas
// only shows the map: it never changes the records and takes no drops.
class KYMapCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit KYMapCanvas(QWidget *parent = nullptr);
    ~KYMapCanvas() override;

    QImage sourceImage;
    // The picture fitted into the parent, ARGB32 premultiplied, drawn at
    // (0, 0); its size is the reference of every position in thousandths.
    QImage scaledImage;
    ::mapInfo *mapInfo = nullptr;
    KYMapItem *selectedItem = nullptr;
    QTabWidget *tabWidget = nullptr;
    QList<KYMapItem *> items;
    QList<KYMoveTabItem *> moveTabs;
    KYMapManager *mapManager = nullptr;
    QIcon cameraIcon, sensorIcon, relayIcon;

    // (Re)creates the picture, the item widgets and the link icons.
    void loadMap();
    // true: the item widgets again from the records (link icons kept);
    // false: icons and labels of the existing ones renewed.
    void refreshItems(bool rebuild);
    // The item whose "uuid:type:idx" key equals key; null when none.
    KYMapItem *findItem(const QString &key) const;
    // Moves the selection mark to the item; null changes nothing.
    void selectItem(KYMapItem *item);

signals:
    void selectedDevice(QString mid, QString uuid, int type, int devIndex);
    void assignMapSite(QString mid, QString uuid, int type, int devIndex);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitPicture();
    void placeItem(KYMapItem *item);
    void createItems(bool place);
    void deleteItems();
    // Icon and label of an item by its type and its site.
    void setAppearance(KYMapItem *item, const siteInfo &site);
    // The site of each record in turn, looked up again only when it changes.
    siteInfo *siteOf(const mapItemInfo &record, QString *previousUuid, siteInfo **previousSite) const;
    void clearSelection();
    bool itemEvent(KYMapItem *item, QEvent *event);
    bool linkEvent(KYMoveTabItem *link, QEvent *event);
};
