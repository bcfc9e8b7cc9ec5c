#include "renderer/core/processstate.h"

#include "platform/surface/displaysettings.h"

#include <QGuiApplication>

namespace ferrow {

namespace {
// A character height of 11 pixels, normal weight. The bars were laid out for
// Verdana, which Debian does not ship; DejaVu Sans is its nearest installed
// relative (wide humanist sans serif, fonts-dejavu-core).
constexpr int kOsdFontPixelSize = 11;
constexpr const char* kOsdFontFamily = "DejaVu Sans";
} // namespace

const ProcessState& ProcessState::instance()
{
    static const ProcessState state;
    return state;
}

ProcessState::ProcessState()
    : m_screenBitsPerPixel(surface::DisplaySettings::screenBitsPerPixel())
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_osdFont = QFont(QString::fromLatin1(kOsdFontFamily));
        m_osdFont.setPixelSize(kOsdFontPixelSize);
        m_osdFont.setWeight(QFont::Normal);
        m_osdFont.setItalic(false);
        m_osdFont.setUnderline(false);
        m_osdFont.setStrikeOut(false);
        m_osdFont.setStyleHint(QFont::SansSerif);
        // Draft quality: plain pixels in the text colour, no smoothing.
        m_osdFont.setStyleStrategy(QFont::NoAntialias);
        m_hasFont = true;
    }
}

} // namespace ferrow
