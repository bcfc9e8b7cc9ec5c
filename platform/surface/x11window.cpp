/*
 * Puts pictures into an X11 window over a connection of its own. beginPut and endPut use a
 * reusable shared segment when MIT-SHM works and otherwise split the picture into plain requests;
 * putShared shows a segment from allocateShared without copying it on the client side. Since the
 * server reads shared memory asynchronously, a put through the staging segment waits at once,
 * while an allocated segment waits before its next write. Those segments hold a reference to the
 * window, which keeps the connection open until they are detached.
 */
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
    // xcb allocates replies with malloc, so they are released with free rather than delete.
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, ReplyDeleter<Reply>>;

bool thirtyTwoBitPixels(xcb_connection_t* connection, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    // Depth and storage size are separate: a depth of 24 may be stored in 24 or 32 bits per pixel,
    // and only the latter matches the 4-byte pixels used here.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    }
    return false;
}
} // namespace

std::shared_ptr<X11Window> X11Window::open(WindowId id)
{
    // X11 ids have 32 bits, while WindowId may be wider; a larger value would be cut down to the
    // id of something else.
    if (id == 0 || id > UINT32_MAX)
        return nullptr;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even when it fails, and that object has to be released
        // too.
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
    // From here on the destructor closes the connection; the failure paths above have to do it
    // themselves.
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
        // A reply tells only that the server knows the extension. Whether it can reach this
        // process's memory shows when a segment is attached.
        m_shmAvailable = version != nullptr;
    }
}

X11Window::~X11Window()
{
    // The segment and the graphics context are released while the connection is still open, and
    // the flush sends those requests before it closes.
    dropSegment();
    xcb_free_gc(m_connection, m_gc);
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
}

// Asks the server each time, which costs a round trip; a window that no longer exists gives an
// invalid size.
QSize X11Window::clientSize()
{
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr));
    discardEvents();
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

// A segment handed out by allocateShared; detached when its last user goes.
class X11Window::Segment : public SharedPixels
{
public:
    Segment(std::shared_ptr<X11Window> window, const Attached& attached, size_t size)
        : SharedPixels(attached.data, size), m_window(std::move(window)), m_attached(attached)
    {
    }
    ~Segment() override
    {
        // The pending reply is collected while the window, and with it the connection, is still
        // held.
        waitUntilShown();
        m_window->detachSegment(m_attached);
    }
    const X11Window* window() const { return m_window.get(); }
    uint32_t segment() const { return m_attached.segment; }

    // A request sent after the put: its reply means the server has read the segment.
    void setPending(unsigned int sequence)
    {
        // Only one sequence number is kept, so an earlier put is waited for before its number is
        // overwritten.
        waitUntilShown();
        m_pending = true;
        m_sequence = sequence;
    }
    void waitUntilShown() override
    {
        if (!m_pending)
            return;
        m_pending = false;
        // The cookie is rebuilt from the stored number. A broken connection yields a null reply,
        // which ends the wait as well.
        xcb_get_input_focus_cookie_t cookie{m_sequence};
        std::free(xcb_get_input_focus_reply(m_window->m_connection, cookie, nullptr));
    }

private:
    std::shared_ptr<X11Window> m_window;
    Attached m_attached;
    bool m_pending = false;
    unsigned int m_sequence = 0;
};

bool X11Window::attachSegment(size_t bytes, Attached* attached)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(m_connection);
    // The checked request waits for the server's verdict, so the server has attached the segment
    // before it is marked for removal below.
    xcb_generic_error_t* error =
        xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, segment, uint32_t(id), 0));
    // Marked for removal at once: the segment goes away with its last user,
    // even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        // The segment is already marked for removal, so this detach, the last one, also destroys
        // it.
        shmdt(data);
        return false;
    }
    attached->segment = segment;
    attached->data = static_cast<uint8_t*>(data);
    return true;
}

void X11Window::detachSegment(const Attached& attached)
{
    if (!attached.data)
        return;
    xcb_shm_detach(m_connection, attached.segment);
    // The server handles requests in order, so puts sent earlier are done before it detaches;
    // shmdt ends this process's mapping only.
    xcb_flush(m_connection);
    shmdt(attached.data);
}

bool X11Window::ensureSegment(size_t bytes)
{
    // The staging segment grows but does not shrink: a smaller picture uses the front of it.
    if (m_staged.data && m_stagedSize >= bytes)
        return true;
    dropSegment();
    if (!attachSegment(bytes, &m_staged))
        return false;
    m_stagedSize = bytes;
    return true;
}

