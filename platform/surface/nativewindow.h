#pragma once

#include <QSize>

#include <cstdint>
#include <memory>

namespace surface {

// A native window handle as the client hands it over (QWidget::winId()).
using WindowId = uintptr_t;

// The client area of a window as the surfaces see it: its size, and a way to
// put 32-bit pictures (blue, green, red, unused) into it. The window clips
// whatever falls outside its client area.
class NativeWindow
{
public:
    // An X11 window where window handles are X11 windows and the id names
    // one; otherwise a memory target (offscreen platform, tests).
    static std::shared_ptr<NativeWindow> open(WindowId id);

    virtual ~NativeWindow() = default;

    virtual QSize clientSize() = 0;

    // A picture of width x height to fill before endPut; null on failure.
    virtual uint8_t* beginPut(int width, int height, int* pitch) = 0;
    // Shows the filled picture with its top-left corner at (x, y).
    virtual bool endPut(int x, int y) = 0;

    // Copies rows of a 32-bit picture into the window at (x, y).
    bool put(const uint8_t* bits, int pitch, int width, int height, int x, int y);

    static constexpr int kMaxPutDimension = 16384;
};

} // namespace surface
