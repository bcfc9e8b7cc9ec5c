#include "client/shell/windowsystemplace.h"

#include "platform/x11frameextents.h"
#include "platform/x11windowplace.h"

#include <QWidget>
#include <QWindow>

namespace {

// A window manager that says it answers does within this, however busy the
// machine: the program's start waits no longer for one that does not.
constexpr int kFrameAnswerWaitMs = 2000;

std::optional<QRect> serverPlace(const QWidget *window)
{
    // In the toolkit's units, as the widget's geometry it is compared with.
    return x11WindowPlace(window ? window->windowHandle() : nullptr);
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

std::optional<QMargins> WindowSystemPlace::frameBeforeMap(const QWidget *window)
{
    return x11FrameExtentsBeforeMap(window ? window->windowHandle() : nullptr, kFrameAnswerWaitMs);
}
