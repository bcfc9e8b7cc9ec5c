#pragma once

#include "platform/surface/windowclipper.h"

#include <memory>

namespace surface {

class RgbSurface;
class SurfaceBlitter;

// The visible surface: what is blitted to it appears in the window of its
// clipper.
class PrimarySurface
{
public:
    void setClipper(std::shared_ptr<WindowClipper> clipper) { m_clipper = std::move(clipper); }
    WindowClipper* clipper() const { return m_clipper.get(); }

    // Stretches the whole of source over destination (client coordinates).
    bool blt(const QRect& destination, const RgbSurface& source, SurfaceBlitter& blitter);

private:
    std::shared_ptr<WindowClipper> m_clipper;
};

} // namespace surface
