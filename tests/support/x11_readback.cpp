// X11 helpers for tests: a mapped test window made with plain XCB, and window readback.
#include "x11_readback.h"

#include <xcb/composite.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace strevo::test {

namespace {

// XCB replies and events are allocated with malloc, so they need free rather than delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits until the server has processed every earlier request on this connection; the reply's
// content is irrelevant.
void Sync(xcb_connection_t *conn) {
    Reply<xcb_get_input_focus_reply_t> r(
        xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

}  // namespace

// Makes up to six attempts, sleeping 1, 2, 4, 8, 16 and 32 ms after failures, 63 ms in total. The
// caller owns the returned connection.
xcb_connection_t *ConnectTestDisplay() {
    if (!std::getenv("DISPLAY")) return nullptr;
    // The server may refuse a connection made right after another client closed; retry briefly.
    for (int attempt = 0; attempt < 6; ++attempt) {
        xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
        // Failure shows in the connection's error state, not as a null pointer, and the failed
        // object must still be disconnected.
        if (!xcb_connection_has_error(conn)) return conn;
        xcb_disconnect(conn);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
    }
    return nullptr;
}

std::optional<X11Image> ReadWindow(xcb_connection_t *conn, xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr));
    // A null geometry reply means the window no longer exists.
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32)) return std::nullopt;
    const xcb_setup_t *setup = xcb_get_setup(conn);
    // With this byte order, pixel bytes arrive as blue, green, red, fourth, which a little-endian
    // host loads as 0xXXRRGGBB.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return std::nullopt;
    const uint16_t w = geometry->width;
    const uint16_t h = geometry->height;
    X11Image image;
    image.width = w;
    image.height = h;
    image.pixels.resize(size_t(w) * h);
    // Row by row keeps each reply well under the maximum request length.
    for (uint16_t y = 0; y < h; ++y) {
        Reply<xcb_get_image_reply_t> row(xcb_get_image_reply(
            conn,
            xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, int16_t(y), w, 1, ~0u),
            nullptr));
        // Any failed or short row discards the whole image, for example when the window shrinks
        // during the read. A 640-pixel row needs at least 2560 bytes.
        if (!row || size_t(xcb_get_image_data_length(row.get())) < size_t(w) * 4)
            return std::nullopt;
        const uint8_t *data = xcb_get_image_data(row.get());
        for (uint16_t x = 0; x < w; ++x) {
            uint32_t word;
            std::memcpy(&word, data + size_t(x) * 4, 4);
            // Clears the top byte, which is padding or alpha, so colours compare directly:
            // 0xFF2060C0 becomes 0x002060C0.
            image.pixels[size_t(y) * w + x] = word & 0x00FFFFFFu;
        }
    }
    return image;
}

// Keeps the connection without owning it, so it must outlive this object. While waiting for
// exposure, other events queued on the connection are read and dropped.
X11TestWindow::X11TestWindow(xcb_connection_t *conn, uint16_t width, uint16_t height)
    : conn_(conn) {
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    window_ = xcb_generate_id(conn);
    const uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // Redirected, the window keeps its own contents off screen even where another test's window
    // covers it (tests run in parallel on one server), so readback sees what was drawn into it.
    Reply<xcb_composite_query_version_reply_t> composite(xcb_composite_query_version_reply(
        conn, xcb_composite_query_version(conn, 0, 4), nullptr));
    if (composite)
        xcb_composite_redirect_window(conn, window_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_map_window(conn, window_);
    xcb_flush(conn);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polling rather than blocking lets the five-second limit take effect; on timeout or a broken
    // connection, exposed_ stays false.
    while (!exposed_ && std::chrono::steady_clock::now() < deadline) {
        Reply<xcb_generic_event_t> event(xcb_poll_for_event(conn));
        if (!event) {
            if (xcb_connection_has_error(conn)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // The mask removes the top bit, which marks events sent by another client, so that only
        // the event code is compared.
        if ((event->response_type & 0x7f) == XCB_EXPOSE &&
            reinterpret_cast<xcb_expose_event_t *>(event.get())->window == window_) {
            exposed_ = true;
        }
    }
}

X11TestWindow::~X11TestWindow() { Destroy(); }

// Zeroing window_ makes a second call harmless, including the destructor's after an explicit
// Destroy.
void X11TestWindow::Destroy() {
    if (!window_) return;
    xcb_destroy_window(conn_, window_);
    window_ = 0;
    Sync(conn_);
}

void X11TestWindow::Resize(uint16_t width, uint16_t height) {
    const uint32_t values[] = {width, height};
    xcb_configure_window(conn_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    Sync(conn_);
}

}  // namespace strevo::test
