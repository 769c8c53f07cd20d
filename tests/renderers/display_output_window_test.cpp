// Attribute 14 through kind 7 into real X11 windows: each display output read back from the window
// equals a picture the test builds from the two views of the very frame the renderer converted,
// for side-by-side and top/bottom files, with swapped views and grayscale, for a window at an even
// and an odd place on the screen, and again after the top-level window it sits in moved by one line
// or column while paused.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "channel_helpers.h"
#include "media_fixtures.h"
#include "strevo.h"
#include "core_window_test.h"
#include "x11_readback.h"
#include "pixel_check.h"

namespace strevo {
namespace {

// Two 96 x 48 views: a 192 x 48 side-by-side frame or a 96 x 96 top/bottom one.
constexpr int kVw = 96, kVh = 48;

std::mutex g_lock;
std::vector<uint32_t> g_frame;  // the last converted frame the callback saw (0x00RRGGBB words)
size_t g_pixels = 0;

void STREVO_CALL KeepFrame(uint8_t *frame, int32_t, uint32_t, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_frame.resize(g_pixels);
    for (size_t i = 0; i < g_pixels; ++i)
        g_frame[i] = uint32_t{frame[4 * i]} | uint32_t{frame[4 * i + 1]} << 8 | uint32_t{frame[4 * i + 2]} << 16;
}

test::ClipSpec Clip(bool sideBySide) {
    test::ClipSpec s;
    s.name = sideBySide ? "display-output-sbs" : "display-output-tb";
    s.scene = sideBySide ? "videotestsrc num-buffers=10 pattern=smpte ! video/x-raw,width=192,height=48,framerate=25/1"
                         : "videotestsrc num-buffers=10 pattern=smpte ! video/x-raw,width=96,height=96,framerate=25/1";
    return s;
}

uint32_t Mean(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + 1) / 2) << shift;
    return out;
}

uint32_t Gray(uint32_t p) {
    const uint32_t g = ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3;
    return g | g << 8 | g << 16;
}

struct Views {
    std::vector<uint32_t> left, right;  // kVw x kVh each
    uint32_t L(int x, int y) const { return left[static_cast<size_t>(y) * kVw + x]; }
    uint32_t R(int x, int y) const { return right[static_cast<size_t>(y) * kVw + x]; }
};

Views Split(const std::vector<uint32_t> &frame, bool sideBySide, bool swap) {
    Views v;
    for (int y = 0; y < kVh; ++y)
        for (int x = 0; x < kVw; ++x) {
            if (sideBySide) {
                v.left.push_back(frame[static_cast<size_t>(y) * 2 * kVw + x]);
                v.right.push_back(frame[static_cast<size_t>(y) * 2 * kVw + kVw + x]);
            } else {
                v.left.push_back(frame[static_cast<size_t>(y) * kVw + x]);
                v.right.push_back(frame[static_cast<size_t>(y + kVh) * kVw + x]);
            }
        }
    if (swap) std::swap(v.left, v.right);
    return v;
}

// The window size each output is tested at: the views' own size (interleaved, no scaling), the
// views halved (side by side and top/bottom half), or two views and the band (frame packing).
int WindowHeight(int output) { return output == STREVO_DISPLAY_FRAME_PACKING ? 2 * kVh + kVh / 24 : kVh; }

