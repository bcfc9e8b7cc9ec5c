#pragma once

#include "platform/surface/displaysettings.h"
#include "platform/surface/nativewindow.h"
#include "platform/surface/primarysurface.h"
#include "platform/surface/rgbsurface.h"
#include "platform/surface/surfaceblitter.h"
#include "platform/surface/yuvsurface.h"

#include <memory>

namespace surface {

// The display object of one drawing handle: it makes the primary surface,
// the window clipper and the off-screen surfaces, and blits between them.
// Surfaces live in process memory; "the adapter" converts and stretches
// with libswscale.
class DisplayDevice
{
public:
    static std::unique_ptr<DisplayDevice> create() { return std::unique_ptr<DisplayDevice>(new DisplayDevice); }

    std::unique_ptr<PrimarySurface> createPrimarySurface() { return std::make_unique<PrimarySurface>(); }

    // Null when the handle is null.
    std::shared_ptr<WindowClipper> createClipper(WindowId window);

    // Null when the format is not offered (DisplaySettings) or the size is unusable.
    std::unique_ptr<YuvSurface> createOffscreenSurface(FourCC format, int width, int height);

    // In memory the window shows without a copy when it has such memory (an
    // X11 window with MIT-SHM) and the depths match, else in process memory.
    std::unique_ptr<RgbSurface> createBackSurface(int width, int height, int bitsPerPixel, NativeWindow* window);

    SurfaceBlitter& blitter() { return m_blitter; }

private:
    DisplayDevice() = default;

    SurfaceBlitter m_blitter;
};

} // namespace surface
