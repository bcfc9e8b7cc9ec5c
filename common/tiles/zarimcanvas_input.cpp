// ZarimCanvas: mouse and PTZ input, the context menu, drag and drop.
#include "common/tiles/zarimcanvas.h"

#include "platform/log/tracelog.h"
#include "common/media/zarimview.h"
#include "common/sites/kyitemroles.h"
#include "common/tiles/tilegeometry.h"
#include "common/tiles/zarimtilewindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>

namespace {
// Period of the timer that a left press in PTZ mode starts; the release kills it.
constexpr int kPtzRepeatMs = 100;
// Each wheel step restarts this timer, so it runs out only 1.2 s after the last step.
constexpr int kWheelStopMs = 1200;
} // namespace

// ---- input ------------------------------------------------------------------------------------

void ZarimCanvas::doPTZAction(int x, int y)
{
    const QPoint point(x, y);
    // A point equal to the last one served sends nothing, so holding the pointer still does not
    // repeat the command.
    if (point == m_ptzLastPoint)
        return;
    // The view is tested and used under one hold of the lock, so it cannot change between the two.
    QMutexLocker lock(&m_drawMutex);
    if (!m_view)
        return;
    // Remembered only once a view is there: a call that found none does not count, and the same
    // point is tried again next time.
    m_ptzLastPoint = point;
    KY_LOG << "doPTZAction x:" << x << " y:" << y;
    const tilegeometry::PtzMove move = tilegeometry::ptzMove(x, y, m_halfWidth, m_halfHeight);
    using D = tilegeometry::PtzDirection;
    switch (move.direction) {
    case D::LeftUp: m_view->ptzMoveLeftUp(move.speed); break;
    case D::Left: m_view->ptzMoveLeft(move.speed); break;
    case D::LeftDown: m_view->ptzMoveLeftDown(move.speed); break;
    case D::Up: m_view->ptzMoveUp(move.speed); break;
    case D::Down: m_view->ptzMoveDown(move.speed); break;
    case D::RightUp: m_view->ptzMoveRightUp(move.speed); break;
    case D::Right: m_view->ptzMoveRight(move.speed); break;
    case D::RightDown: m_view->ptzMoveRightDown(move.speed); break;
    }
}

void ZarimCanvas::setPtzMode(bool on)
{
    m_ptzMode = on;
    update();
}

void ZarimCanvas::mousePressEvent(QMouseEvent *event)
{
    if (playbackMaster || m_alarmMode || areaMode)
        return;
    // The repaint and the signal happen only when the tile becomes selected, not on every press on
    // a selected tile.
    if (!m_selected) {
        m_selected = true;
        repaintWindow();
        emit selected(m_tileIndex);
    }
    const QPoint pos = event->position().toPoint();
    if (m_ptzMode && event->button() == Qt::LeftButton) {
        // Forgets the last served point, because doPTZAction ignores a repeat: after a command at
        // (40, 30), a new press at (40, 30) would otherwise send nothing.
        m_ptzLastPoint = QPoint(0, 0);
        m_ptzPointer = pos;
        doPTZAction(pos.x(), pos.y());
        m_ptzDragging = true;
        // A zero id means no timer runs. An old one is killed first, since overwriting its id
        // would leave it firing with nothing able to stop it.
        if (m_ptzTimer)
            killTimer(m_ptzTimer);
        m_ptzTimer = startTimer(kPtzRepeatMs);
        // Held until mouseReleaseEvent, which also kills the timer and stops the camera.
        grabMouse();
    } else if (!m_ptzMode && !m_playMode && event->button() == Qt::LeftButton) {
        // The press only arms a drag; mouseMoveEvent starts it once the pointer has travelled far
        // enough, so a plain click never drags.
        m_dragStart = pos;
        m_dragArmed = true;
    }
}

void ZarimCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (playbackMaster || m_alarmMode || areaMode)
        return;
    const QPoint pos = event->position().toPoint();
    if (m_ptzMode) {
        // A move only records the pointer and sends no camera command itself.
        m_ptzPointer = pos;
        return;
    }
    // The distance is the sum of both axes: from (10, 10) to (14, 17) is 4 + 7 = 11, which starts
    // a drag when the limit is 10. A tile without a site has nothing to drag.
    if (m_dragArmed && (event->buttons() & Qt::LeftButton)
        && (pos - m_dragStart).manhattanLength() >= QApplication::startDragDistance() && hasSite()) {
        // Qt deletes the drag object after the drag, and the drag owns the mime data. acceptDrag
        // knows the tile by the event's source and does not read this text.
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setText(tr("Canvas"));
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
    }
}

void ZarimCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // Area mode is not turned away here as it is on a press, because grid cells are toggled on the
    // release.
    if (playbackMaster || m_alarmMode)
        return;
    if (m_ptzMode) {
        // Undoes what the press set up: timer, camera movement and mouse grab. A release without
        // such a press skips this.
        if (m_ptzDragging) {
            if (m_ptzTimer)
                killTimer(m_ptzTimer);
            m_ptzTimer = 0;
            ptzMoveStop();
            m_ptzDragging = false;
            releaseMouse();
        }
        m_ptzPointer = m_ptzLastPoint = QPoint(0, 0);
    } else if (!areaMode) {
        m_dragArmed = false;
    }
    if (areaMode && gridShown) {
        const QPoint pos = event->position().toPoint();
        toggleGridCell(pos.x(), pos.y());
    }
}

void ZarimCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (areaMode || playbackMaster || m_alarmMode || m_ptzMode || event->button() != Qt::LeftButton)
        return;
    if (videoWindow && videoWindow->tileWindowSequenceRunning())
        return;
    emit doubleClick(m_tileIndex);
    emit reqScreenMode();
}

void ZarimCanvas::wheelEvent(QWheelEvent *event)
{
    if (!m_ptzMode || areaMode)
        return;
    // One wheel notch is 120 units, and the division drops the remainder: -240 gives -2, while a
    // fine step of 60 gives 0 and is ignored.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0)
        return;
    if (m_wheelTimer)
        killTimer(m_wheelTimer);
    // Built from the speed kept since the previous step and the new notches; zooming out passes it
    // with the sign turned.
    const int speed = tilegeometry::wheelSpeed(m_wheelSpeed, notches);
    {
        QMutexLocker lock(&m_drawMutex);
        if (m_view) {
            if (notches > 0)
                m_view->ptzZoomIn(speed);
            else
                m_view->ptzZoomOut(-speed);
        }
    }
    m_wheelSpeed = speed;
    m_wheelTimer = startTimer(kWheelStopMs);
    event->accept();
}

void ZarimCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_playMode || m_alarmMode || areaMode || !hasSite())
        return;
    int type = 0;
    bool ptz = false;
    {
        // The stream type and PTZ ability are copied out and the lock is dropped before menu.exec,
        // which blocks until the menu closes; holding it would stall everything else that needs
        // the view.
        QMutexLocker lock(&m_drawMutex);
        if (!m_view)
            return;
        type = m_view->streamType();
        ptz = m_view->channelHasPtz();
    }
    m_actionPrimary->setChecked(type == 0);
    m_actionSecondary->setChecked(type == 1);
    m_actionMjpeg->setChecked(type == 2);
    m_actionPtz->setEnabled(ptz);
    // The menu lives only for this call. Adding an action does not hand over its ownership, so the
    // member actions outlive it.
    QMenu menu(this);
    menu.addAction(m_actionPrimary);
    menu.addAction(m_actionSecondary);
    menu.addAction(m_actionMjpeg);
    menu.addSeparator();
    if (m_audioAction)
        menu.addAction(m_audioAction);
    menu.addAction(m_actionPtz);
    menu.addAction(m_actionDZoom);
    menu.exec(event->globalPos());
}

void ZarimCanvas::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

bool ZarimCanvas::acceptDrag(QDropEvent *event, bool drop)
{
    // Serves both the hover test (drop false) and the drop itself. The source is null for a drag
    // from another program; both casts then fail and the drag is refused.
    QObject *source = event->source();
    if (auto *tile = qobject_cast<ZarimCanvas *>(source)) {
        // Tiles change places only with an occupied tile under the same parent, never with
        // themselves.
        if (tile == this || tile->parentWidget() != parentWidget() || !tile->hasSite())
            return false;
        event->setDropAction(Qt::MoveAction);
        event->accept();
        if (drop)
            emit switchCanvas(this, tile);
        return true;
    }
    auto *tree = qobject_cast<QTreeWidget *>(source);
    if (!tree)
        return false;
    QTreeWidgetItem *item = tree->currentItem();
    QTreeWidgetItem *root = tree->invisibleRootItem();
    // A top-level item has no parent and is refused. Its children count as sites, and whatever
    // lies deeper counts as a camera.
    if (!item || item == root || !item->parent() || item->parent() == root)
        return false;
    const QString uuid = item->data(0, KY_ITEM_ROLE_UUID).toString();
    const bool cameraItem = item->parent()->parent() != nullptr;
    // These refusals apply only while hovering; a drop that meets the same cases is judged further
    // down.
    if (!drop) {
        if (uuid.isEmpty() || (!cameraItem && item->childCount() == 0))
            return false;
        // Refuses the camera this tile already shows: same site uuid and same place among its
        // siblings.
        if (cameraItem && uuid == siteText(m_site.uuid) && item->parent()->indexOfChild(item) == m_tileChannel)
            return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    activateWindow();
    if (!drop || uuid.isEmpty())
        return true;
    if (videoWindow && videoWindow->tileWindowMainTab() == 2) {
        emit sigPlaybackRemote();
        return true;
    }
    int camIndex = 0;
    bool isDevice = false;
    if (cameraItem) {
        // The camera number is the item's place among its siblings, so they are sorted before it
        // is read; in another order the same item would give another channel.
        item->parent()->sortChildren(0, Qt::AscendingOrder);
        camIndex = item->parent()->indexOfChild(item);
        isDevice = true;
    } else if (item->childCount() == 0) {
        // A site without cameras is accepted but assigns nothing.
        return true;
    }
    // The selection is announced on both sides of the assignment, so its receivers must cope with
    // hearing it twice.
    emit selected(m_tileIndex);
    emit assignSite(item, uuid, isDevice, camIndex, true);
    emit selected(m_tileIndex);
    return true;
}

void ZarimCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (playbackMaster || m_alarmMode || areaMode)
        return;
    if (videoWindow && videoWindow->tileWindowSequenceRunning())
        return;
    if (!acceptDrag(event, false))
        event->ignore();
}

void ZarimCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    if (playbackMaster || m_alarmMode || areaMode)
        return;
    // Tested again on every move with drop false, so nothing is assigned until dropEvent passes
    // true.
    if (!acceptDrag(event, false))
        event->ignore();
}

void ZarimCanvas::dropEvent(QDropEvent *event)
{
    if (playbackMaster || m_alarmMode || areaMode)
        return;
    if (!acceptDrag(event, true))
        event->ignore();
}
