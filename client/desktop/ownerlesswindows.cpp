#include "client/desktop/ownerlesswindows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

OwnerlessWindows::OwnerlessWindows(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool OwnerlessWindows::eventFilter(QObject *watched, QEvent *event)
{
    // Sent before the window is mapped: the window manager reads the type
    // and the transient hint on the map.
    if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    const auto *window = static_cast<const QWidget *>(watched);
    QWindow *handle = window->windowHandle();
    if (!window->isWindow() || window->windowType() != Qt::Dialog || !handle)
        return QObject::eventFilter(watched, event);
    // Shown again modal (or given an owner since), it is a dialog again.
    const bool ownWindow = !window->parentWidget() && !handle->transientParent() &&
                           window->windowModality() == Qt::NonModal;
    const Qt::WindowFlags type = ownWindow ? Qt::Window : Qt::Dialog;
    if ((handle->flags() & Qt::WindowType_Mask) != type)
        handle->setFlags((handle->flags() & ~Qt::WindowType_Mask) | type);
    return QObject::eventFilter(watched, event);
}
