#pragma once

#include <QMutex>

#include <atomic>
#include <cstdint>

class ZarimView;

// The playback window's views by channel: the master hands each frame to the
// view registered for the frame's channel. Lock order: g_viewRegistryMutex
// before a view's own lock and before its queues' locks.
constexpr int ZARIM_VIEW_REGISTRY_SIZE = 64;
extern ZarimView *g_viewRegistry[ZARIM_VIEW_REGISTRY_SIZE];
extern QMutex g_viewRegistryMutex;

// What a playback view reads of its master: the newest picture time any
// playback view showed and the playback speed. Shared by ownership, so a
// view never reads a master that is already gone.
struct ZarimPlaybackPosition
{
    std::atomic<uint32_t> lastShownTime{0};
    std::atomic<int> speed{1};
};

namespace ZarimViewRegistry {
// The master tile starts its view: every entry is cleared.
void clear();
// A playback tile other than the master, before ZarimView::start.
// False for a channel outside 0..63.
bool enter(ZarimView *view, int channel, ZarimView *master);
// A playback tile stops its view: its entry (if still its own) is cleared.
void leave(ZarimView *view);
// The view registered for a channel, or null (call under g_viewRegistryMutex).
ZarimView *viewLocked(int channel);
} // namespace ZarimViewRegistry
