#include "platform/surface/surfacememory.h"

#include <utility>

extern "C" {
#include <libavutil/mem.h>
}

namespace surface {

SurfaceMemory::SurfaceMemory(size_t bytes)
    : m_data(static_cast<uint8_t*>(av_mallocz(bytes)))
    , m_size(m_data ? bytes : 0)
{
}

SurfaceMemory::~SurfaceMemory()
{
    av_free(m_data);
}

SurfaceMemory::SurfaceMemory(SurfaceMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

SurfaceMemory& SurfaceMemory::operator=(SurfaceMemory&& other) noexcept
{
    if (this != &other) {
        av_free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

} // namespace surface
