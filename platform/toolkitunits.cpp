#include "platform/toolkitunits.h"

#include <QScreen>
#include <QWindow>

QRect ToolkitUnits::fromNative(const QRect &native, qreal ratio, const QPoint &screenOrigin)
{
    if (!(ratio > 0) || ratio == 1)
        return native;
    // Multiplied by the inverse and rounded per coordinate, as the toolkit
    // converts a native window geometry.
    const qreal inverse = 1 / ratio;
    return QRect((native.topLeft() - screenOrigin) * inverse + screenOrigin, native.size() * inverse);
}

QRect ToolkitUnits::fromNative(const QRect &native, const QWindow *window)
{
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        return native;
    return fromNative(native, window->devicePixelRatio(), screen->geometry().topLeft());
}
