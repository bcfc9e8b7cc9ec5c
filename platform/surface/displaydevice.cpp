#include "platform/surface/displaydevice.h"

namespace surface {

std::shared_ptr<WindowClipper> DisplayDevice::createClipper(WindowId window)
{
    std::shared_ptr<NativeWindow> target = NativeWindow::open(window);
    if (!target)
        return nullptr;
    return std::make_shared<WindowClipper>(std::move(target));
}

std::unique_ptr<YuvSurface> DisplayDevice::createOffscreenSurface(FourCC format, int width, int height)
{
    if (!DisplaySettings::offeredFormats().contains(format))
        return nullptr;
    return YuvSurface::create(format, width, height);
}

std::unique_ptr<RgbSurface> DisplayDevice::createBackSurface(int width, int height, int bitsPerPixel,
                                                             NativeWindow* window)
{
    constexpr int kWindowBitsPerPixel = 32;
    if (window && bitsPerPixel == kWindowBitsPerPixel) {
        if (std::unique_ptr<RgbSurface> shared = RgbSurface::createShared(width, height, bitsPerPixel, *window))
            return shared;
    }
    return RgbSurface::create(width, height, bitsPerPixel);
}

} // namespace surface
