#pragma once

#include <QSize>

#include <cstdint>
#include <memory>

namespace surface {

// Pixels the window can show without copying them (an X11 MIT-SHM segment).
class SharedPixels
{
public:
    virtual ~SharedPixels() = default;
    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    // Returns once the window has taken what was last shown from here, so
    // the pixels may be written again.
    virtual void waitUntilShown() {}

protected:
    SharedPixels(uint8_t* data, size_t size) : m_data(data), m_size(size) {}

private:
    uint8_t* m_data;
    size_t m_size;
};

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

    // Memory for pictures that putShared shows without a copy; null where
    // the window has none. The window lives at least as long as the memory.
    virtual std::shared_ptr<SharedPixels> allocateShared(size_t) { return nullptr; }
    // Shows width x height 32-bit pixels of pixels (pitch bytes per row,
    // starting at its first byte) at (x, y); false when it cannot. The window
    // may still be reading when this returns: see waitUntilShown.
    virtual bool putShared(SharedPixels&, int /*pitch*/, int /*width*/, int /*height*/, int /*x*/, int /*y*/)
    {
        return false;
    }

    // Copies rows of a 32-bit picture into the window at (x, y).
    bool put(const uint8_t* bits, int pitch, int width, int height, int x, int y);

    static constexpr int kMaxPutDimension = 16384;
};

} // namespace surface
