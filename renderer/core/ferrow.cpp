/*
 * Draws one tile's video and its two bars into a window. createDraw() comes first: it binds the
 * window and makes the surfaces. For each frame drawImage() takes the YUV picture through colour
 * adjustment and zoom, converts it to RGB, adds the overlay and leaves it in the back surface,
 * which present() blits between the bars. drawOsd() paints the bars in a memory image, puts them
 * straight on the window and keeps the image, which getImage() joins with the back surface into a
 * snapshot. After a resize updateBounds() must run, because present() and drawOsd() use the sizes
 * it stored.
 */
#include "renderer/core/ferrow.h"

#include "renderer/core/colortransform.h"
#include "renderer/core/processstate.h"

#include "platform/surface/applicationwindow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ferrow {

using surface::FourCC;

namespace {
// Colours as the display stores them (red, green, blue).
const QColor kCrosshairColour(0xFF, 0xFF, 0x00);
const QColor kGridColour(0xDC, 0xDC, 0xDC);
const QColor kMarkedCellColour(0x0F, 0xFF, 0x0F);
constexpr int kCrosshairPen = 3;
constexpr int kMarkedCellPen = 4;
// Each crosshair arm is about this many of the toolkit's units long.
constexpr double kCrosshairArm = 25.0;
// Where playback's audio-record icon starts, from the top bar's right end.
constexpr int kPlaybackRecordIconFromRight = 18;
// The bars' text starts this far from the window's left edge.
constexpr int kTextMargin = 2;

// Text colours of the bars by index (white, yellow, red, green, blue, black).
const QColor kTextColours[] = {
    QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0x00), QColor(0xFF, 0x00, 0x00),
    QColor(0x00, 0xFF, 0x00), QColor(0x00, 0x00, 0xFF), QColor(0x00, 0x00, 0x00),
};
constexpr int kTextColourCount = int(sizeof(kTextColours) / sizeof(kTextColours[0]));

