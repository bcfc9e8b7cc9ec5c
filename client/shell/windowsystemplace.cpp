#include "client/shell/windowsystemplace.h"

#include "platform/x11windowplace.h"

#include <QWidget>
#include <QWindow>

namespace {

std::optional<QRect> serverPlace(const QWidget *window)
{
    // Never makes a native window: only one that exists is asked about.
    const QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!handle || !handle->handle())
        return std::nullopt;
    return x11WindowPlace(handle->winId());
}

} // namespace

bool WindowSystemPlace::changedUnseen(const QWidget *window)
{
    const std::optional<QRect> place = serverPlace(window);
    return place && *place != window->geometry() && !minimisedUnseen(window);
}

bool WindowSystemPlace::minimisedUnseen(const QWidget *window)
{
    const QWindow *handle = window ? window->windowHandle() : nullptr;
    return handle && handle->handle() && x11WindowMinimised(handle->winId());
}

QRect WindowSystemPlace::current(const QWidget *window)
{
    return serverPlace(window).value_or(window->geometry());
}
