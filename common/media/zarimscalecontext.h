#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

// A libswscale context (fast bilinear, no filters) from a decoded picture's
// format, like sws_getCachedContext: `cached` is reused when it fits, else
// freed and replaced. The full-range "J" formats that decoders put out (MJPEG
// above all) are given to libswscale as their plain format with the source
// range set to full, so the conversion is the same and libswscale has no
// deprecated format to warn about. Returns null when no context can be made.
SwsContext *zarimScaleContext(SwsContext *cached, int srcWidth, int srcHeight, AVPixelFormat srcFormat,
                              int dstWidth, int dstHeight, AVPixelFormat dstFormat);

// The plain format of a full-range "J" format, and whether it was one; any
// other format is returned as it is.
AVPixelFormat zarimPlainPixelFormat(AVPixelFormat format, bool *fullRange);