// The picture a display takes for the window pixel (x, y) whose screen position is (sx, sy).
uint32_t Expected(const Views &v, int output, int x, int y, int sx, int sy) {
    switch (output) {
        case STREVO_DISPLAY_ROWS: return sy % 2 == 0 ? v.L(x, y) : v.R(x, y);
        case STREVO_DISPLAY_COLUMNS: return sx % 2 == 0 ? v.L(x, y) : v.R(x, y);
        case STREVO_DISPLAY_CHECKERBOARD: return (sx + sy) % 2 == 0 ? v.L(x, y) : v.R(x, y);
        case STREVO_DISPLAY_SIDE_BY_SIDE_HALF: {
            const int hx = x % (kVw / 2);
            return x < kVw / 2 ? Mean(v.L(2 * hx, y), v.L(2 * hx + 1, y)) : Mean(v.R(2 * hx, y), v.R(2 * hx + 1, y));
        }
        case STREVO_DISPLAY_TOP_BOTTOM_HALF: {
            const int hy = y % (kVh / 2);
            return y < kVh / 2 ? Mean(v.L(x, 2 * hy), v.L(x, 2 * hy + 1)) : Mean(v.R(x, 2 * hy), v.R(x, 2 * hy + 1));
        }
        default:  // frame packing: left, a band of kVh / 24 black rows, right
            if (y < kVh) return v.L(x, y);
            if (y < kVh + kVh / 24) return 0;
            return v.R(x, y - kVh - kVh / 24);
    }
}

struct DisplayCase {
    const char *name;
    int output;
    bool sideBySide, swap, gray;
    int topX, topY;  // the top-level window on the screen
    int childX, childY;  // the video window inside it
    int moveX, moveY;    // how far the top-level then moves while paused
};

std::ostream &operator<<(std::ostream &os, const DisplayCase &c) { return os << c.name; }

class DisplayOutputWindow : public test::CoreWindowTest<::testing::TestWithParam<DisplayCase>> {
protected:
    void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }
    void MoveTop(xcb_window_t top, int x, int y) {
        const uint32_t at[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
        xcb_configure_window(conn_, top, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
        Sync();
    }
    // The frame at 80 ms as the renderer converts it, taken through the frame callback, which is
    // then removed; empty when none came.
    static std::vector<uint32_t> ConvertedFrame(int32_t h) {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_pixels = static_cast<size_t>(2 * kVw) * kVh;
            g_frame.clear();
        }
        std::vector<uint32_t> frame;
        if (Strevo_ChannelSetDDrawCallback(h, &KeepFrame, 0) != 1 ||
            Strevo_ChannelSetPosition(h, 80, STREVO_MODE_MILLISECONDS) != 1)
            return frame;
        test::WaitFor([&] {
            std::lock_guard<std::mutex> lock(g_lock);
            frame = g_frame;
            return !frame.empty();
        }, 3000);
        Strevo_ChannelSetDDrawCallback(h, nullptr, 0);
        return frame;
    }
    // Reads the window until it equals the expected picture (within 1 per channel, 3 s at most);
    // returns the number of pixels that differ and reports the first.
    int Compare(xcb_window_t window, const Views &v, const DisplayCase &c, int sx0, int sy0) {
        const int ww = kVw, wh = WindowHeight(c.output);
        int wrong = ww * wh;
        std::string first;
        test::WaitFor([&] {
            const std::optional<test::X11Image> image = test::ReadWindow(conn_, window);
            if (!image || image->width != ww || image->height != wh) return false;
            wrong = 0;
            first.clear();
            for (int y = 0; y < wh; ++y)
                for (int x = 0; x < ww; ++x) {
                    uint32_t e = Expected(v, c.output, x, y, sx0 + x, sy0 + y);
                    if (c.gray) e = Gray(e);
                    const uint32_t p = image->At(x, y) & 0xFFFFFF;
                    int worst = 0;
                    for (int shift = 0; shift < 24; shift += 8)
                        worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((e >> shift) & 0xFF)));
                    if (worst > 1 && wrong++ == 0) {
                        char text[96];
                        std::snprintf(text, sizeof text, "(%d, %d) is %06X, expected %06X", x, y, p, e);
                        first = text;
                    }
                }
            return wrong == 0;
        }, 3000);
        EXPECT_EQ(wrong, 0) << first;
        return wrong;
    }
};

