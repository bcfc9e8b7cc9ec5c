#pragma once

#include <QList>

namespace surface {

// Pixel layouts of the off-screen video surfaces.
enum class FourCC { I420, YV12, YUY2 };

// What the "display adapter" offers. There is no adapter to ask here, so the
// offer is a setting: TESSIV_SURFACE_FORMATS lists the formats (for example
// "YV12,YUY2"; default all three), TESSIV_SCREEN_BPP forces the display depth
// (24 or 32; default the X server's, else 32) and TESSIV_SURFACE_NO_SHM=1
// presents with plain put-image even where the X server offers MIT-SHM.
class DisplaySettings
{
public:
    static constexpr const char* kFormatsVariable = "TESSIV_SURFACE_FORMATS";
    static constexpr const char* kBitsPerPixelVariable = "TESSIV_SCREEN_BPP";
    static constexpr const char* kNoShmVariable = "TESSIV_SURFACE_NO_SHM";

    // Read on every call: the offer may change between surface creations.
    static QList<FourCC> offeredFormats();
    static int screenBitsPerPixel();
    static bool sharedMemoryAllowed();
    // True when window handles are X11 windows (the xcb platform, or no Qt
    // GUI application at all and an X display to talk to).
    static bool windowsAreX11();
};

} // namespace surface
