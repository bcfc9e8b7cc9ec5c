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

} // namespace surface
