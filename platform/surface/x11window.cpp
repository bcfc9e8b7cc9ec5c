#include "platform/surface/x11window.h"

#include "platform/surface/displaysettings.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <utility>

namespace surface {

namespace {
constexpr int kBytesPerPixel = 4;
// Bytes of a put-image request besides its pixels, with room to spare.
constexpr size_t kPutRequestOverhead = 64;

template <typename Reply>
struct ReplyDeleter
{
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, ReplyDeleter<Reply>>;

bool thirtyTwoBitPixels(xcb_connection_t* connection, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    }
    return false;
}
} // namespace

std::shared_ptr<X11Window> X11Window::open(WindowId id)
{
    if (id == 0 || id > UINT32_MAX)
        return nullptr;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const auto window = static_cast<xcb_window_t>(id);
    // Window attributes exist for windows only, not for pixmaps.
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!attributes || !geometry || (geometry->depth != 24 && geometry->depth != 32)
        || !thirtyTwoBitPixels(connection, geometry->depth)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::shared_ptr<X11Window> result(new X11Window(connection, window, geometry->depth));
    return result;
}

X11Window::X11Window(xcb_connection_t* connection, uint32_t window, uint8_t depth)
    : m_connection(connection), m_window(window), m_depth(depth)
{
    m_gc = xcb_generate_id(m_connection);
    const uint32_t values[] = {0};
    xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, values);
    if (DisplaySettings::sharedMemoryAllowed()) {
        ReplyPtr<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(m_connection, xcb_shm_query_version(m_connection), nullptr));
        m_shmAvailable = version != nullptr;
    }
}

X11Window::~X11Window()
{
    dropSegment();
    xcb_free_gc(m_connection, m_gc);
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
}

QSize X11Window::clientSize()
{
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr));
    discardEvents();
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

bool X11Window::ensureSegment(size_t bytes)
{
    if (m_shmData && m_shmSize >= bytes)
        return true;
    dropSegment();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(m_connection);
    xcb_generic_error_t* error =
        xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, segment, uint32_t(id), 0));
    // Marked for removal at once: the segment goes away with the last user,
    // even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(data);
        return false;
    }
    m_shmId = id;
    m_shmData = static_cast<uint8_t*>(data);
    m_shmSize = bytes;
    m_segment = segment;
    return true;
}

void X11Window::dropSegment()
{
    if (!m_shmData)
        return;
    xcb_shm_detach(m_connection, m_segment);
    xcb_flush(m_connection);
    shmdt(m_shmData);
    m_shmData = nullptr;
    m_shmSize = 0;
    m_shmId = -1;
}

uint8_t* X11Window::beginPut(int width, int height, int* pitch)
{
    if (width <= 0 || height <= 0 || width > kMaxPutDimension || height > kMaxPutDimension)
        return nullptr;
    const size_t bytes = size_t(width) * size_t(height) * kBytesPerPixel;
    m_putWidth = width;
    m_putHeight = height;
    *pitch = width * kBytesPerPixel;
    if (m_shmAvailable) {
        if (ensureSegment(bytes))
            return m_shmData;
        // A server that cannot reach our memory (remote display) gets plain requests.
        m_shmAvailable = false;
    }
    m_staging.resize(bytes);
    return m_staging.data();
}

bool X11Window::endPut(int x, int y)
{
    if (m_putWidth <= 0 || m_putHeight <= 0)
        return false;
    const int width = std::exchange(m_putWidth, 0);
    const int height = std::exchange(m_putHeight, 0);
    const auto clampPosition = [](int value) { return int16_t(std::clamp(value, int(INT16_MIN), int(INT16_MAX))); };
    if (m_shmAvailable && m_shmData) {
        xcb_shm_put_image(m_connection, m_window, m_gc, uint16_t(width), uint16_t(height), 0, 0, uint16_t(width),
                          uint16_t(height), clampPosition(x), clampPosition(y), m_depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_segment, 0);
        // The server reads the segment asynchronously: wait until it has, so
        // the next picture cannot overwrite this one half-way.
        ReplyPtr<xcb_get_input_focus_reply_t> sync(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        discardEvents();
        return sync != nullptr;
    }
    const size_t rowBytes = size_t(width) * kBytesPerPixel;
    const size_t maxRequest = size_t(xcb_get_maximum_request_length(m_connection)) * 4;
    const int rowsPerRequest = int(std::max<size_t>(1, (maxRequest - kPutRequestOverhead) / rowBytes));
    for (int row = 0; row < height; row += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, height - row);
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, uint16_t(width), uint16_t(rows),
                      clampPosition(x), clampPosition(y + row), 0, m_depth, uint32_t(rowBytes * rows),
                      m_staging.data() + rowBytes * row);
    }
    discardEvents();
    return xcb_flush(m_connection) > 0;
}

void X11Window::discardEvents()
{
    // Errors of requests nobody checks (a window destroyed under us) arrive
    // as events; drop them so they do not pile up.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
        std::free(event);
}

} // namespace surface
