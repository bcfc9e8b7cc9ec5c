/*
 * Maps channel numbers 0 to 63 to playback views in one global table. The calls that change the
 * table lock its mutex themselves, while viewLocked relies on the caller holding it for as long as
 * the view is used.
 */
#include "common/media/zarimviewregistry.h"

#include "common/media/zarimview.h"

#include <QMutexLocker>

ZarimView *g_viewRegistry[ZARIM_VIEW_REGISTRY_SIZE] = {};
QMutex g_viewRegistryMutex;

namespace ZarimViewRegistry {

void clear()
{
    QMutexLocker lock(&g_viewRegistryMutex);
    for (ZarimView *&entry : g_viewRegistry)
        entry = nullptr;
}

bool enter(ZarimView *view, int channel, ZarimView *master)
{
    if (!view || channel < 0 || channel >= ZARIM_VIEW_REGISTRY_SIZE)
        return false;
    QMutexLocker lock(&g_viewRegistryMutex);
    // Done before the entry is set, so a locked lookup cannot return a view that attachToMaster
    // has not handled.
    view->attachToMaster(channel, master);
    g_viewRegistry[channel] = view;
    return true;
}

void leave(ZarimView *view)
{
    if (!view)
        return;
    QMutexLocker lock(&g_viewRegistryMutex);
    for (ZarimView *&entry : g_viewRegistry) {
        if (entry == view)
            entry = nullptr;
    }
}

ZarimView *viewLocked(int channel)
{
    if (channel < 0 || channel >= ZARIM_VIEW_REGISTRY_SIZE)
        return nullptr;
    return g_viewRegistry[channel];
}

} // namespace ZarimViewRegistry
