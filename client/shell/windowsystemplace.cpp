#include "client/shell/windowsystemplace.h"

#include "platform/x11windowplace.h"

#include <QWidget>
#include <QWindow>

bool WindowSystemPlace::changedUnseen(const QWidget *window)
{
    // Never makes a native window: only one that exists is asked about.
    const QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!handle || !handle->handle())
        return false;
    const std::optional<QRect> place = x11WindowPlace(handle->winId());
    return place && *place != window->geometry();
}
