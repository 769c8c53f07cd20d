// Core's own X connection for the windowless renderers, and the watch on a sink's window.
#include "platform/x11_window.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

#include "platform/x11_connection.h"

namespace strevo {

X11WindowLink::~X11WindowLink() {
    if (conn_) xcb_disconnect(conn_);
}

// Returns the open connection or null. An xcb connection that has hit an error never recovers, so
// it is closed and replaced here. Server objects made through the old connection end with it, so
// ids from before must not be used on the new one. If opening fails, conn_ stays null and the next
// call tries again.
xcb_connection_t *X11WindowLink::Connection() {
    if (conn_ && xcb_connection_has_error(conn_)) {
        xcb_disconnect(conn_);
        conn_ = nullptr;
    }
    if (!conn_) {
        conn_ = OpenX11Connection();
    }
    return conn_;
}

// A window that does not exist makes the server answer with an error instead of a reply. With a
// null error pointer xcb frees that error, and the null reply becomes an empty result.
std::optional<PixelRect> X11WindowLink::ClientRect(StrevoWindow window) {
    if (!CanBeX11Window(window)) return std::nullopt;
    xcb_connection_t *c = Connection();
    if (!c) return std::nullopt;
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(window)), nullptr));
    if (!geometry) return std::nullopt;
    return PixelRect{0, 0, geometry->width, geometry->height};
}

std::optional<PixelRect> X11WindowLink::ScreenRect(StrevoWindow window) {
    xcb_connection_t *c = Connection();
    if (!c) return std::nullopt;
    // Stays 0 when the window is 0, cannot be an X id or no longer exists, and the loop below then
    // takes the first screen.
    xcb_window_t root = 0;
    if (CanBeX11Window(window)) {
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
            c, xcb_get_geometry(c, static_cast<xcb_window_t>(window)), nullptr));
        if (geometry) root = geometry->root;
    }
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        if (root == 0 || it.data->root == root)
            return PixelRect{0, 0, it.data->width_in_pixels, it.data->height_in_pixels};
    }
    return std::nullopt;
}

namespace {

// Whether pixels stored as little-endian 0x00RRGGBB words go to a window of this visual and depth
// unchanged.
bool TakesBgrxWords(xcb_connection_t *c, xcb_visualid_t visual, uint8_t depth) {
    const xcb_setup_t *setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool fourBytes = false;
    // Depth alone does not tell how pixels are stored: depth 24 may be packed in 3 bytes or padded
    // to 4, and only the server's format list says which.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) fourBytes = f.data->bits_per_pixel == 32;
    if (!fourBytes) return false;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != depth) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id != visual) continue;
                // A visual id names one visual, so the first match decides. With these masks the
                // word 0x00112233 is red 0x11, green 0x22, blue 0x33, and lies in memory as the
                // bytes 33 22 11 00.
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000u &&
                       v.data->green_mask == 0xFF00u && v.data->blue_mask == 0xFFu;
            }
        }
    }
    return false;
}

}  // namespace

bool X11WindowLink::PutPicture(StrevoWindow window, const uint8_t *pixels, int32_t width,
                               int32_t height, int32_t stride) {
    // The size limits are tested before the stride, so width * 4 is at most 131068 and cannot
    // overflow. They also keep every y below within the 16-bit coordinate PutImage takes.
    if (!CanBeX11Window(window) || !pixels || width <= 0 || height <= 0 ||
        width > kMaxX11Side || height > kMaxX11Side || stride < width * 4)
        return false;
    xcb_connection_t *c = Connection();
    if (!c) return false;
    const auto id = static_cast<xcb_window_t>(window);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    if (!attributes || !geometry || !TakesBgrxWords(c, attributes->visual, geometry->depth)) return false;

    const xcb_gcontext_t gc = xcb_generate_id(c);
    if (xcb_generic_error_t *error = xcb_request_check(c, xcb_create_gc_checked(c, gc, id, 0, nullptr))) {
        std::free(error);
        return false;
    }
    // As many rows a request as the server takes (the request's header is 24 bytes).
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // The server states its limit in 4-byte units. With a limit of 65535 units, 262116 bytes
    // remain for pixels; a picture 1920 wide has rows of 7680 bytes, so 34 rows go in each request
    // and 1080 rows take 32 requests, the last with 26.
    const size_t maxBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - 24;
    const int32_t rowsPerRequest = static_cast<int32_t>(std::max<size_t>(1, maxBytes / rowBytes));
    std::vector<uint8_t> packed;  // rows without the gaps of a wider stride
    if (stride != static_cast<int32_t>(rowBytes)) packed.resize(rowBytes * static_cast<size_t>(rowsPerRequest));
    // The row count above is raised to at least 1 so the loop always advances. A single row too
    // long for a request is caught here instead: the loop is skipped and false is returned after
    // the graphics context is freed.
    bool drawn = rowBytes <= maxBytes;
    for (int32_t y = 0; drawn && y < height; y += rowsPerRequest) {
        const int32_t rows = std::min(rowsPerRequest, height - y);
        const uint8_t *first = pixels + static_cast<size_t>(stride) * static_cast<size_t>(y);
        // An empty buffer means the rows already lie without gaps, and the caller's memory is
        // passed directly.
        if (!packed.empty()) {
            for (int32_t r = 0; r < rows; ++r)
                std::copy_n(first + static_cast<size_t>(stride) * static_cast<size_t>(r), rowBytes,
                            packed.data() + rowBytes * static_cast<size_t>(r));
            first = packed.data();
        }
        xcb_generic_error_t *error = xcb_request_check(
            c, xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, id, gc, static_cast<uint16_t>(width),
                                     static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0,
                                     geometry->depth, static_cast<uint32_t>(rowBytes * static_cast<size_t>(rows)),
                                     first));
        if (error) {
            std::free(error);
            drawn = false;
        }
    }
    xcb_free_gc(c, gc);
    // Freeing the context is unchecked and waits for no answer, so without the flush it could stay
    // in xcb's buffer until a later call.
    xcb_flush(c);
    return drawn;
}

