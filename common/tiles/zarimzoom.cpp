/*
 * Shows a small picture of the attached tile, lets mouse and keys edit the zoom rectangle on it
 * and sends the result to the tile. Edits by mouse go through m_dragRect, while m_frame holds the
 * accepted rectangle; drawSelection redraws and emitFrame reports. A move without a button stores
 * in m_hitKind what the pointer is over, and the next press acts on that. attachCanvas connects a
 * tile and starts a timer that renews the picture each second; detachCanvas resets the state and
 * switches the tile's zoom off.
 */
#include "common/tiles/zarimzoom.h"

#include "common/tiles/zarimcanvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
// Ties height to width: 88 columns give 60 rows.
constexpr double kHeightPerWidth = 0.6818181818181818; // 120 / 176
constexpr double kWidthPerHeight = 1.4666666666666666; // 176 / 120
// Compared with right minus left, which must be greater, so the narrowest drawn rectangle kept is
// 21 columns wide.
constexpr int kMinDrawnWidth = 19;
constexpr int kMinKeyZoomWidth = 14;
constexpr int kRefreshMs = 1000;
// Half the side of the centre handle, a square of 20 by 20 points.
constexpr int kHandle = 10;
// Reach of a corner handle to each side, giving a square of 9 by 9 points.
constexpr int kCorner = 4;
const QRect kFull(QPoint(0, 0), QPoint(175, 119));

// Builds a rectangle from inclusive edges, so right() and bottom() return exactly what was passed;
// 0 to 175 is 176 columns.
QRect corners(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r, b));
}
} // namespace

ZarimZoom::ZarimZoom(QWidget *parent)
    : QWidget(parent)
    , m_thumbnail(kGridWidth, kGridHeight, QImage::Format_RGB888)
{
    m_thumbnail.fill(Qt::black);
    // Serves here to set the starting state: with no tile and clear false it emits nothing and
    // leaves the black picture alone.
    detachCanvas(false);
    // Moves must arrive without a button held, as they decide what the next press does.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setFixedSize(kGridWidth, kGridHeight);
}

ZarimZoom::~ZarimZoom()
{
    if (m_refreshTimer)
        killTimer(m_refreshTimer);
}

void ZarimZoom::attachCanvas(ZarimCanvas *tile)
{
    // The old tile is let go first, so it is told to end its zoom and the rectangle starts again
    // at the full picture.
    if (m_canvas)
        detachCanvas(true);
    m_attached = true;
    m_canvas = tile;
    if (tile)
        connect(this, &ZarimZoom::setDZoom, tile, &ZarimCanvas::setDZoom, Qt::QueuedConnection);
    // A running timer is kept, so repeated attaching never leaves two.
    if (!m_refreshTimer)
        m_refreshTimer = startTimer(kRefreshMs);
    grabThumbnail();
    update();
}

void ZarimZoom::detachCanvas(bool clear)
{
    m_hitKind = ZOOM_HIT_OUTSIDE;
    m_pressPoint = m_lastPoint = QPoint(0, 0);
    m_dragRect = QRect();
    m_frame = kFull;
    // Must be cleared before grabThumbnail below: m_canvas is still set there, and only this flag
    // makes the picture turn black.
    m_attached = m_pressed = m_dragging = false;
    clearFocus();
    if (clear) {
        if (m_refreshTimer)
            killTimer(m_refreshTimer);
        m_refreshTimer = 0;
        grabThumbnail();
        update();
    }
    if (m_canvas) {
        // Emitted while still connected; after the disconnect the tile would not learn that its
        // zoom has ended.
        emit setDZoom(false, 0, 0, 0, 0);
        disconnect(this, &ZarimZoom::setDZoom, m_canvas, &ZarimCanvas::setDZoom);
        m_canvas = nullptr;
    }
}

void ZarimZoom::grabThumbnail()
{
    QImage last;
    // If there is no tile, no site or no image, the picture is black. The proportions are ignored
    // so that the image fills the whole grid and rectangle coordinates match the picture.
    if (m_attached && m_canvas && m_canvas->hasSite() && m_canvas->getLastImage(&last) && !last.isNull())
        m_thumbnail = last.scaled(kGridWidth, kGridHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB888);
    else
        m_thumbnail.fill(Qt::black);
}

