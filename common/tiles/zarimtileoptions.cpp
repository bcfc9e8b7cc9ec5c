#include "common/tiles/zarimtileoptions.h"

ZarimTileOptions g_tileOptions;
std::atomic<uint8_t> g_infoOverlay{0};
std::atomic<int> g_playbackStreamDefault{2};
ZarimCanvas *g_selectedCanvas = nullptr;
ZarimCanvas *g_playbackMasterCanvas = nullptr;
