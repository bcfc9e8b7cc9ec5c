/*
 * Holds the pixels of a back surface, either in its own SurfaceMemory or in memory shared with a
 * window, and reaches both through m_bits. Writers go through prepareWrite first, which waits for
 * the window and clears m_zeroed; that flag lets colorFill skip a black fill.
 */
#include "platform/surface/rgbsurface.h"

#include <cstring>

namespace surface {

bool RgbSurface::usable(int width, int height, int bitsPerPixel)
{
    return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension
        && (bitsPerPixel == 24 || bitsPerPixel == 32);
}

std::unique_ptr<RgbSurface> RgbSurface::create(int width, int height, int bitsPerPixel)
{
    if (!usable(width, height, bitsPerPixel))
        return nullptr;
    // The pitch is rounded up to the alignment: 101 pixels of 24 bits need 303 bytes and get a
    // pitch of 320.
    const int pitch = SurfaceMemory::alignedPitch(width * (bitsPerPixel / 8));
    SurfaceMemory memory(size_t(pitch) * size_t(height));
    if (memory.isNull())
        return nullptr;
    return std::unique_ptr<RgbSurface>(
        new RgbSurface(width, height, bitsPerPixel, pitch, std::move(memory), nullptr));
}

std::unique_ptr<RgbSurface> RgbSurface::createShared(int width, int height, int bitsPerPixel, NativeWindow& window)
{
    if (!usable(width, height, bitsPerPixel))
        return nullptr;
    const int pitch = SurfaceMemory::alignedPitch(width * (bitsPerPixel / 8));
    std::shared_ptr<SharedPixels> shared = window.allocateShared(size_t(pitch) * size_t(height));
    if (!shared)
        return nullptr;
    // A new surface starts with m_zeroed set, so shared memory has to be cleared here to make that
    // true.
    std::memset(shared->data(), 0, shared->size());
    return std::unique_ptr<RgbSurface>(
        new RgbSurface(width, height, bitsPerPixel, pitch, SurfaceMemory(), std::move(shared)));
}

RgbSurface::RgbSurface(int width, int height, int bitsPerPixel, int pitch, SurfaceMemory memory,
                       std::shared_ptr<SharedPixels> shared)
    : m_width(width), m_height(height), m_bitsPerPixel(bitsPerPixel), m_pitch(pitch), m_memory(std::move(memory))
    , m_shared(std::move(shared)), m_bits(m_shared ? m_shared->data() : m_memory.data())
{
}

uint8_t* RgbSurface::lock(int* pitch)
{
    if (m_locked)
        return nullptr;
    // The wait comes before the pointer is handed out, since the window may still be reading the
    // last picture shown.
    prepareWrite();
    m_locked = true;
    if (pitch)
        *pitch = m_pitch;
    return m_bits;
}

bool RgbSurface::unlock()
{
    if (!m_locked)
        return false;
    m_locked = false;
    return true;
}

bool RgbSurface::colorFill(uint32_t colour)
{
    if (m_locked)
        return false;
    if (colour == 0 && m_zeroed)
        return true;
    prepareWrite();
    const int bytes = m_bitsPerPixel / 8;
    for (int y = 0; y < m_height; ++y) {
        uint8_t* row = m_bits + size_t(y) * m_pitch;
        if (colour == 0) {
            std::memset(row, 0, size_t(m_width) * bytes);
            continue;
        }
        // Copies the low bytes of the colour: on a little-endian machine 0x112233 at 24 bits is
        // stored as 33, 22, 11, that is blue, green, red.
        for (int x = 0; x < m_width; ++x)
            std::memcpy(row + size_t(x) * bytes, &colour, bytes);
    }
    // Set after the fill because prepareWrite has cleared it.
    m_zeroed = colour == 0;
    return true;
}

// The image wraps the pixels without owning them, and the wait for the window happens once, here,
// not at each later drawing.
QImage RgbSurface::deviceImage()
{
    prepareWrite();
    return QImage(m_bits, m_width, m_height, m_pitch,
                  m_bitsPerPixel == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
}

} // namespace surface
