#include "platform/surface/applicationwindow.h"

#include <QGuiApplication>
#include <QThread>
#include <QWindow>

namespace surface {

namespace {
bool onGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return qobject_cast<const QGuiApplication*>(application) && QThread::currentThread() == application->thread();
}
} // namespace

QWindow* applicationWindow(WindowId id)
{
    if (id == 0 || !onGuiThread())
        return nullptr;
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow* window : windows) {
        // Never makes a native window: only those that exist are compared.
        if (window->handle() && window->winId() == id)
            return window;
    }
    return nullptr;
}

std::optional<qreal> devicePixelRatioOf(WindowId id)
{
    if (!onGuiThread())
        return std::nullopt;
    const QWindow* window = applicationWindow(id);
    return window ? window->devicePixelRatio() : 1.0;
}

} // namespace surface