TEST_P(DisplayOutputWindow, EqualsThePictureBuiltFromTheViews) {
    const DisplayCase &c = GetParam();
    const std::string path = test::MakeClip(Clip(c.sideBySide));
    ASSERT_FALSE(path.empty());
    const int wh = WindowHeight(c.output);
    test::X11TestWindow top(conn_, static_cast<uint16_t>(kVw + 8), static_cast<uint16_t>(wh + 8));
    ASSERT_TRUE(top.exposed());
    MoveTop(top.id(), c.topX, c.topY);
    // The video window sits inside the top-level, as the player's picture sits in its main window.
    const xcb_window_t child = xcb_generate_id(conn_);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const uint32_t values[] = {screen->black_pixel};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, child, top.id(), static_cast<int16_t>(c.childX),
                      static_cast<int16_t>(c.childY), kVw, static_cast<uint16_t>(wh), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(conn_, child);
    Sync();

    test::ChannelScope scope;
    const int32_t h = scope.Open(path, STREVO_RENDERER_OWN, child);
    ASSERT_NE(h, 0);
    // The frame the renderer converts, taken through the frame callback...
    const std::vector<uint32_t> frame = ConvertedFrame(h);
    ASSERT_FALSE(frame.empty());
    const Views views = Split(frame, c.sideBySide, c.swap);
    // ...and the same frame presented for the display. A glasses view is set first: the output
    // decides whatever it is.
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE,
                               c.sideBySide ? STREVO_MODE_LEFT_RIGHT : STREVO_MODE_TOP_BOTTOM);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, static_cast<float>(c.output));
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_SWAP_VIEWS, c.swap ? 1.0f : 0.0f);
    if (c.gray) Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_GRAYSCALE, 1);
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 80, STREVO_MODE_MILLISECONDS), 1);
    {
        SCOPED_TRACE("in place");
        Compare(child, views, c, c.topX + c.childX, c.topY + c.childY);
    }
    // The top-level moves while paused; a repaint shows the picture for the new place.
    MoveTop(top.id(), c.topX + c.moveX, c.topY + c.moveY);
    ASSERT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 1);
    {
        SCOPED_TRACE("moved");
        Compare(child, views, c, c.topX + c.moveX + c.childX, c.topY + c.moveY + c.childY);
    }
    // Back again; the next frame (a seek while paused) knows it from the window's events alone.
    MoveTop(top.id(), c.topX, c.topY);
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 80, STREVO_MODE_MILLISECONDS), 1);
    {
        SCOPED_TRACE("moved back, next frame");
        Compare(child, views, c, c.topX + c.childX, c.topY + c.childY);
    }
}

// Kept proportions: the picture is composed for the letterbox rectangle, and its lines follow the
// screen from where that rectangle starts. The 2:1 views in a 96 x 51 window leave a one-line bar
// above and two below: the picture starts on window line 1.
TEST_F(DisplayOutputWindow, KeepAspectInterleavesFromTheLetterboxRectangle) {
    const std::string path = test::MakeClip(Clip(true));
    ASSERT_FALSE(path.empty());
    test::X11TestWindow window(conn_, kVw, kVh + 3);
    ASSERT_TRUE(window.exposed());
    MoveTop(window.id(), 40, 60);
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, STREVO_RENDERER_OWN, window.id());
    ASSERT_NE(h, 0);
    const std::vector<uint32_t> frame = ConvertedFrame(h);
    ASSERT_FALSE(frame.empty());
    const Views views = Split(frame, true, false);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_KEEP_ASPECT, 1);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_ROWS);
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 80, STREVO_MODE_MILLISECONDS), 1);
    int wrong = -1;
    test::WaitFor([&] {
        const std::optional<test::X11Image> image = test::ReadWindow(conn_, window.id());
        if (!image || image->height != kVh + 3) return false;
        wrong = 0;
        for (int y = 0; y < kVh + 3; ++y)
            for (int x = 0; x < kVw; ++x) {
                const int py = y - 1;  // picture line
                const uint32_t e = py < 0 || py >= kVh ? 0 : Expected(views, STREVO_DISPLAY_ROWS, x, py, 40 + x, 60 + y);
                const uint32_t p = image->At(x, y) & 0xFFFFFF;
                for (int shift = 0; shift < 24; shift += 8)
                    if (std::abs(int((p >> shift) & 0xFF) - int((e >> shift) & 0xFF)) > 1) {
                        ++wrong;
                        break;
                    }
            }
        return wrong == 0;
    }, 3000);
    EXPECT_EQ(wrong, 0);
}

