#pragma once

#include "platform/surface/nativewindow.h"

#include <vector>

struct xcb_connection_t;

namespace surface {

// An X11 window presented into over a connection of its own: through a
// MIT-SHM segment when the server offers it, else with plain put-image
// requests split to the server's request size.
class X11Window : public NativeWindow, public std::enable_shared_from_this<X11Window>
{
public:
    // Null when there is no X display or the id is not a window of a
    // 32-bit-per-pixel, least-significant-byte-first visual.
    static std::shared_ptr<X11Window> open(WindowId id);
    ~X11Window() override;

    QSize clientSize() override;
    uint8_t* beginPut(int width, int height, int* pitch) override;
    bool endPut(int x, int y) override;

    std::shared_ptr<SharedPixels> allocateShared(size_t bytes) override;
    bool putShared(SharedPixels& pixels, int pitch, int width, int height, int x, int y) override;

    bool usesSharedMemory() const { return m_shmAvailable; }

private:
    class Segment;
    struct Attached
    {
        uint32_t segment = 0;
        uint8_t* data = nullptr;
    };
    bool attachSegment(size_t bytes, Attached* attached);
    void detachSegment(const Attached& attached);
    bool putSegment(uint32_t segment, int totalWidth, int width, int height, int x, int y);

    X11Window(xcb_connection_t* connection, uint32_t window, uint8_t depth);
    bool ensureSegment(size_t bytes);
    void dropSegment();
    void discardEvents();

    xcb_connection_t* m_connection;
    uint32_t m_window;
    uint8_t m_depth;
    uint32_t m_gc = 0;
    bool m_shmAvailable = false;
    Attached m_staged;
    size_t m_stagedSize = 0;
    std::vector<uint8_t> m_staging;
    int m_putWidth = 0;
    int m_putHeight = 0;
};

} // namespace surface
