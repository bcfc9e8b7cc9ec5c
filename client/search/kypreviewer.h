#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimeLine>

class QMenu;
class QGraphicsScene;

// One thumbnail of the grid: a picture that grows smoothly while the mouse
// is over it and reports a click, a double click and a right click.
class ImageItem : public QObject, public QGraphicsPixmapItem
{
    Q_OBJECT

public:
    // Item data keys.
    enum { DataIndex = 0, DataNoImage = 1 };

    ImageItem(int index, const QPixmap &pixmap, const QString &caption, const QDateTime &time, bool dst, QMenu *menu,
              bool grows, QGraphicsItem *parent = nullptr);

    int index() const { return m_index; }
    QString caption() const { return m_caption; }
    QDateTime time() const { return m_time; }
    bool dst() const { return m_dst; }
    int size = 0; // bytes of the JPEG it was made from
    QTimeLine &timeLine() { return m_timeLine; }
    double z() const { return m_z; }

public slots:
    void setFrame(int frame);
    void updateItemPosition();

signals:
    void sigSelectedItem(ImageItem *item);
    void sigSetPlayback(const QDateTime &time);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    void applyBaseScale();

    QString m_caption; // without " DST"
    QDateTime m_time;  // the picture's wall-clock time, kept as a value
    bool m_dst;
    QMenu *m_menu;     // the dialog's; not owned
    QTimeLine m_timeLine;
    int m_index;
    double m_z = 0;
    bool m_grows;
};

// The thumbnail grid of the search dialogs: JPEG thumbnails four to a row,
// each with a frame and its time under it, one of them chosen, and the grid's
// own copy of every thumbnail's bytes for saving and printing.
class KYPreviewer : public QGraphicsView
{
    Q_OBJECT

public:
    // One set of values for the whole program: setGridGeometry changes it for
    // every grid, and nothing resets it.
    struct Geometry {
        int itemWidth = 198;
        int itemHeight = 135;
        int sceneWidth = 869;
        int sceneHeight = 400;
        int marginX = 16;
        int marginY = 41;
        int spacingX = 15;
    };
    static const Geometry &geometry();
    // Pictures exactly this long are what units send for a channel without video.
    static constexpr int kNoVideoJpegSize = 2317;
    static constexpr int kColumns = 4;

    explicit KYPreviewer(QWidget *parent = nullptr);
    ~KYPreviewer() override;

    void setGridGeometry(int itemWidth, int itemHeight, int sceneWidth, int sceneHeight, int marginX, int marginY,
                         int spacingX);
    // Adds one thumbnail at the next place. With select, and nothing chosen
    // yet, it becomes the chosen one (reported by sigSelectedItem).
    void addItem(const QByteArray &jpeg, const QDateTime &time, const QString &caption, bool select, QMenu *menu,
                 bool dst, bool noImage);
    void clear();

    int count() const { return m_count; }
    ImageItem *selectedItem() const { return m_selected; }
    ImageItem *itemAt(int index) const;
    bool selectedNoImage() const;
    QByteArray selectedJpeg() const;
    int selectedJpegSize() const;
    QString selectedCaption() const;
    QDateTime selectedTime() const;
    bool selectedDst() const;

public slots:
    void slotSelectedItem(ImageItem *item);

signals:
    // The chosen thumbnail's time text, " DST" appended for a daylight-saving picture.
    void sigSelectedItem(const QString &caption);
    // A thumbnail was double-clicked: its time.
    void sigSetPlayback(const QDateTime &time);

private:
    void addFrame(const QPointF &at, const QColor &color);

    QGraphicsScene *m_scene;
    ImageItem *m_selected = nullptr;
    int m_count = 0;
    QHash<int, QByteArray> m_jpegs;
    QHash<int, ImageItem *> m_items;
};
