/*
 * Shows a back surface in the clipper's window by one of two paths. A 32-bit surface in shared
 * memory that needs no stretching is offered to putShared; if that does not apply or is refused,
 * the blitter writes into the window's put buffer between beginPut and endPut.
 */
#include "platform/surface/primarysurface.h"

#include "platform/surface/rgbsurface.h"
#include "platform/surface/surfaceblitter.h"

namespace surface {

namespace {
constexpr int kWindowBitsPerPixel = 32;
}

bool PrimarySurface::blt(const QRect& destination, const RgbSurface& source, SurfaceBlitter& blitter)
{
    if (!m_clipper || !m_clipper->window() || !WindowClipper::accepts(destination))
        return false;
    NativeWindow* window = m_clipper->window();
    // Unstretched from window memory: the window shows the surface itself.
    if (source.sharedPixels() && source.bitsPerPixel() == kWindowBitsPerPixel
        && destination.size() == QSize(source.width(), source.height())
        && window->putShared(*source.sharedPixels(), source.pitch(), source.width(), source.height(),
                             destination.x(), destination.y()))
        return true;
    int pitch = 0;
    // The put buffer has the size of the destination, so stretching is finished before the window
    // sees the picture; for equal sizes and 32-bit sources the blitter merely copies rows.
    uint8_t* target = window->beginPut(destination.width(), destination.height(), &pitch);
    if (!target)
        return false;
    if (!blitter.stretchPacked(source.bits(), source.pitch(), source.width(), source.height(), source.bitsPerPixel(),
                               target, pitch, destination.width(), destination.height(), kWindowBitsPerPixel))
        return false; // nothing is shown; the next put starts afresh
    return window->endPut(destination.x(), destination.y());
}

} // namespace surface