void ZarimZoom::drawSelection(const QRect &r)
{
    // Starts from a fresh picture, because the outline is painted into m_thumbnail itself and old
    // outlines would pile up.
    grabThumbnail();
    QPainter p(&m_thumbnail);
    p.setPen(QPen(Qt::yellow, 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    p.drawRect(r);
    update();
}

void ZarimZoom::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, m_thumbnail);
}

void ZarimZoom::timerEvent(QTimerEvent *event)
{
    // While the button is down the rectangle being edited is shown, otherwise the accepted one.
    if (event->timerId() == m_refreshTimer && m_refreshTimer)
        drawSelection(m_pressed ? m_dragRect : m_frame);
    else
        QWidget::timerEvent(event);
}

int ZarimZoom::hitTest(const QPoint &p, const QRect &rect)
{
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    // A full rectangle has no handles: every point counts as inside.
    if (r - l == 175 && b - t == 119)
        return ZOOM_HIT_INSIDE;
    const int cx = (l + r) / 2, cy = (t + b) / 2;
    // Tested before the corners, so it wins where they overlap. For (50, 50) to (70, 64) the
    // centre is (60, 57) and its square spans 50 to 69 by 47 to 66, so even the top left corner
    // moves the rectangle.
    if (corners(cx - kHandle, cy - kHandle, cx + kHandle - 1, cy + kHandle - 1).contains(p))
        return ZOOM_HIT_CENTRE;
    auto near = [&](int x, int y) { return corners(x - kCorner, y - kCorner, x + kCorner, y + kCorner).contains(p); };
    if (near(l, t))
        return ZOOM_HIT_TOP_LEFT;
    if (near(r, t))
        return ZOOM_HIT_TOP_RIGHT;
    if (near(l, b))
        return ZOOM_HIT_BOTTOM_LEFT;
    if (near(r, b))
        return ZOOM_HIT_BOTTOM_RIGHT;
    return rect.contains(p) ? ZOOM_HIT_INSIDE : ZOOM_HIT_OUTSIDE;
}

void ZarimZoom::setShape(int kind)
{
    switch (kind) {
    case ZOOM_HIT_OUTSIDE: setCursor(Qt::ArrowCursor); break;
    case ZOOM_HIT_CENTRE: setCursor(Qt::SizeAllCursor); break;
    case ZOOM_HIT_TOP_LEFT:
    case ZOOM_HIT_BOTTOM_RIGHT: setCursor(Qt::SizeFDiagCursor); break;
    case ZOOM_HIT_TOP_RIGHT:
    case ZOOM_HIT_BOTTOM_LEFT: setCursor(Qt::SizeBDiagCursor); break;
    // Inside the rectangle the cursor stays as it was.
    default: break;
    }
}

void ZarimZoom::emitFrame(bool zoom)
{
    // The edges are inclusive, hence the + 1: the full rectangle goes out as 0, 0, 176, 120.
    emit setDZoom(zoom, m_frame.left(), m_frame.top(), m_frame.right() - m_frame.left() + 1,
                  m_frame.bottom() - m_frame.top() + 1);
}

void ZarimZoom::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    m_pressed = true;
    m_frame = m_frame.normalized();
    drawSelection(m_frame);
    if (!gdiMode)
        grabMouse();
    m_lastPoint = m_pressPoint = pos;
    m_dragging = false;
    // The hit kind comes from the last move before the press. Outside, a new rectangle starts at
    // the pointer; otherwise a copy of the accepted one is edited.
    if (m_hitKind == ZOOM_HIT_OUTSIDE) {
        m_dragRect = QRect(pos, pos);
    } else {
        m_dragRect = m_frame;
        setShape(m_hitKind);
    }
}

