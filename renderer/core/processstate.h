#pragma once

#include "renderer/core/osdicons.h"

#include <QFont>

namespace ferrow {

// What all handles of the process share, made once by the first surface
// creation and kept until the process ends: the display depth (read once;
// later changes of the display mode are not noticed), the icons and the
// font of the on-screen display.
class ProcessState
{
public:
    static const ProcessState& instance();

    int screenBitsPerPixel() const { return m_screenBitsPerPixel; }
    const OsdIcons& icons() const { return m_icons; }
    // False without a Qt GUI application: there are no fonts to draw with.
    bool hasFont() const { return m_hasFont; }
    const QFont& osdFont() const { return m_osdFont; }

private:
    ProcessState();

    int m_screenBitsPerPixel;
    OsdIcons m_icons;
    bool m_hasFont = false;
    QFont m_osdFont;
};

} // namespace ferrow
