#include "client/shell/keptplace.h"

#include "client/shell/windowsystemplace.h"
#include "platform/log/tracelog.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

constexpr Qt::WindowStates kPlacedByTheSystem = Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

KeptPlace::KeptPlace(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

bool KeptPlace::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || !m_window->isWindow())
        return false;
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        // Where the window lies while it is on the screen. A move the toolkit
        // learns while the window manager minimises the window may be its
        // frame on the way off (an animation): no place of the window's own.
        if (m_window->isVisible() && !(m_window->windowState() & Qt::WindowMinimized) &&
            !WindowSystemPlace::minimisedUnseen(m_window))
            m_shownPlace = m_window->geometry();
        return false;
    }
    // Spontaneous hides and shows are the window manager's (a minimise and
    // its restore): the window keeps its place through them.
    if (event->spontaneous())
        return false;
    if (event->type() == QEvent::Hide) {
        // Sent once the window is unmapped, before the window manager's
        // answer to that can change what the toolkit knows of its place. A
        // minimised window keeps the place it had on the screen.
        const bool minimised =
            (m_window->windowState() & Qt::WindowMinimized) || WindowSystemPlace::minimisedUnseen(m_window);
        if (m_window->windowState() & kPlacedByTheSystem)
            m_place = QRect();
        else if (minimised && m_shownPlace.isValid())
            m_place = m_shownPlace;
        else
            m_place = m_window->geometry();
    } else if (event->type() == QEvent::Show) {
        // Sent before the window is mapped.
        if (m_place.isValid() && !(m_window->windowState() & kPlacedByTheSystem)) {
            const QRect place = m_place;
            if (m_window->geometry() != place)
                KY_LOG << "window" << m_window->windowTitle() << "shown again at" << place << "not"
                       << m_window->geometry();
            m_window->setGeometry(place);
            // Also when the widget's place did not change: a place set on the
            // window handle is sent to the window manager with the map.
            if (QWindow *handle = m_window->windowHandle())
                handle->setGeometry(place);
        }
        m_place = QRect();
        m_shownPlace = m_window->geometry();
    }
    return false;
}
