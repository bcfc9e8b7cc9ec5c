#pragma once

#include "platform/surface/displaydevice.h"
#include "platform/surface/memorydc.h"
#include "renderer/core/osdscale.h"

#include <QRect>
#include <QString>

#include <memory>

namespace ferrow {

// The object behind one handle: the surfaces of one tile's window, the
// digital zoom and colour settings, and the last drawn bars (kept for the
// snapshot). Rectangles are QRects of (left, top, width, height).
class Ferrow
{
public:
    enum DrawResult { DrawPlanar = 0, DrawPacked = 1, DrawFailed = -1 };
    enum SurfaceFormat { FormatNone = -1, FormatI420 = 0, FormatYV12 = 1, FormatYUY2 = 2 };

    struct OsdState
    {
        int recordState = 0;
        int videoState = 0;
        bool playMode = false;
        bool sensor = false;
        bool ptz = false;
        bool audio = false;
        bool mic = false;
        bool audioRecord = false;
        QString title;
        QString bottomLeft;
        QString info;
        int colour = 0;
    };

    explicit Ferrow(int index);
    virtual ~Ferrow();
    Ferrow(const Ferrow&) = delete;
    Ferrow& operator=(const Ferrow&) = delete;

    int createDraw(surface::WindowId window, int width, int height);
    int setResolution(int width, int height);
    int updateBounds(bool redraw);
    int present();
    void setZoom(bool on, int x, int y, int w, int h);
    void setColorTransform(int brightness, int contrast, int saturation, int hue);
    int drawImage(const uint8_t* frame, bool crosshair, const uint8_t* const* grid);
    int drawOsd(const OsdState& osd);
    int getImage(int width, int height, void* out);

    // At ratio 1; the bars follow the window's device pixel ratio (OsdScale).
    static constexpr int kBarHeight = OsdScale::kBarHeight;
    static constexpr int kIconAreaWidth = OsdScale::kIconAreaWidth;
    static constexpr int kZoomGridWidth = 176;
    static constexpr int kZoomGridHeight = 120;
    static constexpr int kGridColumns = 8;
    static constexpr int kGridRows = 6;

private:
    void releaseDrawObjects();
    void releaseVideoSurfaces();
    int createVideoSurfaces(int width, int height);
    int drawIdlePicture();
    void copyFrame(const uint8_t* frame, uint8_t* memory, int pitch) const;
    void drawOverlay(surface::RgbSurface& target, bool crosshair, const uint8_t* const* grid);
    int videoWidth() const { return m_frameRect.width(); }
    int videoHeight() const { return m_frameRect.height(); }

    // The window drawn into, null until CreateDraw found one, and its id.
    std::shared_ptr<surface::NativeWindow> m_window;
    surface::WindowId m_windowId = 0;
    // The bars' sizes at the window's device pixel ratio, taken with its
    // size (on the GUI thread, where the window's ratio can be asked).
    OsdScale m_scale;
    // The video area between the bars, in client coordinates: the window
    // itself is drawn into, so screen coordinates would only be converted back.
    QRect m_destRect;
    QRect m_frameRect{0, 0, 0, 0};
    // Edges of the zoom source in video pixels (right and bottom exclusive);
    // kept apart from QRect so that any value the grid gives survives.
    struct Edges
    {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };
    Edges m_zoomRect;
    std::unique_ptr<surface::DisplayDevice> m_directDraw;
    std::unique_ptr<surface::PrimarySurface> m_primarySurface;
    std::unique_ptr<surface::YuvSurface> m_videoSurface;
    std::unique_ptr<surface::YuvSurface> m_zoomSurface;
    std::unique_ptr<surface::RgbSurface> m_backSurface;
    // The next frame is drawn here and then becomes the back surface, so a
    // window still reading the shown picture never waits the drawing.
    std::unique_ptr<surface::RgbSurface> m_spareSurface;
    int m_snapshotStride = 0;
    int m_surfaceFormat = FormatNone;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    double m_zoomScaleX = 0.0;
    double m_zoomScaleY = 0.0;
    bool m_colorTransformOn = false;
    bool m_zoomOn = false;
    std::unique_ptr<surface::MemoryDc> m_osdDc;
    int m_index;
    int m_brightness = 0;
    int m_contrast = 0;
    int m_saturation = 0;
    int m_hue = 0;
};

} // namespace ferrow
