#pragma once

#include "platform/surface/displaysettings.h"
#include "platform/surface/surfacememory.h"

#include <memory>

namespace surface {

// An off-screen video surface in one FOURCC layout. Planar surfaces hold the
// luma rows at pitch P, then the first chroma plane at H * P and the second at
// H * P + (H / 2) * (P / 2), both at pitch P / 2 (I420: U then V; YV12: V
// then U). A YUY2 surface holds H rows of Y0 U Y1 V groups at pitch P.
class YuvSurface
{
public:
    // Null when the size is unusable or memory runs out.
    static std::unique_ptr<YuvSurface> create(FourCC format, int width, int height);
    // A read-only surface over a frame in memory: I420 planes back to back
    // (for any planar format) or YUY2 rows, unpadded. Null unless the width
    // is a multiple of kViewWidthMultiple and a planar height is even.
    static std::unique_ptr<YuvSurface> view(FourCC format, int width, int height, const uint8_t* frame);

    FourCC format() const { return m_format; }
    bool isPlanar() const { return m_format != FourCC::YUY2; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int pitch() const { return m_pitch; }

    // Lock gives the surface memory and its pitch; null when already locked.
    uint8_t* lock(int* pitch);
    bool unlock();
    bool isLocked() const { return m_locked; }

    // Plane pointers and pitches in Y, U, V order whatever the layout
    // (YUY2: one plane). Offsets by (x, y) in luma pixels; chroma follows
    // with halved coordinates.
    void planes(int x, int y, uint8_t* data[3], int linesize[3]) const;

    static constexpr int kMaxDimension = 8192;
    static constexpr int kViewWidthMultiple = 16;
    // Zeroed bytes after the last plane for the converters' group reads.
    static constexpr size_t kTailSlack = 64;

private:
    YuvSurface(FourCC format, int width, int height, int pitch, SurfaceMemory memory);
    uint8_t* base() const { return m_view ? m_view : m_memory.data(); }

    FourCC m_format;
    int m_width;
    int m_height;
    int m_pitch;
    SurfaceMemory m_memory;
    uint8_t* m_view = nullptr;
    bool m_locked = false;
};

} // namespace surface