TEST_F(DisplayOutputWindow, OutputZeroBringsModeAndViewBackAndOtherValuesAreIgnored) {
    // The clip's left view is R200 G100 B50, its right view R10 G20 B240.
    constexpr test::Rgb kLeft{200, 100, 50}, kRight{10, 20, 240};
    test::X11TestWindow window(conn_, 64, 48);
    ASSERT_TRUE(window.exposed());
    test::ChannelScope scope;
    const int32_t h = scope.Open(test::MakeClip(test::SideBySideClip()), STREVO_RENDERER_OWN, window.id());
    ASSERT_NE(h, 0);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_SECOND);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_SIDE_BY_SIDE_HALF);
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 40, STREVO_MODE_MILLISECONDS), 1);
    const auto shows = [&](test::Rgb at10, test::Rgb at54) {
        return test::WaitFor([&] {
            const std::optional<test::X11Image> image = test::ReadWindow(conn_, window.id());
            return image && test::NearOwnPath(image->At(10, 24), at10) && test::NearOwnPath(image->At(54, 24), at54);
        }, 3000);
    };
    EXPECT_TRUE(shows(kLeft, kRight)) << "side by side half";
    for (float bad : {-1.0f, 7.0f, 1e9f}) Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, bad);
    EXPECT_TRUE(shows(kLeft, kRight)) << "a value outside 0..6 changed the output";
    // Back to 0: the second view alone, as mode and view said before.
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_NONE);
    EXPECT_TRUE(shows(kRight, kRight)) << "output 0 did not bring the view back";
    // Modes without two packed views ignore the output.
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_TOP_BOTTOM_HALF);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_FLAT);
    EXPECT_TRUE(shows(kLeft, kRight)) << "a flat frame is shown as it is";
}

// Halves of an odd window cover it whole: no black edge, the second half a pixel wider or higher.
TEST_F(DisplayOutputWindow, HalvesOfAnOddWindowCoverIt) {
    constexpr test::Rgb kLeft{200, 100, 50}, kRight{10, 20, 240};
    test::X11TestWindow window(conn_, 65, 47);
    ASSERT_TRUE(window.exposed());
    test::ChannelScope scope;
    const int32_t h = scope.Open(test::MakeClip(test::SideBySideClip()), STREVO_RENDERER_OWN, window.id());
    ASSERT_NE(h, 0);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_SIDE_BY_SIDE_HALF);
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 40, STREVO_MODE_MILLISECONDS), 1);
    const auto shows = [&](std::initializer_list<std::pair<std::pair<int, int>, test::Rgb>> at) {
        return test::WaitFor([&] {
            const std::optional<test::X11Image> image = test::ReadWindow(conn_, window.id());
            if (!image) return false;
            for (const auto &[xy, colour] : at)
                if (!test::NearOwnPath(image->At(xy.first, xy.second), colour)) return false;
            return true;
        }, 3000);
    };
    EXPECT_TRUE(shows({{{0, 0}, kLeft}, {{31, 46}, kLeft}, {{33, 0}, kRight}, {{64, 46}, kRight}}));
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_TOP_BOTTOM_HALF);
    EXPECT_TRUE(shows({{{0, 0}, kLeft}, {{64, 22}, kLeft}, {{0, 24}, kRight}, {{64, 46}, kRight}}));
}

// Ghost-busting: a channel of a display's crosstalk c shows each view as
// own (1 - c) + c (1 - other) in linear light, other being the other view's pixel at the same
// place of its own view. The reference is worked out here in double precision from the two views
// of the converted frame (the smpte bars' halves, different everywhere).
double DecodeSrgb(uint32_t level) {
    const double v = level / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double EncodeSrgb(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }

uint32_t GhostBusted(uint32_t own, uint32_t other, double c) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double l = DecodeSrgb((own >> shift) & 0xFF) * (1.0 - c) + c * (1.0 - DecodeSrgb((other >> shift) & 0xFF));
        out |= static_cast<uint32_t>(std::lround(255.0 * EncodeSrgb(std::clamp(l, 0.0, 1.0)))) << shift;
    }
    return out;
}

