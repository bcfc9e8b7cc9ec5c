#pragma once

#include <atomic>
#include <cstdint>

class ZarimCanvas;
struct KYOptionVariables;

// The main window's options that tiles and video windows read. The main
// window writes them on the GUI thread when options are applied; tiles read
// them also from their view threads, so each is a plain atomic value.
struct ZarimTileOptions
{
    std::atomic<bool> gdi{false};            // tiles paint themselves
    std::atomic<bool> unitName{true};
    std::atomic<bool> chNum{true};
    std::atomic<bool> chName{true};
    std::atomic<bool> time{true};
    std::atomic<bool> event{true};
    std::atomic<bool> ips{false};
    std::atomic<int> osdFontColor{0};        // KY_OSD_COLOR_WHITE .. KY_OSD_COLOR_BLACK
    std::atomic<int> aspectRatio{1};         // 0 stretch, 1 native, 2 4:3, 3 16:9
    std::atomic<int> streamLevel{0};         // GLOBAL_RES_*
    std::atomic<bool> afterDivisionDiscon{false};
    std::atomic<bool> multiSites{false};
    std::atomic<bool> playbackDst{true};     // the playback daylight-saving flag
};

enum { GLOBAL_RES_AUTO = 0, GLOBAL_RES_HIGH = 1, GLOBAL_RES_MID = 2, GLOBAL_RES_LOW = 3 };

extern ZarimTileOptions g_tileOptions;
// Toggled by Alt+Insert: the information text carries the byte rate first.
extern std::atomic<uint8_t> g_infoOverlay;
// Stream request of visible playback tiles above four tiles.
extern std::atomic<int> g_playbackStreamDefault;
// The selected tile of the whole program; null before the first selection.
extern ZarimCanvas *g_selectedCanvas;
// The playback window's extra tile, whose view is every playback tile's master.
extern ZarimCanvas *g_playbackMasterCanvas;

// Copies the applied option variables the tiles and windows read into
// g_tileOptions (the main window calls it after each apply step). The stream
// level is not among them: only the main window's level choice sets it.
void applyTileOptions(const KYOptionVariables &options);
