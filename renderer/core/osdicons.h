#pragma once

#include <array>
#include <cstdint>

namespace ferrow {

// The nine status icons of the top bar, each 16 x 16 pixels of 32 bits
// (blue, green, red, unused), top row first; zero pixels are transparent.
// The pictures come from renderer/core/osdicons/*.xpm.
class OsdIcons
{
public:
    enum Icon {
        RecordOn = 0,   // red disc with the letter R
        RecordOff = 1,  // red prohibition sign
        VideoLoss = 2,  // camera crossed out in red
        Motion = 3,     // blue disc with a running figure
        Sensor = 4,     // the letters AL
        Ptz = 5,        // the letters PTZ
        AudioRecord = 6, // green loudspeaker
        Audio = 7,      // loudspeaker with sound waves
        Mic = 8,        // microphone
        Count = 9,
    };
    static constexpr int kSize = 16;
    static constexpr int kBytes = kSize * kSize * 4;

    OsdIcons();
    const uint8_t* bits(Icon icon) const { return m_pixels[icon].data(); }

private:
    std::array<std::array<uint8_t, kBytes>, Count> m_pixels;
};

} // namespace ferrow
