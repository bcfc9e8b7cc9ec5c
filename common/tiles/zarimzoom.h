/*
 * Declares the widget that picks a tile's zoomed part and the codes for what lies under its
 * pointer. A tile is attached first; the handlers then edit the rectangle and setDZoom carries it
 * to that tile.
 */
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

class ZarimCanvas;

enum ZoomHit {
    ZOOM_HIT_OUTSIDE = 0,
    ZOOM_HIT_INSIDE = 1,
    ZOOM_HIT_CENTRE = 2,
    ZOOM_HIT_TOP_LEFT = 3,
    ZOOM_HIT_TOP_RIGHT = 4,
    ZOOM_HIT_BOTTOM_LEFT = 5,
    ZOOM_HIT_BOTTOM_RIGHT = 6,
};

// The digital-zoom navigator: a 176 x 120 thumbnail of the attached tile with
// the zoomed part outlined. The rectangle keeps the grid's 176:120 shape and
// every change goes to the tile as setDZoom in the 176 x 120 reference grid.
class ZarimZoom : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kGridWidth = 176;
    static constexpr int kGridHeight = 120;

    explicit ZarimZoom(QWidget *parent = nullptr);
    ~ZarimZoom() override;

    // When set, a press does not grab the mouse and a release does not free it; changing it
    // between the two would leave them unmatched.
    bool gdiMode = false;

    void attachCanvas(ZarimCanvas *tile);
    // Tells an attached tile to end its zoom. With clear set it also stops the refresh and
    // blackens the picture.
    void detachCanvas(bool clear);
    ZarimCanvas *canvas() const { return m_canvas; }
    QRect frame() const { return m_frame; }
    int hitKind() const { return m_hitKind; }
    const QImage &thumbnail() const { return m_thumbnail; }
    static int hitTest(const QPoint &p, const QRect &r);

signals:
    // With zoom false the tile is to show the whole picture.
    void setDZoom(bool zoom, int x, int y, int w, int h);

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void grabThumbnail();
    void drawSelection(const QRect &r);
    void moveSelection(int x, int y);
    void resizeSelection(int x, int y);
    void moveSelectionByKey(int key, int count);
    void zoomInSteps(int count);
    void zoomOutSteps(int count);
    void emitFrame(bool zoom);
    void setShape(int kind);

    ZarimCanvas *m_canvas = nullptr;
    QImage m_thumbnail;
    // The accepted rectangle, with inclusive edges.
    QRect m_frame;
    // The rectangle under edit while the button is down.
    QRect m_dragRect;
    QPoint m_pressPoint, m_lastPoint;
    int m_hitKind = ZOOM_HIT_OUTSIDE;
    bool m_attached = false, m_pressed = false, m_dragging = false;
    int m_refreshTimer = 0;
};
