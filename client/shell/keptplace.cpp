#include "client/shell/keptplace.h"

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
    // Spontaneous hides and shows are the window manager's (a minimise and
    // its restore): the window keeps its place through them.
    if (watched != m_window || event->spontaneous() || !m_window->isWindow())
        return false;
    if (event->type() == QEvent::Hide) {
        // Sent once the window is unmapped, before the window manager's
        // answer to that can change what the toolkit knows of its place.
        m_place = (m_window->windowState() & kPlacedByTheSystem) ? QRect() : m_window->geometry();
    } else if (event->type() == QEvent::Show && m_place.isValid()) {
        // Sent before the window is mapped.
        const QRect place = m_place;
        m_place = QRect();
        if (m_window->windowState() & kPlacedByTheSystem)
            return false;
        if (m_window->geometry() != place)
            KY_LOG << "window" << m_window->windowTitle() << "shown again at" << place << "not" << m_window->geometry();
        m_window->setGeometry(place);
        // Also when the widget's place did not change: a place set on the
        // window handle is sent to the window manager with the map.
        if (QWindow *handle = m_window->windowHandle())
            handle->setGeometry(place);
    }
    return false;
}
