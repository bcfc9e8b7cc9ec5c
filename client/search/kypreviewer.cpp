/*
 * Shows pictures as a grid of framed, captioned thumbnails and keeps track of the selected one.
 * KYPreviewer::addItem decodes a JPEG, places an ImageItem for it and stores the bytes under the
 * same index. An ImageItem animates itself under the pointer and reports clicks by signal;
 * slotSelectedItem then moves the selection, which the selected... getters read. All previewers
 * share one geometry, which must be set before items are added, since positions are worked out
 * only then.
 */
#include "client/search/kypreviewer.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QMenu>
#include <QPen>
#include <QPixmap>

namespace {

constexpr int kBlankWidth = 352;  // the picture of a thumbnail without image
constexpr int kBlankHeight = 240;
constexpr double kGrowthDivisor = 330.0; // frame 198 of the hover animation: 1.6 times the size
constexpr int kFramePen = 6;
constexpr int kNoVideoInset = 5;

KYPreviewer::Geometry &sharedGeometry()
{
    // One object for the whole program: setting the grid through one previewer changes it for the
    // others as well.
    static KYPreviewer::Geometry geometry;
    return geometry;
}

} // namespace

// ---- ImageItem ----------------------------------------------------------------

ImageItem::ImageItem(int index, const QPixmap &pixmap, const QString &caption, const QDateTime &time, bool dst,
                     QMenu *menu, bool grows, QGraphicsItem *parent)
    : QGraphicsPixmapItem(pixmap, parent), m_caption(caption), m_time(time), m_dst(dst), m_menu(menu),
      m_index(index), m_grows(grows)
{
    // The whole picture takes the mouse, whatever its pixels.
    setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    setAcceptHoverEvents(true);
    const int width = KYPreviewer::geometry().itemWidth;
    // One frame per millisecond, so a width of 198 runs for 198 ms. QTimeLine needs a duration
    // above 0, hence the lower bound.
    m_timeLine.setDuration(std::max(1, width));
    m_timeLine.setFrameRange(0, width);
    connect(&m_timeLine, &QTimeLine::frameChanged, this, &ImageItem::setFrame);
    connect(&m_timeLine, &QTimeLine::finished, this, &ImageItem::updateItemPosition);
    applyBaseScale();
}

void ImageItem::applyBaseScale()
{
    const QPixmap &p = pixmap();
    if (p.isNull() || p.width() <= 0 || p.height() <= 0)
        return;
    const KYPreviewer::Geometry &g = KYPreviewer::geometry();
    // Width and height are scaled separately, so the picture fills the cell whatever its
    // proportions; 352 pixels shown at 198 give a factor of 0.5625.
    setTransform(QTransform::fromScale(double(g.itemWidth) / p.width(), double(g.itemHeight) / p.height()));
}

void ImageItem::setFrame(int frame)
{
    // Starting again from the base scale keeps the growth of successive frames from multiplying
    // up.
    applyBaseScale();
    const double s = 1.0 + frame / kGrowthDivisor;
    const QPointF centre = boundingRect().center();
    QTransform t = transform();
    // Read from the last call back: the centre moves to the origin, the picture is scaled there,
    // then moved back, so it grows evenly to all sides. Frame 99 gives a factor of 1.3.
    t.translate(centre.x(), centre.y());
    t.scale(s, s);
    t.translate(-centre.x(), -centre.y());
    setTransform(t);
}

void ImageItem::updateItemPosition()
{
    // m_z holds the level to end on. Hovering applies it at once, leaving only stores it, and this
    // call at the end of the animation puts it into effect.
    setZValue(m_z);
}

void ImageItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsPixmapItem::hoverEnterEvent(event);
    if (!m_grows)
        return;
    m_timeLine.setDirection(QTimeLine::Forward);
    if (m_z != 1) {
        // Above the neighbours and their frames at once.
        m_z = 1;
        setZValue(m_z);
    }
    // A running animation just turns round at its present frame; only a stopped one has to be
    // started.
    if (m_timeLine.state() != QTimeLine::Running)
        m_timeLine.start();
}

void ImageItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsPixmapItem::hoverLeaveEvent(event);
    if (!m_grows)
        return;
    m_timeLine.setDirection(QTimeLine::Backward);
    // Stays on top while it shrinks; drops back when the animation ends.
    m_z = 0;
    if (m_timeLine.state() != QTimeLine::Running)
        m_timeLine.start();
}

void ImageItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Taken, so that the release and the double click come here.
    event->accept();
}

void ImageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    emit sigSelectedItem(this);
}

void ImageItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    emit sigSetPlayback(m_time);
}

void ImageItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // Selected before the menu opens, so that its actions find this item through the selection
    // getters.
    emit sigSelectedItem(this);
    if (m_menu)
        m_menu->exec(event->screenPos());
}

// ---- KYPreviewer --------------------------------------------------------------

const KYPreviewer::Geometry &KYPreviewer::geometry()
{
    return sharedGeometry();
}

KYPreviewer::KYPreviewer(QWidget *parent)
    : QGraphicsView(parent), m_scene(new QGraphicsScene(this))
{
    const Geometry &g = geometry();
    m_scene->setSceneRect(0, 0, g.sceneWidth, g.sceneHeight);
    setScene(m_scene);
}

KYPreviewer::~KYPreviewer()
{
    // clear() works on the scene, so it has to run before the scene is deleted.
    clear();
    delete m_scene;
}

void KYPreviewer::setGridGeometry(int itemWidth, int itemHeight, int sceneWidth, int sceneHeight, int marginX,
                                  int marginY, int spacingX)
{
    sharedGeometry() = Geometry{itemWidth, itemHeight, sceneWidth, sceneHeight, marginX, marginY, spacingX};
    m_scene->setSceneRect(0, 0, sceneWidth, sceneHeight);
}