// Converting a double outside int's range is undefined behaviour, so such values stop at the
// nearest limit. The negated comparisons also catch NaN, which compares false with everything and
// gives the lowest int.
int truncatedToInt(double value)
{
    if (!(value > double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (!(value < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(value);
}
} // namespace

Ferrow::Ferrow(int index)
    : m_index(index)
{
}

Ferrow::~Ferrow()
{
    m_osdDc.reset();
    releaseDrawObjects();
}

// Leaves the device and the primary surface alone, so that setResolution() can make surfaces of
// another size for the same window.
void Ferrow::releaseVideoSurfaces()
{
    m_zoomSurface.reset();
    m_videoSurface.reset();
    m_spareSurface.reset();
    m_backSurface.reset();
}

// Surfaces go before the device that made them. The window and the kept bars are not touched here.
void Ferrow::releaseDrawObjects()
{
    releaseVideoSurfaces();
    m_primarySurface.reset();
    m_directDraw.reset();
}

int Ferrow::createDraw(surface::WindowId window, int width, int height)
{
    ProcessState::instance();
    if (window == 0)
        return DrawFailed;
    // Whatever an earlier call made is dropped first, so the object can be bound to another
    // window. A zero id has returned before this and leaves the old surfaces in use.
    releaseDrawObjects();
    m_directDraw = surface::DisplayDevice::create();
    if (!m_directDraw)
        return DrawFailed;
    m_primarySurface = m_directDraw->createPrimarySurface();
    std::shared_ptr<surface::WindowClipper> clipper = m_directDraw->createClipper(window);
    if (!m_primarySurface || !clipper) {
        releaseDrawObjects();
        return DrawFailed;
    }
    m_primarySurface->setClipper(clipper);
    // Set before createVideoSurfaces(), which hands this window to the back surfaces it makes.
    m_window = clipper->sharedWindow();
    m_windowId = window;
    const int result = createVideoSurfaces(width, height);
    if (result == DrawFailed) {
        releaseDrawObjects();
        return DrawFailed;
    }
    // The bounds come first, as the idle picture's bars are drawn at the client size stored here.
    // With true, updateBounds() would draw that picture itself and it would be drawn twice.
    updateBounds(false);
    drawIdlePicture();
    return result;
}

// The result tells the caller which kind of frame to deliver: 0 for planar, 1 for packed. The
// first format the device can make a surface for wins. A failure can leave a back surface without
// a video surface, so both callers answer it with releaseDrawObjects().
int Ferrow::createVideoSurfaces(int width, int height)
{
    if (!m_directDraw)
        return DrawFailed;
    const int bitsPerPixel = ProcessState::instance().screenBitsPerPixel();
    m_frameRect = QRect(0, 0, width, height);
    m_backSurface = m_directDraw->createBackSurface(width, height, bitsPerPixel, m_window.get());
    if (!m_backSurface)
        return DrawFailed;
    // Without a spare every frame is drawn into the back surface itself.
    m_spareSurface = m_directDraw->createBackSurface(width, height, bitsPerPixel, m_window.get());
    m_surfaceFormat = FormatNone;
    // Zoom rectangles arrive on a grid of 176 x 120 units. At 704 x 480 both factors are 4.0, so
    // one unit covers 4 x 4 video pixels.
    m_zoomScaleX = width / double(kZoomGridWidth);
    m_zoomScaleY = height / double(kZoomGridHeight);
    // Bytes in one row of the back surface without padding: 704 pixels at 32 bits give 2816.
    // getImage() compares it with the surface's real pitch.
    m_snapshotStride = width * (bitsPerPixel / 8);
    struct Candidate
    {
        FourCC fourcc;
        SurfaceFormat format;
        DrawResult result;
    };
    static constexpr Candidate kCandidates[] = {
        {FourCC::I420, FormatI420, DrawPlanar},
        {FourCC::YV12, FormatYV12, DrawPlanar},
        {FourCC::YUY2, FormatYUY2, DrawPacked},
    };
    for (const Candidate& candidate : kCandidates) {
        m_videoSurface = m_directDraw->createOffscreenSurface(candidate.fourcc, width, height);
        if (!m_videoSurface)
            continue;
        // Without a zoom surface only zoomed drawing fails.
        m_zoomSurface = m_directDraw->createOffscreenSurface(candidate.fourcc, width, height);
        m_surfaceFormat = candidate.format;
        return candidate.result;
    }
    return DrawFailed;
}

int Ferrow::setResolution(int width, int height)
{
    if (width == videoWidth() && height == videoHeight())
        return 1;
    // The old surfaces go before the new ones are made, so the two sizes are not held at once. The
    // zoom edges are not rescaled: they stay in pixels of the old size until the next setZoom().
    releaseVideoSurfaces();
    if (createVideoSurfaces(width, height) == DrawFailed) {
        releaseDrawObjects();
        return 0;
    }
    return 1;
}

// Stores the window's pixel ratio and client size as they are now. Without a bound window the
// stored values stay as they were. With `redraw` the result is that of drawIdlePicture(), which is
// 0 when there is no back surface to clear.
int Ferrow::updateBounds(bool redraw)
{
    if (m_window) {
        const ProcessState& state = ProcessState::instance();
        // Kept from the last time it could be asked, off the GUI thread.
        if (const std::optional<qreal> ratio = surface::devicePixelRatioOf(m_windowId))
            m_scale.setRatio(*ratio, state.icons(), state.osdFont());
        const QSize client = m_window->clientSize();
        m_clientWidth = client.width();
        m_clientHeight = client.height();
        // Left 0, top 16, right w, bottom h - 16 (at ratio 1): empty or
        // inverted when the window is lower than the two bars.
        const int bar = m_scale.barHeight();
        m_destRect = QRect(0, bar, m_clientWidth, m_clientHeight - 2 * bar);
    }
    return redraw ? drawIdlePicture() : 1;
}

// Shows what drawImage() or drawIdlePicture() last left in the back surface. While there is a
// spare surface, a frame that failed has not replaced it, so the previous picture is shown again.
int Ferrow::present()
{
    if (!m_primarySurface || !m_backSurface)
        return 0;
    // What the blit gives does not change the result: a picture that cannot
    // be shown now is shown by the next Present.
    m_primarySurface->blt(m_destRect, *m_backSurface, m_directDraw->blitter());
    return 1;
}

// Left and top are truncated, right and bottom rounded to the nearest pixel and cut at the
// picture's edge. At 720 pixels wide the factor is about 4.09, so x 10 and w 10 give left 40 (from
// 40.9) and right 82 (from 81.8). Edges below 0 are kept as they are for drawImage() to refuse.
void Ferrow::setZoom(bool on, int x, int y, int w, int h)
{
    m_zoomOn = on;
    m_zoomRect.left = truncatedToInt(x * m_zoomScaleX);
    m_zoomRect.top = truncatedToInt(y * m_zoomScaleY);
    // x is widened before w is added, so a sum beyond int's range does not overflow; the minimum
    // then brings it down to the picture's edge.
    m_zoomRect.right = std::min(truncatedToInt((double(x) + w) * m_zoomScaleX + 0.5), videoWidth());
    m_zoomRect.bottom = std::min(truncatedToInt((double(y) + h) * m_zoomScaleY + 0.5), videoHeight());
}

// Only stores the settings; copyFrame() builds a ColorTransform from them for each frame it
// copies. The flag decides whether drawImage() may read the caller's frame in place.
void Ferrow::setColorTransform(int brightness, int contrast, int saturation, int hue)
{
    m_brightness = brightness;
    m_contrast = contrast;
    m_saturation = saturation;
    m_hue = hue;
    m_colorTransformOn = brightness != 0 || contrast != 0 || saturation != 0 || hue != 0;
}

// Copies a frame without row padding into the video surface, whose rows may be padded, and adjusts
// the bytes on the way. Runs between lock() and unlock(). The packed format writes through
// `memory` and `pitch`; the planar ones ask the surface for a pointer and a pitch for each plane.
void Ferrow::copyFrame(const uint8_t* frame, uint8_t* memory, int pitch) const
{
    const int width = videoWidth();
    const int height = videoHeight();
    const ColorTransform transform(m_brightness, m_contrast, m_saturation, m_hue);
    const bool lumaChanges = m_colorTransformOn && transform.touchesLuma();
    const bool chromaChanges = m_colorTransformOn && transform.touchesChroma();

    if (m_surfaceFormat == FormatYUY2) {
        const size_t rowBytes = size_t(width) * 2;
        for (int y = 0; y < height; ++y) {
            uint8_t* row = memory + size_t(y) * pitch;
            std::memcpy(row, frame + size_t(y) * rowBytes, rowBytes);
            if (!lumaChanges && !chromaChanges)
                continue;
            // Two neighbouring pixels share one U and one V in four bytes, so a row of 720 pixels
            // has 360 groups.
            for (int group = 0; group < width / 2; ++group) {
                uint8_t* p = row + size_t(group) * 4; // Y0 U Y1 V
                if (lumaChanges) {
                    p[0] = transform.luma(p[0]);
                    p[2] = transform.luma(p[2]);
                }
                if (chromaChanges)
                    transform.chroma(p[1], p[3]);
            }
        }
        return;
    }

    uint8_t* planes[3];
    int pitches[3];
    m_videoSurface->planes(0, 0, planes, pitches);
    // The planes lie back to back in the frame, chroma at half size both ways. At 704 x 480 luma
    // takes 337920 bytes and each chroma plane 352 x 240 = 84480, so the plane read as U starts at
    // 337920 and the one read as V at 422400.
    const int chromaWidth = width / 2;
    const int chromaHeight = height / 2;
    const uint8_t* frameY = frame;
    const uint8_t* frameU = frameY + size_t(width) * height;
    const uint8_t* frameV = frameU + size_t(chromaWidth) * chromaHeight;
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = frameY + size_t(y) * width;
        uint8_t* target = planes[0] + size_t(y) * pitches[0];
        if (!lumaChanges) {
            std::memcpy(target, source, size_t(width));
            continue;
        }
        for (int x = 0; x < width; ++x)
            target[x] = transform.luma(source[x]);
    }
    for (int y = 0; y < chromaHeight; ++y) {
        const uint8_t* sourceU = frameU + size_t(y) * chromaWidth;
        const uint8_t* sourceV = frameV + size_t(y) * chromaWidth;
        uint8_t* targetU = planes[1] + size_t(y) * pitches[1];
        uint8_t* targetV = planes[2] + size_t(y) * pitches[2];
        if (!chromaChanges) {
            std::memcpy(targetU, sourceU, size_t(chromaWidth));
            std::memcpy(targetV, sourceV, size_t(chromaWidth));
            continue;
        }
        for (int x = 0; x < chromaWidth; ++x) {
            // The hue rotation mixes U and V, so the two planes are walked in step. The locals are
            // needed because chroma() changes its arguments and the caller's frame is const.
            uint8_t u = sourceU[x];
            uint8_t v = sourceV[x];
            transform.chroma(u, v);
            targetU[x] = u;
            targetV[x] = v;
        }
    }
}

// Makes the next picture; nothing reaches the window before present(). Returns 0 at the first step
// that fails, and the swap of surfaces comes last, so with a spare surface the current picture
// stays whole. `frame` must hold a full picture of the current resolution in the video surface's
// format, as no length is passed that could be checked.
int Ferrow::drawImage(const uint8_t* frame, bool crosshair, const uint8_t* const* grid)
{
    if (!frame || !m_backSurface || !m_videoSurface)
        return 0;
    // Unadjusted frames are read where they are: the video surface would
    // only hold an identical copy. Adjusted ones go through the surface.
    std::unique_ptr<surface::YuvSurface> frameView;
    if (!m_colorTransformOn)
        frameView = surface::YuvSurface::view(m_videoSurface->format(), videoWidth(), videoHeight(), frame);
    // Also the way for an unadjusted frame when view() gives nothing: copyFrame() then copies its
    // rows unchanged.
    if (!frameView) {
        int pitch = 0;
        uint8_t* memory = m_videoSurface->lock(&pitch);
        if (!memory)
            return 0;
        copyFrame(frame, memory, pitch);
        if (!m_videoSurface->unlock())
            return 0;
    }
    // With a view this refers to the caller's own buffer, so `frame` has to stay valid until
    // convert() or, with zoom, stretch() has read it.
    const surface::YuvSurface& picture = frameView ? *frameView : *m_videoSurface;

    surface::SurfaceBlitter& blitter = m_directDraw->blitter();
    const surface::YuvSurface* source = &picture;
    if (m_zoomOn) {
        if (!m_zoomSurface)
            return 0;
        // A rectangle that leaves the picture (left or top below 0, or a size
        // change since SetZoom) makes the blit fail, as on the adapter.
        const bool inside = m_zoomRect.left >= 0 && m_zoomRect.top >= 0 && m_zoomRect.right > m_zoomRect.left
                         && m_zoomRect.bottom > m_zoomRect.top;
        if (!inside)
            return 0;
        const QRect zoom(m_zoomRect.left, m_zoomRect.top, m_zoomRect.right - m_zoomRect.left,
                         m_zoomRect.bottom - m_zoomRect.top);
        // The zoomed part is stretched to the full video size while still YUV, so convert() sees
        // the same dimensions with and without zoom. The overlay is drawn later and is therefore
        // not magnified.
        if (!blitter.stretch(picture, zoom, *m_zoomSurface))
            return 0;
        source = m_zoomSurface.get();
    }
    surface::RgbSurface& target = m_spareSurface ? *m_spareSurface : *m_backSurface;
    if (!blitter.convert(*source, target))
        return 0;
    if (crosshair || grid)
        drawOverlay(target, crosshair, grid);
    // Swapped only when conversion and overlay are done, so present() and getImage() find a
    // finished picture. The old back surface becomes the spare, and the next frame overwrites it.
    if (m_spareSurface)
        std::swap(m_backSurface, m_spareSurface);
    return 1;
}

// Draws in video pixels into the RGB picture itself, so the marks are part of it and appear in
// snapshots too.
void Ferrow::drawOverlay(surface::RgbSurface& target, bool crosshair, const uint8_t* const* grid)
{
    const int width = videoWidth();
    const int height = videoHeight();
    QImage image = target.deviceImage();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (crosshair) {
        const int cx = width >> 1;
        const int cy = height >> 1;
        const double armPixels = kCrosshairArm * m_scale.ratio();
        // Turns an arm's length in window pixels into video pixels, for each axis by its own
        // scale, so that the arms look about equally long once the picture fills the window. 704
        // video pixels on a client 1408 wide at ratio 1 give 0.5 * 25 = 12.5, cut to 12. A client
        // size of 0 gives no arm instead of a division by zero, and the clamp keeps the arm within
        // the video size in a tiny window.
        const auto arm = [armPixels](int video, int client) {
            return client > 0 ? std::clamp(truncatedToInt(double(video) / client * armPixels), 0, video) : 0;
        };
        const int hx = arm(width, m_clientWidth);
        const int hy = arm(height, m_clientHeight);
        // A 3-pixel line centred on the arm, without its end point.
        const int half = kCrosshairPen / 2;
        painter.fillRect(QRect(cx - hx, cy - half, 2 * hx, kCrosshairPen), kCrosshairColour);
        painter.fillRect(QRect(cx - half, cy - hy, kCrosshairPen, 2 * hy), kCrosshairColour);
    }

    if (grid) {
        // Cells are whole pixels: 720 / 8 = 90 and 480 / 6 = 80. What a division leaves over goes
        // to the last column or row, so the closing lines are placed from the picture's far edges
        // and not from a multiple of the cell size.
        const int cellWidth = width / kGridColumns;
        const int cellHeight = height / kGridRows;
        for (int i = 0; i < kGridColumns; ++i)
            painter.fillRect(QRect(i * cellWidth, 0, 1, height), kGridColour);
        painter.fillRect(QRect(width - 1, 0, 1, height), kGridColour);
        for (int j = 0; j < kGridRows; ++j)
            painter.fillRect(QRect(0, j * cellHeight, width, 1), kGridColour);
        painter.fillRect(QRect(0, height - 1, width, 1), kGridColour);

        painter.setPen(QPen(kMarkedCellColour, kMarkedCellPen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // Marks come after all the grid lines so that they lie on top. `grid` is read as column,
        // then row: it must hold 8 pointers, each either null for a column without marks or
        // leading to 6 bytes, where nonzero marks the cell.
        for (int i = 0; i < kGridColumns; ++i) {
            if (!grid[i])
                continue;
            for (int j = 0; j < kGridRows; ++j) {
                if (!grid[i][j])
                    continue;
                const int x0 = i * cellWidth;
                const int y0 = j * cellHeight;
                // The last column and row reach the picture's edge and so take in the leftover
                // pixels: at width 722 the last cell runs from 630 to 722.
                const int x1 = i == kGridColumns - 1 ? width : (i + 1) * cellWidth;
                const int y1 = j == kGridRows - 1 ? height : (j + 1) * cellHeight;
                // The pen is centred on the cell's edge, so a mark also covers a little of the
                // neighbouring cells and is clipped at the picture's border.
                painter.drawLine(x0, y0, x1, y0);
                painter.drawLine(x1, y0, x1, y1);
                painter.drawLine(x1, y1, x0, y1);
                painter.drawLine(x0, y1, x0, y0);
            }
        }
    }
}

// Paints the bars and puts them on the window at once, without waiting for present(). Sizes come
// from the last updateBounds(). Returns 0 when no window is bound or no image of that size can be
// made.
int Ferrow::drawOsd(const OsdState& osd)
{
    if (!m_window)
        return 0;
    const int w = m_clientWidth;
    const int h = m_clientHeight;
    // The bars of the same size are drawn over the last ones: everything
    // below clears what it draws into, and the rest of the picture stays
    // black, so a new full-window bitmap would only cost its allocation.
    std::unique_ptr<surface::MemoryDc> dc;
    // A matching image is moved out and put back at the end. The early return below can only
    // follow a failed create(), when the old image is still in its place.
    if (m_osdDc && m_osdDc->width() == w && m_osdDc->height() == h)
        dc = std::move(m_osdDc);
    else
        dc = surface::MemoryDc::create(w, h);
    if (!dc)
        return 0; // no client area to draw: the previous bars stay
    const ProcessState& state = ProcessState::instance();
    // The window's device pixels for the toolkit's units the bars are laid
    // out in: 16-pixel bars at ratio 1.
    const int bar = m_scale.barHeight();
    const int iconArea = m_scale.iconAreaWidth();
    const int iconSize = m_scale.iconSize();

    // Icons sit at the right end of the top bar, or along the whole bar in a window narrower than
    // their area. It is cleared on each call because a reused image still holds the last icons.
    const int x0 = std::max(0, w - iconArea);
    dc->fillBlack(QRect(x0, 0, w - x0, bar));
    const auto icon = [&](OsdIcons::Icon which, int x) {
        dc->paintOr(m_scale.iconBits(state.icons(), which), iconSize, iconSize, x, 0);
    };
    // Distance from x0 to the next free slot. The first slot is left to the record state, so
    // counting starts at the second. The tests against w below drop an icon that would start
    // beyond the window's right edge.
    int offset = iconSize;
    if (osd.videoState != 0 && x0 + iconSize < w) {
        icon(osd.videoState > 0 ? OsdIcons::Motion : OsdIcons::VideoLoss, x0 + iconSize);
        offset = 2 * iconSize;
    }
    if (osd.sensor && x0 + offset < w) {
        icon(OsdIcons::Sensor, x0 + offset);
        offset += iconSize;
    }
    // The two modes read different fields: playback ignores ptz, recordState and mic, live view
    // ignores audio. The audio-record icon is placed from the right end in both, so there `offset`
    // only tells whether the slots before it have left room.
    if (osd.playMode) {
        if (osd.audio && x0 + offset < w) {
            icon(OsdIcons::Audio, x0 + offset);
            offset += iconSize;
        }
        if (osd.audioRecord && x0 + offset < w)
            icon(OsdIcons::AudioRecord, w - m_scale.pixels(kPlaybackRecordIconFromRight));
    } else {
        if (osd.ptz && x0 + offset < w) {
            icon(OsdIcons::Ptz, x0 + offset);
            offset += iconSize;
        }
        if (osd.recordState != 0)
            icon(osd.recordState > 0 ? OsdIcons::RecordOn : OsdIcons::RecordOff, x0);
        if (osd.audioRecord && x0 + offset < w)
            icon(OsdIcons::AudioRecord, w - iconSize);
        if (osd.mic && x0 + offset < w - iconSize)
            icon(OsdIcons::Mic, w - 2 * iconSize);
    }

    // Text is drawn only when the window is at least as wide as the icon area, which keeps the
    // title's rectangle from getting a negative width.
    if (w >= iconArea) {
        dc->fillBlack(QRect(0, 0, w - iconArea, bar));
        dc->fillBlack(QRect(0, h - bar, w, bar));
        if (state.hasFont()) {
            dc->selectFont(m_scale.font(state.osdFont()));
            // An index outside the table would read past it: such colours are white.
            const int colour = osd.colour >= 0 && osd.colour < kTextColourCount ? osd.colour : 0;
            dc->setTextColor(kTextColours[colour]);
            using surface::MemoryDc;
            const int margin = m_scale.pixels(kTextMargin);
            // A QRect made from two corner points includes both, hence the - 1: the title ends in
            // the column just before the icon area.
            dc->drawText(QRect(QPoint(margin, 0), QPoint(w - iconArea - 1, bar - 1)), osd.title,
                         MemoryDc::SingleLine | MemoryDc::VCenter | MemoryDc::EndEllipsis);
            int right = 0;
            if (!osd.bottomLeft.isEmpty()) {
                // The left text is drawn in its measured rectangle and `info` gets what remains of
                // the row, or the whole row when there is no left text. Left plus width is the
                // first free column; QRect::right() would be one less. If the left text reaches
                // the window's edge, `info` is left out.
                const QRect measured = dc->measureText(QRect(margin, h - bar, w - margin, bar), osd.bottomLeft);
                dc->drawText(measured, osd.bottomLeft, MemoryDc::SingleLine | MemoryDc::VCenter);
                right = measured.left() + measured.width();
            }
            if (!osd.info.isEmpty() && right < w)
                dc->drawText(QRect(right, h - bar, w - right, bar), osd.info,
                             MemoryDc::SingleLine | MemoryDc::VCenter | MemoryDc::AlignRight
                                 | MemoryDc::EndEllipsis);
        }
    }

    m_osdDc = std::move(dc);
    const QImage& bars = m_osdDc->image();
    const int topRows = std::min(bar, h);
    // Only the bars' rows are sent, as the image's black middle would cover the video. In a window
    // 20 rows high with 16-row bars the strips overlap: rows 0 to 15 go first, then rows 4 to 19
    // over them.
    m_window->put(bars.constBits(), int(bars.bytesPerLine()), w, topRows, 0, 0);
    const int bottomTop = std::max(0, h - bar);
    m_window->put(bars.constScanLine(bottomTop), int(bars.bytesPerLine()), w, h - bottomTop, 0, bottomTop);
    return 1;
}

// Blackens the back surface and draws bars that carry just the tile number. The bars show at once,
// the black picture only with the next present(). The result speaks for the back surface alone; a
// failure of drawOsd() does not change it.
int Ferrow::drawIdlePicture()
{
    if (!m_backSurface || !m_backSurface->colorFill(0))
        return 0;
    // The defaults mean no icons, no bottom texts and white. The index is widened to 64 bits so
    // that adding 1 cannot overflow.
    OsdState osd;
    // Tiles are numbered from 1; the playback master's 1025 is shown whole.
    osd.title = QString::number(qint64(m_index) + 1);
    drawOsd(osd);
    return 1;
}

// Writes a snapshot of bars and video at the asked size and the screen's pixel depth. It needs a
// back surface and bars that were drawn before, or it returns 0. The limit on width and height
// also bounds the buffers allocated below.
int Ferrow::getImage(int width, int height, void* out)
{
    if (!m_backSurface || !m_directDraw || !out || width <= 0 || height <= 0
        || width > surface::MemoryDc::kMaxDimension || height > surface::MemoryDc::kMaxDimension)
        return 0;
    const int bitsPerPixel = ProcessState::instance().screenBitsPerPixel();
    const int bytesPerPixel = bitsPerPixel / 8;
    const int videoRows = videoHeight();

    // The picture is copied out without row padding, so the surface is locked only for the copy
    // and not during the scaling. It is unlocked before any later check can return.
    std::vector<uint8_t> copy(size_t(m_snapshotStride) * size_t(videoRows));
    int pitch = 0;
    const uint8_t* back = m_backSurface->lock(&pitch);
    if (!back)
        return 0;
    if (pitch == m_snapshotStride) {
        std::memcpy(copy.data(), back, copy.size());
    } else {
        for (int y = 0; y < videoRows; ++y)
            std::memcpy(copy.data() + size_t(y) * m_snapshotStride, back + size_t(y) * pitch,
                        size_t(m_snapshotStride));
    }
    m_backSurface->unlock();

    if (!m_osdDc)
        return 0;
    const QImage& bars = m_osdDc->image();

    // Composed at 32 bits; the bars scaled over the whole picture, the video
    // into the band between them (bars as high as in the window).
    const int bar = m_scale.barHeight();
    surface::SurfaceBlitter& blitter = m_directDraw->blitter();
    const int composedPitch = width * 4;
    std::vector<uint8_t> composed(size_t(composedPitch) * size_t(height));
    if (!blitter.stretchPacked(bars.constBits(), int(bars.bytesPerLine()), bars.width(), bars.height(), 32,
                               composed.data(), composedPitch, width, height, 32))
        return 0;
    // The bars' image was stretched over the whole picture first, so the video now covers its
    // middle. At height 240 with 16-row bars the video gets 208 rows from row 16 on; when no rows
    // are left between the bars it is left out and the snapshot still succeeds.
    const int band = height - 2 * bar;
    if (band > 0
        && !blitter.stretchPacked(copy.data(), m_snapshotStride, videoWidth(), videoRows, bitsPerPixel,
                                  composed.data() + size_t(bar) * composedPitch, composedPitch, width, band,
                                  32))
        return 0;

    // The caller's buffer holds (bits / 8) x width x height bytes: rows are
    // written back to back. Rows padded to 4 bytes would run past its end
    // at 24 bits whenever 3 x width is not a multiple of 4.
    auto* target = static_cast<uint8_t*>(out);
    // Pixels of four bytes already have the composed layout, with rows back to back, so one copy
    // is enough.
    if (bytesPerPixel == 4) {
        std::memcpy(target, composed.data(), composed.size());
        return 1;
    }
    const size_t outPitch = size_t(width) * bytesPerPixel;
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = composed.data() + size_t(y) * composedPitch;
        uint8_t* row = target + size_t(y) * outPitch;
        // Keeps the first three bytes of each four-byte pixel: at 24 bits a row of 5 pixels
        // shrinks from 20 to 15 bytes.
        for (int x = 0; x < width; ++x)
            std::memcpy(row + size_t(x) * 3, source + size_t(x) * 4, 3);
    }
    return 1;
}

} // namespace ferrow
