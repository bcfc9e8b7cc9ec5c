#include "platform/surface/yuvsurface.h"

namespace surface {

std::unique_ptr<YuvSurface> YuvSurface::create(FourCC format, int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return nullptr;
    size_t bytes = 0;
    int pitch = 0;
    if (format == FourCC::YUY2) {
        // Room for a last half group when the width is odd.
        pitch = SurfaceMemory::alignedPitch(2 * (width + 1));
        bytes = size_t(pitch) * size_t(height);
    } else {
        // An aligned pitch is even and, for an odd width, holds the rounded-up
        // chroma row the converters read; likewise one extra chroma row.
        pitch = SurfaceMemory::alignedPitch(width + 1);
        bytes = size_t(pitch) * size_t(height) + 2 * size_t((height + 1) / 2) * size_t(pitch / 2);
    }
    SurfaceMemory memory(bytes + kTailSlack);
    if (memory.isNull())
        return nullptr;
    return std::unique_ptr<YuvSurface>(new YuvSurface(format, width, height, pitch, std::move(memory)));
}

std::unique_ptr<YuvSurface> YuvSurface::view(FourCC format, int width, int height, const uint8_t* frame)
{
    // The converters' vector paths work in groups of up to 16 pixels and may
    // read to the end of a group: only frames whose rows hold whole groups
    // are read in place, others are copied into a padded surface.
    if (!frame || width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension
        || width % kViewWidthMultiple != 0 || (format != FourCC::YUY2 && height % 2 != 0))
        return nullptr;
    const bool packed = format == FourCC::YUY2;
    std::unique_ptr<YuvSurface> surface(new YuvSurface(packed ? FourCC::YUY2 : FourCC::I420, width, height,
                                                       packed ? 2 * width : width, SurfaceMemory()));
    // Never written through: lock() refuses a view.
    surface->m_view = const_cast<uint8_t*>(frame);
    return surface;
}

YuvSurface::YuvSurface(FourCC format, int width, int height, int pitch, SurfaceMemory memory)
    : m_format(format), m_width(width), m_height(height), m_pitch(pitch), m_memory(std::move(memory))
{
}

uint8_t* YuvSurface::lock(int* pitch)
{
    if (m_locked || m_view)
        return nullptr;
    m_locked = true;
    if (pitch)
        *pitch = m_pitch;
    return m_memory.data();
}

bool YuvSurface::unlock()
{
    if (!m_locked)
        return false;
    m_locked = false;
    return true;
}

void YuvSurface::planes(int x, int y, uint8_t* data[3], int linesize[3]) const
{
    uint8_t* base = this->base();
    if (m_format == FourCC::YUY2) {
        data[0] = base + size_t(y) * m_pitch + size_t(x / 2) * 4;
        linesize[0] = m_pitch;
        data[1] = data[2] = nullptr;
        linesize[1] = linesize[2] = 0;
        return;
    }
    const int chromaPitch = m_pitch / 2;
    uint8_t* first = base + size_t(m_height) * m_pitch;
    uint8_t* second = first + size_t(m_height / 2) * chromaPitch;
    uint8_t* u = m_format == FourCC::I420 ? first : second;
    uint8_t* v = m_format == FourCC::I420 ? second : first;
    const size_t chromaOffset = size_t(y / 2) * chromaPitch + size_t(x / 2);
    data[0] = base + size_t(y) * m_pitch + size_t(x);
    data[1] = u + chromaOffset;
    data[2] = v + chromaOffset;
    linesize[0] = m_pitch;
    linesize[1] = linesize[2] = chromaPitch;
}

} // namespace surface
