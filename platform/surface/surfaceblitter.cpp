/*
 * Scales and converts pictures with libswscale, using one cached context per kind of blit. Each of
 * the three operations checks its input, asks context() for a scaler that fits the sizes and
 * formats, and runs sws_scale over the whole picture. Equal packed pictures bypass the scaler. A
 * changed shape replaces the context of its own slot only, so zooming, converting and packed
 * stretching do not evict one another.
 */
#include "platform/surface/surfaceblitter.h"

#include "platform/surface/rgbsurface.h"
#include "platform/surface/yuvsurface.h"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace surface {

namespace {
// Bilinear filtering stands in for the adapter's stretching blitter.
constexpr int kScaleFlags = SWS_BILINEAR;

AVPixelFormat yuvFormat(const YuvSurface& surface)
{
    return surface.isPlanar() ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUYV422;
}

// Any depth other than 32 is taken as 24, so callers with unchecked depths test packedDepthUsable
// first.
AVPixelFormat packedFormat(int bits)
{
    return bits == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
}

bool packedDepthUsable(int bits)
{
    return bits == 24 || bits == 32;
}
} // namespace

SurfaceBlitter::~SurfaceBlitter()
{
    for (SwsContext* context : m_contexts)
        sws_freeContext(context);
}

SwsContext* SurfaceBlitter::context(Slot slot, const Shape& shape)
{
    if (m_contexts[slot] && m_shapes[slot] == shape)
        return m_contexts[slot];
    // Freeing a null context does nothing, so the first use of a slot needs no special case.
    sws_freeContext(m_contexts[slot]);
    m_contexts[slot] = sws_getContext(shape.sourceWidth, shape.sourceHeight, AVPixelFormat(shape.sourceFormat),
                                      shape.targetWidth, shape.targetHeight, AVPixelFormat(shape.targetFormat),
                                      kScaleFlags, nullptr, nullptr, nullptr);
    // A failed setup leaves the slot empty, and the next call tries again instead of reusing a
    // stale shape.
    m_shapes[slot] = m_contexts[slot] ? shape : Shape();
    return m_contexts[slot];
}

bool SurfaceBlitter::stretch(const YuvSurface& source, const QRect& sourceRect, YuvSurface& target)
{
    if (source.isPlanar() != target.isPlanar() || source.isLocked() || target.isLocked())
        return false;
    const QRect bounds(0, 0, source.width(), source.height());
    if (sourceRect.isEmpty() || !bounds.contains(sourceRect))
        return false;
    // The context depends on the size of the rectangle, not its position, so panning at a constant
    // zoom reuses it.
    SwsContext* context = this->context(ZoomSlot, {sourceRect.width(), sourceRect.height(), yuvFormat(source),
                                                    target.width(), target.height(), yuvFormat(target)});
    if (!context)
        return false;
    uint8_t* sourceData[3];
    int sourcePitch[3];
    uint8_t* targetData[3];
    int targetPitch[3];
    // The plane pointers start at the rectangle's corner, so the scaler treats the rectangle as a
    // complete picture: for one of 320 x 240 at (100, 50) it reads 240 rows from slice row 0.
    source.planes(sourceRect.x(), sourceRect.y(), sourceData, sourcePitch);
    target.planes(0, 0, targetData, targetPitch);
    // sws_scale returns the number of rows written; zero or a negative value is a failure.
    return sws_scale(context, sourceData, sourcePitch, 0, sourceRect.height(), targetData, targetPitch) > 0;
}

bool SurfaceBlitter::convert(const YuvSurface& source, RgbSurface& target)
{
    if (source.width() != target.width() || source.height() != target.height() || source.isLocked())
        return false;
    SwsContext* context = this->context(ConvertSlot, {source.width(), source.height(), yuvFormat(source),
                                                       target.width(), target.height(),
                                                       packedFormat(target.bitsPerPixel())});
    if (!context)
        return false;
    uint8_t* sourceData[3];
    int sourcePitch[3];
    source.planes(0, 0, sourceData, sourcePitch);
    // The target may still be on its way to the window, so the wait has to precede the first
    // write.
    target.prepareWrite();
    uint8_t* targetData[1] = {target.bits()};
    int targetPitch[1] = {target.pitch()};
    return sws_scale(context, sourceData, sourcePitch, 0, source.height(), targetData, targetPitch) > 0;
}

bool SurfaceBlitter::stretchPacked(const uint8_t* source, int sourcePitch, int sourceWidth, int sourceHeight,
                                   int sourceBits, uint8_t* target, int targetPitch, int targetWidth,
                                   int targetHeight, int targetBits)
{
    if (!source || !target || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return false;
    if (!packedDepthUsable(sourceBits) || !packedDepthUsable(targetBits))
        return false;
    if (sourceWidth == targetWidth && sourceHeight == targetHeight && sourceBits == targetBits) {
        // Only the visible bytes of a row are copied, which allows different pitches and leaves
        // the target's padding untouched.
        const size_t rowBytes = size_t(sourceWidth) * (sourceBits / 8);
        for (int y = 0; y < sourceHeight; ++y)
            std::memcpy(target + size_t(y) * targetPitch, source + size_t(y) * sourcePitch, rowBytes);
        return true;
    }
    SwsContext* context = this->context(PackedSlot, {sourceWidth, sourceHeight, packedFormat(sourceBits), targetWidth,
                                                      targetHeight, packedFormat(targetBits)});
    if (!context)
        return false;
    const uint8_t* sourceData[1] = {source};
    uint8_t* targetData[1] = {target};
    return sws_scale(context, sourceData, &sourcePitch, 0, sourceHeight, targetData, &targetPitch) > 0;
}

} // namespace surface
