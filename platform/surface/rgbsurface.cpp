#include "platform/surface/rgbsurface.h"

#include <cstring>

namespace surface {

std::unique_ptr<RgbSurface> RgbSurface::create(int width, int height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return nullptr;
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return nullptr;
    const int pitch = SurfaceMemory::alignedPitch(width * (bitsPerPixel / 8));
    SurfaceMemory memory(size_t(pitch) * size_t(height));
    if (memory.isNull())
        return nullptr;
    return std::unique_ptr<RgbSurface>(new RgbSurface(width, height, bitsPerPixel, pitch, std::move(memory)));
}

RgbSurface::RgbSurface(int width, int height, int bitsPerPixel, int pitch, SurfaceMemory memory)
    : m_width(width), m_height(height), m_bitsPerPixel(bitsPerPixel), m_pitch(pitch), m_memory(std::move(memory))
{
}

uint8_t* RgbSurface::lock(int* pitch)
{
    if (m_locked)
        return nullptr;
    m_locked = true;
    if (pitch)
        *pitch = m_pitch;
    return m_memory.data();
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
    const int bytes = m_bitsPerPixel / 8;
    for (int y = 0; y < m_height; ++y) {
        uint8_t* row = m_memory.data() + size_t(y) * m_pitch;
        if (colour == 0) {
            std::memset(row, 0, size_t(m_width) * bytes);
            continue;
        }
        for (int x = 0; x < m_width; ++x)
            std::memcpy(row + size_t(x) * bytes, &colour, bytes);
    }
    return true;
}

QImage RgbSurface::deviceImage()
{
    return QImage(m_memory.data(), m_width, m_height, m_pitch,
                  m_bitsPerPixel == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
}

} // namespace surface