// Levels a read-back channel may differ from the reference by: one of the views' own rounding
// (the halving's mean), carried through the ghost-busting's.
constexpr int kGhostBustingTolerance = 2;

TEST_F(DisplayOutputWindow, GhostBustingEqualsTheReference) {
    constexpr int kTopX = 100, kTopY = 201;
    const std::string path = test::MakeClip(Clip(true));
    ASSERT_FALSE(path.empty());
    test::X11TestWindow window(conn_, kVw, kVh);
    ASSERT_TRUE(window.exposed());
    MoveTop(window.id(), kTopX, kTopY);
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, STREVO_RENDERER_OWN, window.id());
    ASSERT_NE(h, 0);
    const std::vector<uint32_t> frame = ConvertedFrame(h);
    ASSERT_FALSE(frame.empty());
    const Views views = Split(frame, true, false);
    const Views swapped = Split(frame, true, true);  // the other view at every place
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN);
    // Reads the window until it equals the reference at crosstalk percent / 100; the number of
    // pixels that differ, the first reported.
    const auto differs = [&](int output, double percent) {
        int wrong = kVw * kVh;
        std::string first;
        test::WaitFor([&] {
            const std::optional<test::X11Image> image = test::ReadWindow(conn_, window.id());
            if (!image || image->width != kVw || image->height != kVh) return false;
            wrong = 0;
            for (int y = 0; y < kVh; ++y)
                for (int x = 0; x < kVw; ++x) {
                    const int sx = kTopX + x, sy = kTopY + y;
                    const uint32_t e = GhostBusted(Expected(views, output, x, y, sx, sy),
                                                   Expected(swapped, output, x, y, sx, sy), percent / 100.0);
                    const uint32_t p = image->At(x, y) & 0xFFFFFF;
                    int worst = 0;
                    for (int shift = 0; shift < 24; shift += 8)
                        worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((e >> shift) & 0xFF)));
                    if (worst > kGhostBustingTolerance && wrong++ == 0) {
                        char text[96];
                        std::snprintf(text, sizeof text, "(%d, %d) is %06X, expected %06X", x, y, p, e);
                        first = text;
                    }
                }
            return wrong == 0;
        }, 3000);
        EXPECT_EQ(wrong, 0) << "output " << output << " at " << percent << "%: " << first;
        return wrong;
    };
    for (int output : {STREVO_DISPLAY_ROWS, STREVO_DISPLAY_SIDE_BY_SIDE_HALF}) {
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, static_cast<float>(output));
        // Each value shows at once on the paused picture.
        for (float percent : {0.0f, 5.0f, 20.0f}) {
            Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_CROSSTALK, percent);
            differs(output, percent);
        }
        // NaN is ignored; outside 0..30 is taken as the nearest end.
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_CROSSTALK, std::nanf(""));
        differs(output, 20.0);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_CROSSTALK, 1e9f);
        differs(output, 30.0);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_CROSSTALK, -4.0f);
        differs(output, 0.0);
    }
    // Kept across a mode and view change, and for the next frame.
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_CROSSTALK, 5.0f);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_TOP_BOTTOM);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_BLUE_YELLOW);
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 80, STREVO_MODE_MILLISECONDS), 1);
    differs(STREVO_DISPLAY_SIDE_BY_SIDE_HALF, 5.0);
}

