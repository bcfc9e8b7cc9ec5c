#include "common/tiles/zarimtileoptions.h"

#include "common/options/kyoptionvariables.h"

ZarimTileOptions g_tileOptions;
std::atomic<uint8_t> g_infoOverlay{0};
std::atomic<int> g_playbackStreamDefault{2};
ZarimCanvas *g_selectedCanvas = nullptr;
ZarimCanvas *g_playbackMasterCanvas = nullptr;

void applyTileOptions(const KYOptionVariables &options)
{
    g_tileOptions.gdi = options.useGdi;
    g_tileOptions.unitName = options.captionUnitName;
    g_tileOptions.chNum = options.captionChNum;
    g_tileOptions.chName = options.captionChName;
    g_tileOptions.time = options.captionTime;
    g_tileOptions.event = options.captionEvent;
    g_tileOptions.ips = options.captionIps;
    g_tileOptions.osdFontColor = options.osdFontColor;
    // Neither the aspect mode nor the stream level: the main window's
    // setAspectRatio and setGlobalRes are their one source, so applying the
    // options again (the dialog's Ok, the sub window's switch) never puts
    // back a mode the operator has changed since.
    g_tileOptions.afterDivisionDiscon = options.afterDivisionDiscon;
    g_tileOptions.multiSites = options.multiSites;
}
