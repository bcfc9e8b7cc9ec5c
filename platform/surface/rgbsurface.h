#pragma once

#include "platform/surface/nativewindow.h"
#include "platform/surface/surfacememory.h"

#include <QImage>

#include <memory>

namespace surface {

// The back surface: a picture in the display's pixel format, 32 bits
// (blue, green, red, unused) or 24 bits (blue, green, red) per pixel.
class RgbSurface
{
public:
    static std::unique_ptr<RgbSurface> create(int width, int height, int bitsPerPixel);
    // The same in memory the window can show without a copy; null when that
    // memory cannot be had.
    static std::unique_ptr<RgbSurface> createShared(int width, int height, int bitsPerPixel, NativeWindow& window);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int pitch() const { return m_pitch; }
    int bitsPerPixel() const { return m_bitsPerPixel; }
    const uint8_t* bits() const { return m_bits; }
    uint8_t* bits()
    {
        m_zeroed = false;
        return m_bits;
    }
    // The window memory the pixels live in, or null.
    SharedPixels* sharedPixels() const { return m_shared.get(); }
    // Waits until the window no longer reads the pixels; every writer calls it.
    void prepareWrite() const
    {
        m_zeroed = false;
        if (m_shared)
            m_shared->waitUntilShown();
    }

    uint8_t* lock(int* pitch);
    bool unlock();

    // Fills the whole surface with one display colour (0 is black). Black
    // over a surface nothing has written since it was black costs nothing.
    bool colorFill(uint32_t colour);

    // The device context: an image over the surface memory for drawing with
    // QPainter. Valid while the surface lives.
    QImage deviceImage();

    static constexpr int kMaxDimension = 8192;

private:
    RgbSurface(int width, int height, int bitsPerPixel, int pitch, SurfaceMemory memory,
               std::shared_ptr<SharedPixels> shared);
    static bool usable(int width, int height, int bitsPerPixel);

    int m_width;
    int m_height;
    int m_bitsPerPixel;
    int m_pitch;
    SurfaceMemory m_memory;
    std::shared_ptr<SharedPixels> m_shared;
    uint8_t* m_bits;
    bool m_locked = false;
    // Every pixel is 0: new memory, or filled black and not written since.
    mutable bool m_zeroed = true;
};

} // namespace surface
