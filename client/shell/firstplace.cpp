#include "client/shell/firstplace.h"

#include "client/shell/screenfit.h"
#include "client/shell/windowsystemplace.h"
#include "platform/log/tracelog.h"
#include "platform/toolkitunits.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

constexpr Qt::WindowStates kPlacedByTheSystem = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;

} // namespace

FirstPlace::FirstPlace(QWidget *window, QWidget *owner, std::function<QRect()> keepFree)
    : QObject(window)
    , m_window(window)
    , m_owner(owner)
    , m_keepFree(std::move(keepFree))
{
    window->installEventFilter(this);
    if (owner)
        owner->installEventFilter(this);
}

void FirstPlace::placeUnlessPlaced()
{
    if (m_window->isWindow() && !m_window->testAttribute(Qt::WA_Moved))
        place();
}

bool FirstPlace::exposed(const QWidget *widget)
{
    const QWindow *handle = widget ? widget->windowHandle() : nullptr;
    return handle && handle->isExposed();
}

void FirstPlace::watchHandle(QWidget *widget)
{
    QWindow *handle = widget->windowHandle();
    if (!handle || m_handles.contains(handle))
        return;
    m_handles.append(handle);
    handle->installEventFilter(this);
}

bool FirstPlace::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_placing)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // A window's handle is there once it is shown.
        if (watched == m_window || watched == m_owner)
            watchHandle(static_cast<QWidget *>(watched));
        // Sent before the window is mapped.
        if (watched == m_window && !event->spontaneous() && !m_mapped && !exposed(m_window))
            placeBeforeMap();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The program asks nothing of the window between its map and the
        // settling: a change the window system tells of is the window
        // manager's own.
        if (watched == m_window && event->spontaneous() && m_mapped && m_window->geometry() != *m_mapped)
            m_changedSinceMapped = true;
        break;
    case QEvent::Expose:
        if (watched->isWindowType() && m_handles.contains(static_cast<QWindow *>(watched))) {
            // The window manager's placing on the map came before this.
            if (!m_mapped && watched == m_window->windowHandle() && exposed(m_window))
                m_mapped = m_window->geometry();
            settle();
        }
        break;
    default:
        break;
    }
    return false;
}

bool FirstPlace::movedByOthers() const
{
    // Only a window placed before its map: the map then carries the place,
    // and every change after it is the window manager's. What it did since
    // may still wait in the toolkit's events: the window system is asked.
    return m_mapped && (m_changedSinceMapped || WindowSystemPlace::changedUnseen(m_window));
}

void FirstPlace::place()
{
    if (m_window->windowState() & kPlacedByTheSystem)
        return;
    const QScreen *screen = m_window->screen();
    if (!screen)
        return;
    // Its frame where it is known already, else the window itself goes to
    // the corner and is moved in by its frame when settled.
    const QRect area = screen->availableGeometry();
    const QRect frame = m_window->frameGeometry();
    const QPoint corner = area.bottomRight() - QPoint(frame.width(), frame.height()) + QPoint(1, 1);
    m_window->move(corner + m_window->geometry().topLeft() - frame.topLeft());
    // The frame of a window not on the screen is not known.
    m_placedWithoutFrame.reset();
    if (!exposed(m_window))
        m_placedWithoutFrame = m_window->geometry();
    m_placing = true;
    m_mapped.reset();
    m_changedSinceMapped = false;
    watchHandle(m_window);
    if (m_owner)
        watchHandle(m_owner);
    KY_LOG << "window" << m_window->windowTitle() << "placed at the lower right of" << area;
    settle();
}

void FirstPlace::placeBeforeMap()
{
    // Only a window still where it was put without its frame: one the
    // program placed otherwise since keeps that place.
    const std::optional<QRect> placed = std::exchange(m_placedWithoutFrame, std::nullopt);
    const QWindow *handle = m_window->windowHandle();
    const QScreen *screen = m_window->screen();
    if (!placed || m_window->geometry() != *placed || !handle || !screen ||
        (m_window->windowState() & kPlacedByTheSystem))
        return;
    const std::optional<QMargins> frame = WindowSystemPlace::frameBeforeMap(m_window);
    if (!frame)
        return;
    const QRect area = screen->availableGeometry();
    const std::optional<QPoint> corner = ToolkitUnits::lowerRightCorner(
        m_window->size(), *frame, area, handle->devicePixelRatio(), screen->geometry().topLeft());
    if (!corner)
        return;
    // The window itself there, as the window manager is told with the map.
    m_window->setGeometry(QRect(*corner, m_window->size()));
    KY_LOG << "window" << m_window->windowTitle() << "placed at" << m_window->geometry()
           << "before its map by its frame" << *frame;
}

void FirstPlace::settle()
{
    if (!exposed(m_window) || (m_owner && !exposed(m_owner)))
        return;
    m_placing = false;
    for (QWindow *handle : std::as_const(m_handles)) {
        if (handle)
            handle->removeEventFilter(this);
    }
    m_handles.clear();
    const QScreen *screen = m_window->screen();
    if (!screen || (m_window->windowState() & kPlacedByTheSystem))
        return;
    if (movedByOthers()) {
        KY_LOG << "window" << m_window->windowTitle() << "first place left where the window manager put it";
        ScreenFit::bringOntoScreen(m_window, WindowSystemPlace::current(m_window));
        return;
    }
    const QRect frame = m_window->frameGeometry();
    const QRect inner = m_window->geometry();
    QRect target = ScreenFit::fitted(frame, screen->availableGeometry());
    const QRect keepFree = m_keepFree ? m_keepFree() : QRect();
    if (keepFree.isValid() && target.intersects(keepFree) && target.bottom() > keepFree.bottom()) {
        const int frameMinimum = m_window->minimumHeight() + frame.height() - inner.height();
        target.setTop(std::min(keepFree.bottom() + 1, target.bottom() + 1 - frameMinimum));
    }
    KY_LOG << "window" << m_window->windowTitle() << "first place" << target << "clear of" << keepFree;
    if (target == frame)
        return;
    ScreenFit::setFrameGeometry(m_window, frame, inner, target);
}
