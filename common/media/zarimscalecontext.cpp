/*
 * Builds or reuses a swscale context whose source range follows the picture's format. The J
 * formats are first mapped to their plain twins with a full-range flag; the context is then
 * fetched by size and format, and its range is corrected only if it differs from that flag.
 */
#include "common/media/zarimscalecontext.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr int kUnitFixed16 = 1 << 16; // 1.0 in libswscale's 16.16 fixed point

} // namespace

AVPixelFormat zarimPlainPixelFormat(AVPixelFormat format, bool *fullRange)
{
    AVPixelFormat plain = format;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: plain = AV_PIX_FMT_YUV420P; break;
    case AV_PIX_FMT_YUVJ422P: plain = AV_PIX_FMT_YUV422P; break;
    case AV_PIX_FMT_YUVJ444P: plain = AV_PIX_FMT_YUV444P; break;
    case AV_PIX_FMT_YUVJ440P: plain = AV_PIX_FMT_YUV440P; break;
    case AV_PIX_FMT_YUVJ411P: plain = AV_PIX_FMT_YUV411P; break;
    default: break;
    }
    // The pointer may be null. A changed format is itself the sign of a J format: YUVJ420P gives
    // true, YUV420P gives false.
    if (fullRange)
        *fullRange = plain != format;
    return plain;
}

SwsContext *zarimScaleContext(SwsContext *cached, int srcWidth, int srcHeight, AVPixelFormat srcFormat,
                              int dstWidth, int dstHeight, AVPixelFormat dstFormat)
{
    bool fullRange = false;
    const AVPixelFormat plain = zarimPlainPixelFormat(srcFormat, &fullRange);
    // The passed-in context may be freed here, so callers must keep only the returned pointer,
    // even a null one.
    SwsContext *context = sws_getCachedContext(cached, srcWidth, srcHeight, plain, dstWidth, dstHeight, dstFormat,
                                               SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!context)
        return nullptr;
    // The range is not part of what makes a cached context fit: set it when
    // it differs (a new context starts at limited range).
    int *inverseTable = nullptr, *table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = kUnitFixed16, saturation = kUnitFixed16;
    if (sws_getColorspaceDetails(context, &inverseTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) < 0) {
        inverseTable = table = const_cast<int *>(sws_getCoefficients(SWS_CS_DEFAULT));
        // Neither 0 nor 1, so the range is set below whatever the flag says.
        srcRange = -1;
    }
    if (srcRange != int(fullRange))
        sws_setColorspaceDetails(context, inverseTable, int(fullRange), table, dstRange, brightness, contrast,
                                 saturation);
    return context;
}
