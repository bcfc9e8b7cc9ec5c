#include "renderer/core/osdicons.h"

#include <cstdio>
#include <cstring>

namespace ferrow {

namespace {

// The pictures, one XPM file each (the client's self-painting tiles use the
// same files as PNG): 16 x 16, one character per pixel, "None" transparent.
// Every picture keeps a clear one-pixel border, so two icons side by side
// never touch.
#include "renderer/core/osdicons/rec.xpm"
#include "renderer/core/osdicons/norec.xpm"
#include "renderer/core/osdicons/vloss.xpm"
#include "renderer/core/osdicons/motion.xpm"
#include "renderer/core/osdicons/alarm.xpm"
#include "renderer/core/osdicons/ptz.xpm"
#include "renderer/core/osdicons/audiox_rec.xpm"
#include "renderer/core/osdicons/aud.xpm"
#include "renderer/core/osdicons/mic.xpm"

const char *const *const kPictures[OsdIcons::Count] = {
    rec_xpm, norec_xpm, vloss_xpm, motion_xpm, alarm_xpm, ptz_xpm, audiox_rec_xpm, aud_xpm, mic_xpm,
};

constexpr int kMaxColours = 16;

struct Colour
{
    char key = 0;
    uint32_t rgb = 0; // 0: transparent
};

// "K c #RRGGBB" or "K c None".
bool readColour(const char *line, Colour &colour)
{
    if (!line || std::strlen(line) < 5 || std::strncmp(line + 1, " c ", 3) != 0)
        return false;
    colour.key = line[0];
    const char *value = line + 4;
    if (std::strcmp(value, "None") == 0) {
        colour.rgb = 0;
        return true;
    }
    unsigned rgb = 0;
    if (value[0] != '#' || std::strlen(value) != 7 || std::sscanf(value + 1, "%6x", &rgb) != 1)
        return false;
    colour.rgb = rgb;
    return true;
}

// Blue, green, red, unused; a picture that cannot be read stays transparent.
void readPicture(const char *const *xpm, uint8_t *pixels)
{
    int width = 0, height = 0, colours = 0, perPixel = 0;
    if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 || width != OsdIcons::kSize
        || height != OsdIcons::kSize || perPixel != 1 || colours < 1 || colours > kMaxColours)
        return;
    Colour table[kMaxColours];
    for (int i = 0; i < colours; ++i) {
        if (!readColour(xpm[1 + i], table[i]))
            return;
    }
    for (int y = 0; y < height; ++y) {
        const char *row = xpm[1 + colours + y];
        if (std::strlen(row) != size_t(width))
            return;
        for (int x = 0; x < width; ++x) {
            uint32_t rgb = 0;
            for (int i = 0; i < colours; ++i) {
                if (table[i].key == row[x])
                    rgb = table[i].rgb;
            }
            uint8_t *pixel = pixels + size_t(y * width + x) * 4;
            pixel[0] = uint8_t(rgb);
            pixel[1] = uint8_t(rgb >> 8);
            pixel[2] = uint8_t(rgb >> 16);
            pixel[3] = 0;
        }
    }
}

} // namespace

OsdIcons::OsdIcons()
{
    for (int icon = 0; icon < Count; ++icon) {
        m_pixels[icon].fill(0);
        readPicture(kPictures[icon], m_pixels[icon].data());
    }
}

} // namespace ferrow