void ZarimZoom::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton)) {
        m_hitKind = hitTest(pos, m_frame);
        if (m_hitKind == ZOOM_HIT_CENTRE && m_dragRect.width() - 1 != 175 && m_dragRect.height() - 1 != 119)
            setShape(ZOOM_HIT_CENTRE);
        else if (m_hitKind != ZOOM_HIT_INSIDE)
            setShape(m_hitKind);
    } else {
        // Tells the release that this was a drag and not a click.
        m_dragging = true;
        switch (m_hitKind) {
        case ZOOM_HIT_CENTRE:
            setShape(ZOOM_HIT_CENTRE);
            moveSelection(std::clamp(pos.x(), 0, kGridWidth), std::clamp(pos.y(), 0, kGridHeight));
            // Moving or resizing by a handle takes effect at once.
            m_frame = m_dragRect;
            break;
        case ZOOM_HIT_TOP_LEFT:
        case ZOOM_HIT_TOP_RIGHT:
        case ZOOM_HIT_BOTTOM_LEFT:
        case ZOOM_HIT_BOTTOM_RIGHT:
            resizeSelection(pos.x(), pos.y());
            m_frame = m_dragRect;
            break;
        default:
            // A newly drawn rectangle stays in m_dragRect; the release decides whether it is large
            // enough to be accepted.
            resizeSelection(pos.x(), pos.y());
        }
        // moveSelection works with the distance from this point, so it must follow each move.
        m_lastPoint = pos;
        emitFrame(true);
    }
    if (m_hitKind == ZOOM_HIT_OUTSIDE)
        setShape(ZOOM_HIT_OUTSIDE);
}

void ZarimZoom::moveSelection(int x, int y)
{
    int dx = x - m_lastPoint.x();
    int dy = y - m_lastPoint.y();
    // Limits the step, not the position, so the size is kept: with left 10 and right 100, dx may
    // run from -10 to 76.
    dx = std::clamp(dx, -m_dragRect.left(), kGridWidth - m_dragRect.right());
    dy = std::clamp(dy, -m_dragRect.top(), kGridHeight - m_dragRect.bottom());
    m_dragRect.translate(dx, dy);
    m_dragRect = m_dragRect.normalized();
    drawSelection(m_dragRect);
}

void ZarimZoom::resizeSelection(int x, int y)
{
    x = std::clamp(x, 0, kGridWidth);
    y = std::clamp(y, 0, kGridHeight);
    // These name the edges that give way when the shape is restored; the opposite edges stay
    // fixed.
    bool topMoves = false, rightMoves = false;
    int l = m_dragRect.left(), t = m_dragRect.top(), r = m_dragRect.right(), b = m_dragRect.bottom();
    switch (m_hitKind) {
    case ZOOM_HIT_TOP_LEFT:
        l = x; t = y; r = m_frame.right(); b = m_frame.bottom();
        topMoves = true;
        break;
    case ZOOM_HIT_TOP_RIGHT:
        t = y; r = x;
        topMoves = rightMoves = true;
        break;
    case ZOOM_HIT_BOTTOM_LEFT:
        l = x; b = y;
        break;
    case ZOOM_HIT_BOTTOM_RIGHT:
        r = x; b = y;
        rightMoves = true;
        break;
    default: {
        // A new rectangle grows from the press point, and the direction of the drag decides which
        // edges move.
        const QPoint a = m_pressPoint;
        rightMoves = x >= a.x();
        topMoves = y < a.y();
        l = std::min(a.x(), x); r = std::max(a.x(), x);
        t = std::min(a.y(), y); b = std::max(a.y(), y);
    }
    }
    // Dragging a corner past the opposite one turns the edges round, so they are put back in
    // order.
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    // The width leads and the height follows from it: 120 columns give 82 rows.
    const int w = r - l + 1;
    const int h = static_cast<int>(w * kHeightPerWidth + 0.5);
    auto applyWidth = [&](int width) {
        if (rightMoves)
            r = l + width;
        else
            l = r - width;
    };
    if (topMoves) {
        t = b - h;
        // Without room above, the top stays at 0 and the width is worked back from the height.
        // With b = 59 and 82 rows the top would be -23, so 60 rows remain and the width becomes
        // 88.
        if (t < 0) {
            t = 0;
            applyWidth(static_cast<int>((b + 1) * kWidthPerHeight + 0.5));
        }
    } else {
        b = t + h;
        // The same at the lower edge: from t = 61, 82 rows would end at 143, so the bottom stops
        // at 120 and the width becomes 88.
        if (b > kGridHeight) {
            b = kGridHeight;
            applyWidth(static_cast<int>((121 - t) * kWidthPerHeight + 0.5));
        }
    }
    m_dragRect = corners(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
    drawSelection(m_dragRect);
}

void ZarimZoom::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    bool zoom = true;
    if (m_hitKind == ZOOM_HIT_CENTRE) {
        moveSelection(pos.x(), pos.y());
        m_frame = m_dragRect;
    } else if (!m_dragging) {
        // A click without movement outside the rectangle returns to the full picture and ends the
        // zoom; elsewhere the rectangle stays as it is.
        if (m_hitKind == ZOOM_HIT_OUTSIDE) {
            m_frame = kFull;
            zoom = false;
        }
    } else {
        resizeSelection(pos.x(), pos.y());
        // A rectangle dragged too narrow counts as giving up the zoom, not as a very strong one.
        if (m_dragRect.right() - m_dragRect.left() > kMinDrawnWidth) {
            m_frame = m_dragRect;
        } else {
            m_frame = kFull;
            zoom = false;
        }
    }
    drawSelection(m_frame);
    emitFrame(zoom);
    if (!gdiMode)
        releaseMouse();
    m_dragging = m_pressed = false;
}