// Given as the channel opens, before its first frame has come (no settings record yet), the
// crosstalk holds for the pictures that follow, through the mode and output set later.
TEST_F(DisplayOutputWindow, GhostBustingGivenAsTheChannelOpens) {
    const std::string path = test::MakeClip(Clip(true));
    ASSERT_FALSE(path.empty());
    test::X11TestWindow window(conn_, kVw, kVh);
    ASSERT_TRUE(window.exposed());
    MoveTop(window.id(), 60, 40);
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, STREVO_RENDERER_OWN, window.id());
    ASSERT_NE(h, 0);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_CROSSTALK, 20.0f);
    // The frame as converted (the frame callback of the flat mode), then the display output.
    const std::vector<uint32_t> frame = ConvertedFrame(h);
    ASSERT_FALSE(frame.empty());
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_SIDE_BY_SIDE_HALF);
    const Views views = Split(frame, true, false), swapped = Split(frame, true, true);
    const bool shown = test::WaitFor([&] {
        const std::optional<test::X11Image> image = test::ReadWindow(conn_, window.id());
        if (!image || image->width != kVw || image->height != kVh) return false;
        for (int y = 0; y < kVh; y += 5)
            for (int x = 0; x < kVw; x += 3) {
                const uint32_t e = GhostBusted(Expected(views, STREVO_DISPLAY_SIDE_BY_SIDE_HALF, x, y, 0, 0),
                                               Expected(swapped, STREVO_DISPLAY_SIDE_BY_SIDE_HALF, x, y, 0, 0), 0.2);
                const uint32_t p = image->At(x, y) & 0xFFFFFF;
                for (int shift = 0; shift < 24; shift += 8)
                    if (std::abs(int((p >> shift) & 0xFF) - int((e >> shift) & 0xFF)) > kGhostBustingTolerance)
                        return false;
            }
        return true;
    }, 3000);
    EXPECT_TRUE(shown);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, DisplayOutputWindow,
    ::testing::Values(
        DisplayCase{"RowsSbsEven", STREVO_DISPLAY_ROWS, true, false, false, 100, 200, 0, 0, 0, 1},
        DisplayCase{"RowsTbOddSwapped", STREVO_DISPLAY_ROWS, false, true, false, 100, 201, 4, 0, 0, 1},
        DisplayCase{"RowsSbsOddChild", STREVO_DISPLAY_ROWS, true, false, false, 100, 200, 2, 3, 0, 1},
        DisplayCase{"ColumnsSbsOdd", STREVO_DISPLAY_COLUMNS, true, false, false, 101, 200, 0, 0, 1, 0},
        DisplayCase{"ColumnsTbEvenSwapped", STREVO_DISPLAY_COLUMNS, false, true, false, 100, 200, 2, 2, 1, 0},
        DisplayCase{"CheckerboardSbsOdd", STREVO_DISPLAY_CHECKERBOARD, true, false, false, 100, 201, 0, 0, 0, 1},
        DisplayCase{"CheckerboardTbEvenGray", STREVO_DISPLAY_CHECKERBOARD, false, false, true, 100, 200, 1, 1, 1, 0},
        DisplayCase{"CheckerboardSbsSwapped", STREVO_DISPLAY_CHECKERBOARD, true, true, false, 103, 300, 0, 0, 1, 0},
        DisplayCase{"SideBySideHalfFromTb", STREVO_DISPLAY_SIDE_BY_SIDE_HALF, false, false, false, 100, 201, 0, 0, 0, 1},
        DisplayCase{"SideBySideHalfSbsSwapped", STREVO_DISPLAY_SIDE_BY_SIDE_HALF, true, true, false, 100, 200, 1, 0, 0, 1},
        DisplayCase{"TopBottomHalfFromSbs", STREVO_DISPLAY_TOP_BOTTOM_HALF, true, false, false, 101, 200, 0, 0, 1, 0},
        DisplayCase{"TopBottomHalfTbSwappedGray", STREVO_DISPLAY_TOP_BOTTOM_HALF, false, true, true, 100, 200, 0, 1, 0, 1},
        DisplayCase{"FramePackingSbs", STREVO_DISPLAY_FRAME_PACKING, true, false, false, 100, 201, 0, 0, 0, 1},
        DisplayCase{"FramePackingTbSwapped", STREVO_DISPLAY_FRAME_PACKING, false, true, false, 100, 200, 0, 0, 1, 0}),
    [](const ::testing::TestParamInfo<DisplayCase> &param) { return std::string(param.param.name); });

}  // namespace
}  // namespace strevo
