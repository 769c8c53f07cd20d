// X11 helpers for tests: a mapped test window made with plain XCB, and reading a window's pixels
// back from the server.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace strevo::test {

// A window's contents as 0x00RRGGBB words, top row first.
struct X11Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads the whole window (xcb_get_image, ZPixmap). Empty when the window is gone, unmapped or not
// a 24/32-bit TrueColor window.
std::optional<X11Image> ReadWindow(xcb_connection_t *conn, xcb_window_t window);

// A top-level window on the default screen, mapped and exposed when the constructor returns
// (bounded wait). The connection is the test's own. The window is redirected with Composite, so
// ReadWindow returns what was drawn into it even while other windows cover it. Link xcb-composite.
class X11TestWindow {
public:
    X11TestWindow(xcb_connection_t *conn, uint16_t width, uint16_t height);
    ~X11TestWindow();
    X11TestWindow(const X11TestWindow &) = delete;
    X11TestWindow &operator=(const X11TestWindow &) = delete;

    xcb_window_t id() const { return window_; }
    bool exposed() const { return exposed_; }
    // Destroys the window now (the server has done it when this returns).
    void Destroy();
    // Resizes the window and waits until the server has done it.
    void Resize(uint16_t width, uint16_t height);

private:
    xcb_connection_t *conn_;
    xcb_window_t window_ = 0;
    bool exposed_ = false;
};

// Opens the test's connection to $DISPLAY; null when DISPLAY is unset or the server cannot be
// reached.
xcb_connection_t *ConnectTestDisplay();

}  // namespace strevo::test
