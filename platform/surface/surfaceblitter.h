#pragma once

#include <QRect>

#include <cstdint>

struct SwsContext;

namespace surface {

class YuvSurface;
class RgbSurface;

// The blitter of one display object: stretching and colour conversion
// between surfaces with libswscale. Each kind of blit keeps its own cached
// scaler context, so a steady stream of equal blits sets nothing up again.
class SurfaceBlitter
{
public:
    SurfaceBlitter() = default;
    ~SurfaceBlitter();
    SurfaceBlitter(const SurfaceBlitter&) = delete;
    SurfaceBlitter& operator=(const SurfaceBlitter&) = delete;

    // Stretches sourceRect of source over the whole of target (the digital
    // zoom). Fails when the rectangle is empty or leaves the source, or when
    // the two surfaces differ in layout family.
    bool stretch(const YuvSurface& source, const QRect& sourceRect, YuvSurface& target);

    // Converts the whole of source into target of the same size.
    bool convert(const YuvSurface& source, RgbSurface& target);

    // Stretches a packed picture of 24 or 32 bits per pixel over a target of
    // 24 or 32 bits per pixel. Equal sizes and depths are a row copy.
    bool stretchPacked(const uint8_t* source, int sourcePitch, int sourceWidth, int sourceHeight, int sourceBits,
                       uint8_t* target, int targetPitch, int targetWidth, int targetHeight, int targetBits);

private:
    enum Slot { ZoomSlot, ConvertSlot, PackedSlot, SlotCount };
    // What a slot's context was made for. libswscale's own cache compares
    // formats it may have rewritten internally and would rebuild the
    // context on every blit, so the comparison is made here.
    struct Shape
    {
        int sourceWidth = 0;
        int sourceHeight = 0;
        int sourceFormat = -1;
        int targetWidth = 0;
        int targetHeight = 0;
        int targetFormat = -1;
        bool operator==(const Shape& other) const
        {
            return sourceWidth == other.sourceWidth && sourceHeight == other.sourceHeight
                && sourceFormat == other.sourceFormat && targetWidth == other.targetWidth
                && targetHeight == other.targetHeight && targetFormat == other.targetFormat;
        }
    };
    SwsContext* context(Slot slot, const Shape& shape);

    SwsContext* m_contexts[SlotCount] = {};
    Shape m_shapes[SlotCount];
};

} // namespace surface
