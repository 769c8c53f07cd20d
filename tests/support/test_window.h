// A plain X11 window for tests, made on a connection of its own (the test's DISPLAY, Xvfb in CI).
#pragma once

#include <cstdint>

namespace strevo::test {

class TestWindow {
public:
    // A mapped top-level window of this size at (0, 0); Id() is 0 when no X server answered.
    TestWindow(int width, int height);
    ~TestWindow();
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    uint32_t Id() const { return window_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Changes the window's size and waits until the server has done it.
    void Resize(int width, int height);

private:
    void *connection_ = nullptr;
    uint32_t window_ = 0;
    int width_, height_;
};

}  // namespace strevo::test