StrevoWindow X11WindowLink::CreateFullscreenWindow(StrevoWindow near) {
    xcb_connection_t *c = Connection();
    if (!c) return 0;
    const std::optional<PixelRect> screen = ScreenRect(near);
    if (!screen) return 0;
    xcb_screen_t *target = nullptr;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        // ScreenRect starts at (0, 0), so its right and bottom are the screen's width and height.
        if (it.data->width_in_pixels == screen->right && it.data->height_in_pixels == screen->bottom) {
            target = it.data;
            break;
        }
    }
    if (!target) return 0;
    const xcb_window_t window = xcb_generate_id(c);
    // The server reads the values in ascending order of their mask bits: background pixel first,
    // then override-redirect.
    const uint32_t values[] = {target->black_pixel, 1};
    const uint16_t width = static_cast<uint16_t>(std::min(screen->right, kMaxX11Side));
    const uint16_t height = static_cast<uint16_t>(std::min(screen->bottom, kMaxX11Side));
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, window, target->root, 0, 0, width,
                                     height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                     target->root_visual,
                                     XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values)));
    if (error) return 0;
    const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    // Raised before it is mapped, so it is already on top when it first appears. The checked map
    // request that follows also sends this one.
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    error.reset(xcb_request_check(c, xcb_map_window_checked(c, window)));
    if (error) {
        // The caller gets 0 and never learns the id, so the window has to be destroyed here.
        xcb_destroy_window(c, window);
        xcb_flush(c);
        return 0;
    }
    return window;
}

void X11WindowLink::DestroyWindow(StrevoWindow window) {
    // Uses conn_ directly instead of Connection(): windows made on a lost connection are gone with
    // it, so opening a new one would serve nothing.
    if (window == 0 || !conn_) return;
    // Taking the error and dropping it makes destroying a window that is already gone harmless.
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(conn_, xcb_destroy_window_checked(conn_, static_cast<xcb_window_t>(window))));
}

X11WindowWatch::~X11WindowWatch() {
    if (conn_) xcb_disconnect(conn_);
}

bool X11WindowWatch::Watch(StrevoWindow window) {
    window_ = window;
    gone_ = false;
    if (window == 0) return true;
    if (!conn_) {
        conn_ = OpenX11Connection();
        if (!conn_) return false;
    }
    // Events of the window watched before are of no interest any more.
    while (XcbReply<xcb_generic_event_t> old{xcb_poll_for_event(conn_)}) {
    }
    // This connection's own event mask on the window; the owner's selection is untouched.
    const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // Checking the request leaves no gap: a window destroyed before the selection gives an error
    // here, one destroyed after it gives a DestroyNotify that Gone will find.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        conn_, xcb_change_window_attributes_checked(conn_, static_cast<xcb_window_t>(window),
                                                    XCB_CW_EVENT_MASK, mask)));
    if (error) gone_ = true;
    return !error;
}

bool X11WindowWatch::Gone() {
    // Once set, gone_ holds until the next Watch.
    if (gone_ || !conn_ || window_ == 0) return gone_;
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(conn_)}) {
        // The mask strips the bit that marks events sent by other clients. The id is compared
        // because the selection on an earlier window is not withdrawn, so its notices can still
        // arrive.
        if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
            reinterpret_cast<xcb_destroy_notify_event_t *>(event.get())->window == window_)
            gone_ = true;
    }
    // A broken connection can deliver no more notices, so the window counts as gone.
    if (xcb_connection_has_error(conn_)) gone_ = true;
    return gone_;
}

bool X11WindowWatch::GoneNow() {
    if (gone_ || !conn_ || window_ == 0) return gone_;
    xcb_generic_error_t *rawError = nullptr;
    XcbReply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        conn_, xcb_get_window_attributes(conn_, static_cast<xcb_window_t>(window_)), &rawError));
    XcbReply<xcb_generic_error_t> error(rawError);
    // No reply means either an error about the window or a broken connection; both count as gone.
    if (!reply) gone_ = true;
    // Gone also reads the queue, so a destruction that came just after the reply is noticed if its
    // event has arrived.
    return Gone();
}

}  // namespace strevo
