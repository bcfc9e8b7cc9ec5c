/*
 * Chooses the kind of window behind an id and offers a copying put built on the virtual beginPut
 * and endPut, so a subclass supplies only those two steps.
 */
#include "platform/surface/nativewindow.h"

#include "platform/surface/displaysettings.h"
#include "platform/surface/memorywindow.h"
#include "platform/surface/x11window.h"

#include <cstring>

namespace surface {

std::shared_ptr<NativeWindow> NativeWindow::open(WindowId id)
{
    if (id == 0)
        return nullptr;
    if (DisplaySettings::windowsAreX11()) {
        if (std::shared_ptr<NativeWindow> window = X11Window::open(id))
            return window;
    }
    return MemoryWindow::open(id);
}

bool NativeWindow::put(const uint8_t* bits, int pitch, int width, int height, int x, int y)
{
    int targetPitch = 0;
    uint8_t* target = beginPut(width, height, &targetPitch);
    if (!target)
        return false;
    // Rows are copied one by one because the two pitches may differ; only width * 4 bytes of each
    // are read, so padding in the source is skipped.
    for (int row = 0; row < height; ++row)
        std::memcpy(target + size_t(row) * targetPitch, bits + size_t(row) * pitch, size_t(width) * 4);
    return endPut(x, y);
}

} // namespace surface
