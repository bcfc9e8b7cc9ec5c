#pragma once

#include "platform/surface/nativewindow.h"

#include <vector>

struct xcb_connection_t;

namespace surface {

// An X11 window presented into over a connection of its own: through a
// MIT-SHM segment when the server offers it, else with plain put-image
// requests split to the server's request size.
class X11Window : public NativeWindow
{
public:
    // Null when there is no X display or the id is not a window of a
    // 32-bit-per-pixel, least-significant-byte-first visual.
    static std::shared_ptr<X11Window> open(WindowId id);
    ~X11Window() override;

    QSize clientSize() override;
    uint8_t* beginPut(int width, int height, int* pitch) override;
    bool endPut(int x, int y) override;

    bool usesSharedMemory() const { return m_shmAvailable; }

private:
    X11Window(xcb_connection_t* connection, uint32_t window, uint8_t depth);
    bool ensureSegment(size_t bytes);
    void dropSegment();
    void discardEvents();

    xcb_connection_t* m_connection;
    uint32_t m_window;
    uint8_t m_depth;
    uint32_t m_gc = 0;
    bool m_shmAvailable = false;
    uint32_t m_segment = 0;
    int m_shmId = -1;
    uint8_t* m_shmData = nullptr;
    size_t m_shmSize = 0;
    std::vector<uint8_t> m_staging;
    int m_putWidth = 0;
    int m_putHeight = 0;
};

} // namespace surface
