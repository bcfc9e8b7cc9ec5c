#include "client/desktop/ownerlesswindows.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

// The window types the toolkit's X11 platform names for a window before the
// one its flags give (_NET_WM_WINDOW_TYPE, in this order): the platform's
// own property on the window handle, which its window interface sets (that
// interface's header is not public).
constexpr char kWindowTypesProperty[] = "_q_xcb_wm_window_type";
// Normal, then dialog, as that interface numbers them.
constexpr int kNormalThenDialog = 0x001 | 0x080;

} // namespace

OwnerlessWindows::OwnerlessWindows(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool OwnerlessWindows::eventFilter(QObject *watched, QEvent *event)
{
    // Sent before the window is mapped: the window manager reads the types
    // and the transient hint on the map.
    if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    const auto *window = static_cast<const QWidget *>(watched);
    QWindow *handle = window->windowHandle();
    // A dialog, also one its own flags made an ordinary window.
    const bool dialog = window->windowType() == Qt::Dialog || qobject_cast<const QDialog *>(window);
    if (!window->isWindow() || !dialog || !handle)
        return QObject::eventFilter(watched, event);
    // Shown again modal (or given an owner since), it is what the widget is
    // again.
    const bool ownWindow = !window->parentWidget() && !handle->transientParent() &&
                           window->windowModality() == Qt::NonModal;
    const Qt::WindowFlags flags =
        (handle->flags() & ~Qt::WindowType_Mask) | (ownWindow ? Qt::Window : window->windowType());
    const QVariant types = ownWindow ? QVariant(kNormalThenDialog) : QVariant();
    const bool typesChanged = handle->property(kWindowTypesProperty) != types;
    if (typesChanged)
        handle->setProperty(kWindowTypesProperty, types);
    if (handle->flags() != flags) {
        handle->setFlags(flags);
    } else if (typesChanged) {
        // The platform writes the types with the flags, and only when the
        // flags change.
        handle->setFlags((flags & ~Qt::WindowType_Mask) | Qt::Dialog);
        handle->setFlags(flags);
    }
    return QObject::eventFilter(watched, event);
}
