#pragma once

#include "platform/surface/nativewindow.h"

#include <QRect>

namespace surface {

// Binds a primary surface to one window: blits land in the window's client
// area and nowhere else.
class WindowClipper
{
public:
    explicit WindowClipper(std::shared_ptr<NativeWindow> window) : m_window(std::move(window)) {}

    NativeWindow* window() const { return m_window.get(); }
    const std::shared_ptr<NativeWindow>& sharedWindow() const { return m_window; }

    // A destination that shows nothing (empty or inverted, as a window lower
    // than the two bars gives) is refused; the window clips the rest.
    static bool accepts(const QRect& destination)
    {
        return destination.width() > 0 && destination.height() > 0
            && destination.width() <= NativeWindow::kMaxPutDimension
            && destination.height() <= NativeWindow::kMaxPutDimension;
    }

private:
    std::shared_ptr<NativeWindow> m_window;
};

} // namespace surface
