#include "renderer/core/osdicons.h"

#include <cstring>

namespace ferrow {

namespace {

// Each icon as 16 rows of 16 characters; the palette below gives the colours.
using IconArt = const char* const[OsdIcons::kSize];

constexpr IconArt kArt[OsdIcons::Count] = {
    {".....RRRRRR.....", "...RRRRRRRRRR...", "..RRRRRRRRRRRR..", ".RRRRWWWWWRRRRR.",
     ".RRRRWWWWWWRRRR.", "RRRRRWWRRRWWRRRR", "RRRRRWWRRRWWRRRR", "RRRRRWWWWWWRRRRR",
     "RRRRRWWWWWRRRRRR", "RRRRRWWRWWRRRRRR", "RRRRRWWRRWWRRRRR", ".RRRRWWRRRWWRRR.",
     ".RRRRWWRRRRWWRR.", "..RRRRRRRRRRRR..", "...RRRRRRRRRR...", ".....RRRRRR....."},
    {".....RRRRRR.....", "...RRRRRRRRRR...", "..RRR......RRR..", ".RRR.......RRRR.",
     ".RR.......RRRRR.", "RR.......RRR..RR", "RR......RRR...RR", "RR.....RRR....RR",
     "RR....RRR.....RR", "RR...RRR......RR", "RR..RRR.......RR", ".RRRRR.......RR.",
     ".RRRR.......RRR.", "..RRR......RRR..", "...RRRRRRRRRR...", ".....RRRRRR....."},
    {"R..............R", ".R............R.", "..R..........R..", "...R........R...",
     ".GGGRGGGGGGRG...", ".GGGGRGGGGRGG.G.", ".GGGGGRGGRGGGGG.", ".GGGGGGRRGGGGGG.",
     ".GGGGGGRRGGGGGG.", ".GGGGGRGGRGGGGG.", ".GGGGRGGGGRGG.G.", ".GGGRGGGGGGRG...",
     "...R........R...", "..R..........R..", ".R............R.", "R..............R"},
    {".....BBBBBB.....", "...BBBBBBBBBB...", "..BBBBBBBWWBBB..", ".BBBBBBBBWWBBBB.",
     ".BBBBBBWWWBBBBB.", "BBBBBWWWWWWWBBBB", "BBBBWBBWWWBBWBBB", "BBBBBBBWWWBBBBBB",
     "BBBBBBWWBWWBBBBB", "BBBBBWWBBBWWBBBB", "BBBBWWBBBBBWBBBB", ".BBBWBBBBBBWWBB.",
     ".BBBBBBBBBBBBBB.", "..BBBBBBBBBBBB..", "...BBBBBBBBBB...", ".....BBBBBB....."},
    {"................", "................", "................", "...YY....YY.....",
     "..YYYY...YY.....", ".YY..YY..YY.....", ".YY..YY..YY.....", ".YYYYYY..YY.....",
     ".YY..YY..YY.....", ".YY..YY..YY.....", ".YY..YY..YYYYYY.", ".YY..YY..YYYYYY.",
     "................", "................", "................", "................"},
    {"................", "................", "................", "................",
     "WWW..WWWWW.WWWW.", "W..W...W......W.", "W..W...W.....W..", "WWW....W....W...",
     "W......W...W....", "W......W..W.....", "W......W..WWWW..", "................",
     "................", "................", "................", "................"},
    {"................", ".........NN.....", "........NNN.....", ".......NNNN.....",
     "......NNNNN.....", ".NNNNNNNNNN.....", ".NNNNNNNNNN.....", ".NNNNNNNNNN.....",
     ".NNNNNNNNNN.....", ".NNNNNNNNNN.....", ".NNNNNNNNNN.....", "......NNNNN.....",
     ".......NNNN.....", "........NNN.....", ".........NN.....", "................"},
    {"................", ".......WW....W..", "......WWW..W..W.", ".....WWWW...W.W.",
     "....WWWWW.W..W.W", "WWWWWWWWW..W.W.W", "WWWWWWWWW..W.W.W", "WWWWWWWWW..W.W.W",
     "WWWWWWWWW..W.W.W", "WWWWWWWWW..W.W.W", "....WWWWW.W..W.W", ".....WWWW...W.W.",
     "......WWW..W..W.", ".......WW....W..", "................", "................"},
    {"......WWWW......", ".....WWWWWW.....", ".....WWWWWW.....", ".....WWWWWW.....",
     ".....WWWWWW.....", "...W.WWWWWW.W...", "...W.WWWWWW.W...", "...W..WWWW..W...",
     "....W......W....", ".....WWWWWW.....", ".......WW.......", ".......WW.......",
     ".......WW.......", "....WWWWWWWW....", "................", "................"},
};

constexpr bool artIsSquare()
{
    for (const IconArt& art : kArt) {
        for (const char* row : art) {
            int length = 0;
            while (row[length] != '\0')
                ++length;
            if (length != OsdIcons::kSize)
                return false;
        }
    }
    return true;
}
static_assert(artIsSquare(), "every icon row has 16 pixels");

// Blue, green, red, unused.
void paletteColour(char key, uint8_t pixel[4])
{
    uint32_t rgb = 0;
    switch (key) {
    case 'R': rgb = 0xDC0000; break;
    case 'W': rgb = 0xF0F0F0; break;
    case 'G': rgb = 0xA0A0A0; break;
    case 'B': rgb = 0x2060E0; break;
    case 'Y': rgb = 0xF0D000; break;
    case 'N': rgb = 0x20C020; break;
    default: rgb = 0; break;
    }
    pixel[0] = uint8_t(rgb);
    pixel[1] = uint8_t(rgb >> 8);
    pixel[2] = uint8_t(rgb >> 16);
    pixel[3] = 0;
}

} // namespace

OsdIcons::OsdIcons()
{
    for (int icon = 0; icon < Count; ++icon) {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x)
                paletteColour(kArt[icon][y][x], &m_pixels[icon][size_t(y * kSize + x) * 4]);
        }
    }
}

} // namespace ferrow
