#include "platform/toolkitunits.h"

#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

bool scaled(qreal ratio)
{
    return ratio > 0 && ratio != 1;
}

// The last logical start of a span `length` units long, along one axis
// whose origin is `origin` in both units, that lies with `before` and
// `after` native pixels on either side within the native span from `first`
// to `limit` (exclusive). The guess by the ratio is off by a unit at most:
// the rounding is checked.
std::optional<int> lastStart(int length, int before, int after, int first, int limit, qreal ratio, int origin)
{
    const auto native = [ratio, origin](int logical) { return qRound((logical - origin) * ratio) + origin; };
    const int nativeLength = qRound(length * ratio);
    const auto endFits = [&](int start) { return native(start) + nativeLength + after <= limit; };
    int start = int(std::floor((limit - after - nativeLength - origin) / ratio)) + origin;
    constexpr int kRoundingSteps = 3;
    for (int i = 0; i < kRoundingSteps && !endFits(start); ++i)
        --start;
    for (int i = 0; i < kRoundingSteps && endFits(start + 1); ++i)
        ++start;
    if (!endFits(start) || native(start) - before < first)
        return std::nullopt;
    return start;
}

} // namespace

QRect ToolkitUnits::fromNative(const QRect &native, qreal ratio, const QPoint &screenOrigin)
{
    if (!scaled(ratio))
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

QRect ToolkitUnits::toNative(const QRect &logical, qreal ratio, const QPoint &screenOrigin)
{
    if (!scaled(ratio))
        return logical;
    return QRect((logical.topLeft() - screenOrigin) * ratio + screenOrigin, logical.size() * ratio);
}

std::optional<QPoint> ToolkitUnits::lowerRightCorner(const QSize &size, const QMargins &nativeFrame, const QRect &area,
                                                     qreal ratio, const QPoint &screenOrigin)
{
    if (!scaled(ratio))
        ratio = 1;
    const QRect nativeArea = toNative(area, ratio, screenOrigin);
    const std::optional<int> x =
        lastStart(size.width(), nativeFrame.left(), nativeFrame.right(), nativeArea.x(),
                  nativeArea.x() + nativeArea.width(), ratio, screenOrigin.x());
    const std::optional<int> y =
        lastStart(size.height(), nativeFrame.top(), nativeFrame.bottom(), nativeArea.y(),
                  nativeArea.y() + nativeArea.height(), ratio, screenOrigin.y());
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}