void KYPreviewer::addItem(const QByteArray &jpeg, const QDateTime &time, const QString &caption, bool select,
                          QMenu *menu, bool dst, bool noImage)
{
    const Geometry &g = geometry();
    const int i = m_count;
    // This constructor copies the bytes, so the stored picture does not depend on the caller's
    // buffer.
    const QByteArray copy(jpeg.constData(), jpeg.size());

    QPixmap pixmap(kBlankWidth, kBlankHeight);
    if (noImage) {
        pixmap.fill(Qt::darkBlue);
    } else if (!pixmap.loadFromData(copy, "JPEG")) {
        // A picture that does not decode: no content, still a thumbnail to choose.
        pixmap = QPixmap(kBlankWidth, kBlankHeight);
        pixmap.fill(Qt::transparent);
    }
    // The "No Video" picture is known by its exact byte count alone. It gets a label and does not
    // grow.
    const bool noVideo = jpeg.size() == kNoVideoJpegSize;
    auto *item = new ImageItem(i, pixmap, caption, time, dst, menu, !noVideo);
    item->setData(ImageItem::DataIndex, i);
    item->setData(ImageItem::DataNoImage, noImage);

    const int column = i % kColumns, row = i / kColumns;
    const int x = column * g.itemWidth + g.marginX + column * g.spacingX;
    const int y = row * g.itemWidth + g.marginY; // rows step by the width, as the grid always did
    item->setPos(x, y);
    item->size = jpeg.size();
    m_scene->addItem(item);

    if (noVideo) {
        QGraphicsSimpleTextItem *text = m_scene->addSimpleText(tr("No Video"));
        text->setBrush(Qt::yellow);
        text->setPos(x + kNoVideoInset, y + kNoVideoInset);
    }
    const QString shown = dst ? caption + QStringLiteral(" DST") : caption;

    QColor frame = Qt::white;
    // Only the first item added with select set becomes the selection; later requests are ignored
    // until clear().
    if (select && !m_selected) {
        m_selected = item;
        frame = Qt::yellow;
        emit sigSelectedItem(shown);
    }
    addFrame(QPointF(x, y), frame);
    centerOn(m_selected ? m_selected : item);

    QGraphicsSimpleTextItem *text = m_scene->addSimpleText(shown);
    text->setBrush(Qt::black);
    const QRectF textRect = text->boundingRect();
    text->setPos(x + (g.itemWidth - textRect.width()) * 0.5, y + g.itemHeight);

    // Checked once per row, at its first item. The height is worked out from the row number, not
    // added up, and never drops below the configured one.
    if (i % kColumns == 0) {
        const int h = g.itemHeight + int(textRect.height());
        const int need = g.marginY + (i / kColumns + 1) * (h + g.marginY);
        if (need > g.sceneHeight)
            m_scene->setSceneRect(0, 0, g.sceneWidth, need);
    }
    m_jpegs.insert(i, copy);
    m_items.insert(i, item);
    m_count = i + 1;

    connect(item, &ImageItem::sigSelectedItem, this, &KYPreviewer::slotSelectedItem);
    connect(item, &ImageItem::sigSetPlayback, this, &KYPreviewer::sigSetPlayback);
}

void KYPreviewer::addFrame(const QPointF &at, const QColor &color)
{
    const Geometry &g = geometry();
    const QPen pen(color, kFramePen, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
    // The rectangle is no child of the picture, so it keeps its size while the picture grows. Not
    // being selectable or movable, it leaves mouse presses to the picture beneath.
    m_scene->addRect(QRectF(at.x(), at.y(), g.itemWidth, g.itemHeight), pen, Qt::NoBrush);
}

void KYPreviewer::slotSelectedItem(ImageItem *item)
{
    if (!item)
        return;
    // Frames are stacked, never removed one by one: clear() takes them all.
    if (m_selected)
        addFrame(m_selected->pos(), Qt::white);
    // Yellow comes after white, so choosing the selected item again still ends with a yellow
    // frame.
    addFrame(item->pos(), Qt::yellow);
    m_selected = item;
    emit sigSelectedItem(item->dst() ? item->caption() + QStringLiteral(" DST") : item->caption());
}

void KYPreviewer::clear()
{
    m_jpegs.clear();
    m_items.clear();
    // Reset before the scene deletes its items, so that the pointer never outlives the item.
    m_selected = nullptr;
    m_count = 0;
    m_scene->clear();
    const Geometry &g = geometry();
    m_scene->setSceneRect(0, 0, g.sceneWidth, g.sceneHeight);
    viewport()->update();
}

ImageItem *KYPreviewer::itemAt(int index) const
{
    return m_items.value(index, nullptr);
}

bool KYPreviewer::selectedNoImage() const
{
    // False without a selection, and also for a picture that failed to decode, as only the
    // caller's noImage flag is stored.
    return m_selected && m_selected->data(ImageItem::DataNoImage).toBool();
}

QByteArray KYPreviewer::selectedJpeg() const
{
    return m_selected ? m_jpegs.value(m_selected->index()) : QByteArray();
}

int KYPreviewer::selectedJpegSize() const
{
    return m_selected ? m_selected->size : 0;
}

QString KYPreviewer::selectedCaption() const
{
    // Without the " DST" that sigSelectedItem appends; selectedDst() tells that part.
    return m_selected ? m_selected->caption() : QString();
}

QDateTime KYPreviewer::selectedTime() const
{
    return m_selected ? m_selected->time() : QDateTime();
}

bool KYPreviewer::selectedDst() const
{
    return m_selected && m_selected->dst();
}