void X11Window::dropSegment()
{
    detachSegment(m_staged);
    m_staged = Attached();
    m_stagedSize = 0;
}

std::shared_ptr<SharedPixels> X11Window::allocateShared(size_t bytes)
{
    Attached attached;
    if (!m_shmAvailable || bytes == 0 || !attachSegment(bytes, &attached))
        return nullptr;
    return std::make_shared<Segment>(shared_from_this(), attached, bytes);
}

bool X11Window::putShared(SharedPixels& pixels, int pitch, int width, int height, int x, int y)
{
    auto* segment = dynamic_cast<Segment*>(&pixels);
    // Refuses memory that belongs to another window's connection, as well as rows that are not
    // whole pixels or a picture that reaches past the segment.
    if (!segment || segment->window() != this || width <= 0 || height <= 0 || pitch % kBytesPerPixel != 0
        || pitch / kBytesPerPixel < width || size_t(pitch) * size_t(height) > pixels.size()
        || width > kMaxPutDimension || height > kMaxPutDimension)
        return false;
    // Not waited for here: the next write into the segment waits, so the
    // server copies while the next picture is made (in another buffer).
    const auto position = [](int value) { return int16_t(std::clamp(value, int(INT16_MIN), int(INT16_MAX))); };
    // The pitch is passed as the total width in pixels: a row of 101 pixels with a pitch of 448
    // bytes is 112 wide, of which 101 are shown.
    xcb_shm_put_image(m_connection, m_window, m_gc, uint16_t(pitch / kBytesPerPixel), uint16_t(height), 0, 0,
                      uint16_t(width), uint16_t(height), position(x), position(y), m_depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment->segment(), 0);
    // The focus request serves as a marker: it follows the put, so its reply cannot come before
    // the server has handled the put.
    segment->setPending(xcb_get_input_focus(m_connection).sequence);
    discardEvents();
    return xcb_flush(m_connection) > 0;
}

bool X11Window::putSegment(uint32_t segment, int totalWidth, int width, int height, int x, int y)
{
    // The protocol carries 16-bit positions. Clamping keeps a far-off picture far off, where a
    // plain cast would turn 40000 into -25536.
    const auto position = [](int value) { return int16_t(std::clamp(value, int(INT16_MIN), int(INT16_MAX))); };
    xcb_shm_put_image(m_connection, m_window, m_gc, uint16_t(totalWidth), uint16_t(height), 0, 0, uint16_t(width),
                      uint16_t(height), position(x), position(y), m_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    // The server reads the segment asynchronously: wait until it has, so the
    // next picture cannot overwrite this one half-way.
    ReplyPtr<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    discardEvents();
    return sync != nullptr;
}

uint8_t* X11Window::beginPut(int width, int height, int* pitch)
{
    if (width <= 0 || height <= 0 || width > kMaxPutDimension || height > kMaxPutDimension)
        return nullptr;
    const size_t bytes = size_t(width) * size_t(height) * kBytesPerPixel;
    m_putWidth = width;
    m_putHeight = height;
    *pitch = width * kBytesPerPixel;
    // One failed attachment turns shared memory off for this window from then on, so
    // allocateShared returns null afterwards too.
    if (m_shmAvailable) {
        if (ensureSegment(bytes))
            return m_staged.data;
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
    // Taking the size out ends the put, so a second endPut without a new beginPut fails.
    const int width = std::exchange(m_putWidth, 0);
    const int height = std::exchange(m_putHeight, 0);
    const auto clampPosition = [](int value) { return int16_t(std::clamp(value, int(INT16_MIN), int(INT16_MAX))); };
    if (m_shmAvailable && m_staged.data)
        return putSegment(m_staged.segment, width, width, height, x, y);
    const size_t rowBytes = size_t(width) * kBytesPerPixel;
    // The server states its limit in units of four bytes.
    const size_t maxRequest = size_t(xcb_get_maximum_request_length(m_connection)) * 4;
    // With a limit of 262140 bytes and a width of 1920, a row takes 7680 bytes and (262140 - 64) /
    // 7680 gives 34 rows per request; 1080 rows then take 32 requests, the last with 26 rows.
    const int rowsPerRequest = int(std::max<size_t>(1, (maxRequest - kPutRequestOverhead) / rowBytes));
    for (int row = 0; row < height; row += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, height - row);
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, uint16_t(width), uint16_t(rows),
                      clampPosition(x), clampPosition(y + row), 0, m_depth, uint32_t(rowBytes * rows),
                      m_staging.data() + rowBytes * row);
    }
    discardEvents();
    // These requests are unchecked: success means that they were sent, not that the server has
    // drawn them.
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