void ZarimZoom::keyPressEvent(QKeyEvent *event)
{
    // Qt may fold repeated key presses into one event, so the count scales the step.
    const int count = event->count();
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Delete:
        m_frame = kFull;
        drawSelection(m_frame);
        emit setDZoom(false, 0, 0, 0, 0);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveSelectionByKey(event->key(), count);
        break;
    case Qt::Key_PageUp:
        zoomInSteps(count);
        break;
    case Qt::Key_PageDown:
        zoomOutSteps(count);
        break;
    default:
        break;
    }
    // The rectangle may have changed under the pointer, so the old hit no longer holds; the next
    // mouse move finds it again.
    m_hitKind = ZOOM_HIT_OUTSIDE;
    setShape(ZOOM_HIT_OUTSIDE);
}

void ZarimZoom::moveSelectionByKey(int key, int count)
{
    if (count < 1)
        return;
    int dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left:
        if (m_frame.left() <= 0)
            return;
        // Goes no further than the edge: with left at 3 and a count of 5 it moves by 3. At the
        // edge nothing is sent.
        dx = -std::min(count, m_frame.left());
        break;
    case Qt::Key_Up:
        if (m_frame.top() <= 0)
            return;
        dy = -std::min(count, m_frame.top());
        break;
    case Qt::Key_Right:
        if (m_frame.right() >= kGridWidth)
            return;
        dx = std::min(count, kGridWidth - m_frame.right());
        break;
    default:
        if (m_frame.bottom() >= kGridHeight)
            return;
        dy = std::min(count, kGridHeight - m_frame.bottom());
    }
    m_frame = m_frame.translated(dx, dy).normalized();
    drawSelection(m_frame);
    emitFrame(true);
}

void ZarimZoom::zoomInSteps(int count)
{
    if (m_frame.right() - m_frame.left() <= kMinDrawnWidth)
        return;
    int l = m_frame.left(), t = m_frame.top(), r = m_frame.right(), b = m_frame.bottom();
    for (int i = 0; i < count; ++i) {
        // Takes about a tenth off the width around the centre. From 176 by 120, dx is 8 and dy is
        // 6, leaving 160 by 108.
        const double w = r - l + 1, h = b - t + 1;
        const double s = 0.9 * w;
        const int dx = static_cast<int>((w - s) * 0.5);
        const int dy = static_cast<int>((h - s * kHeightPerWidth) * 0.5);
        l += dx; t += dy; r -= dx; b -= dy;
        // Tested after the step, so the step that crosses the limit still counts and the rest are
        // dropped.
        if (r - l < kMinKeyZoomWidth)
            break;
    }
    m_frame = corners(l, t, r, b).normalized();
    drawSelection(m_frame);
    emitFrame(true);
}

void ZarimZoom::zoomOutSteps(int count)
{
    int l = m_frame.left(), t = m_frame.top(), r = m_frame.right(), b = m_frame.bottom();
    for (int i = 0; i < count; ++i) {
        const double w = r - l + 1, h = b - t + 1;
        const double s = 1.1 * w;
        // At least 1, or a small rectangle would never grow: at 15 columns the computed 0.75 is
        // cut to 0.
        const int dx = std::max(static_cast<int>((s - w) * 0.5), 1);
        const int dy = static_cast<int>((s * kHeightPerWidth - h) * 0.5);
        l = std::max(l - dx, 0);
        t = std::max(t - dy, 0);
        b = std::min(b + dy, kGridHeight);
        r = std::min(r + dx, kGridWidth);
    }
    m_frame = corners(l, t, r, b).normalized();
    drawSelection(m_frame);
    emitFrame(true);
}
