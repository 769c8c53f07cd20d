// TestWindow over XCB.
#include "test_window.h"

#include <cstdlib>

#include <xcb/xcb.h>

namespace strevo::test {

// On failure connection_ stays null and window_ 0, which turns Resize and the destructor into
// no-ops.
TestWindow::TestWindow(int width, int height) : width_(width), height_(height) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        // A failed xcb_connect still returns an object that has to be released.
        if (c) xcb_disconnect(c);
        return;
    }
    connection_ = c;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window_ = xcb_generate_id(c);
    const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT;
    // Values go in ascending order of their mask bits: back pixel, then override-redirect. The
    // latter keeps a window manager from moving or resizing the window.
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0,
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
    xcb_map_window(c, window_);
    // A round trip: the window exists and is mapped before anyone draws into it.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

TestWindow::~TestWindow() {
    auto *c = static_cast<xcb_connection_t *>(connection_);
    if (!c) return;
    if (window_) xcb_destroy_window(c, window_);
    // Pushes the buffered destroy request out before the connection closes.
    xcb_flush(c);
    xcb_disconnect(c);
}

void TestWindow::Resize(int width, int height) {
    auto *c = static_cast<xcb_connection_t *>(connection_);
    if (!c) return;
    const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(c, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    // The server handles a connection's requests in order, so this reply means the resize was
    // processed; the stored size changes only afterwards.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    width_ = width;
    height_ = height;
}

}  // namespace strevo::test
