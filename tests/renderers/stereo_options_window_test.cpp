// Attributes 10-12 through kind 7 into a real X11 window: Dubois anaglyphs (with and without
// swapped views) read back from the window equal FFmpeg's stereo3d on the very frame the renderer
// converted, within 1 per channel; swapped single views; the letterbox of attribute 12.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "channel_helpers.h"
#include "ffmpeg_reference.h"
#include "media_fixtures.h"
#include "strevo.h"
#include "core_window_test.h"
#include "x11_readback.h"
#include "pixel_check.h"

namespace strevo {
namespace {

constexpr int kW = 192, kH = 64;  // a side-by-side frame of two 96 x 64 views

std::mutex g_lock;
std::vector<uint8_t> g_frame;  // the last converted frame the callback saw (32-bit, bytes B G R X)

void STREVO_CALL KeepFrame(uint8_t *frame, int32_t, uint32_t, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_frame.assign(frame, frame + 4 * kW * kH);
}

test::ClipSpec TexturedSideBySide() {
    test::ClipSpec s;
    s.name = "stereo-options-smpte";
    s.scene = "videotestsrc num-buffers=10 pattern=smpte ! video/x-raw,width=192,height=64,framerate=25/1";
    return s;
}

// FFmpeg's stereo3d on a 32-bit frame; returns RGB24 rows of the picture, empty on failure.
std::vector<uint8_t> Ffmpeg(const std::vector<uint8_t> &bgrx, const char *in, const char *out) {
    return test::FfmpegStereo3d(bgrx, "bgr0", kW, kH, in, out);
}

class StereoOptionsWindow : public test::CoreWindowTest<> {
protected:
};

struct DuboisCase {
    int view, swap;
    const char *in, *out;
};

TEST_F(StereoOptionsWindow, DuboisEqualsFfmpegReadBackFromTheWindow) {
    const std::string path = test::MakeClip(TexturedSideBySide());
    ASSERT_FALSE(path.empty());
    for (const DuboisCase &c : {DuboisCase{1, 0, "sbsl", "arcd"}, DuboisCase{2, 0, "sbsl", "agmd"},
                                DuboisCase{0, 0, "sbsl", "aybd"}, DuboisCase{1, 1, "sbsr", "arcd"},
                                DuboisCase{0, 1, "sbsr", "aybd"}}) {
        SCOPED_TRACE(std::string(c.in) + ":" + c.out);
        // A window of the picture's size: one window pixel per picture pixel.
        test::X11TestWindow window(conn_, kW / 2, kH);
        ASSERT_TRUE(window.exposed());
        test::ChannelScope scope;
        const int32_t h = scope.Open(path, STREVO_RENDERER_OWN, window.id());
        ASSERT_NE(h, 0);
        // The frame the renderer converts, taken through the frame callback...
        ASSERT_EQ(Strevo_ChannelSetDDrawCallback(h, &KeepFrame, 0), 1);
        ASSERT_EQ(Strevo_ChannelSetPosition(h, 80, STREVO_MODE_MILLISECONDS), 1);
        std::vector<uint8_t> frame;
        ASSERT_TRUE(test::WaitFor([&] {
            std::lock_guard<std::mutex> lock(g_lock);
            frame = g_frame;
            return !frame.empty();
        }, 3000));
        // ...and the same frame presented as a Dubois anaglyph.
        ASSERT_EQ(Strevo_ChannelSetDDrawCallback(h, nullptr, 0), 1);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(c.view));
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_ANAGLYPH_COLOURS, STREVO_COLOURS_DUBOIS);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_SWAP_VIEWS, static_cast<float>(c.swap));
        ASSERT_EQ(Strevo_ChannelSetPosition(h, 80, STREVO_MODE_MILLISECONDS), 1);
        const std::vector<uint8_t> expected = Ffmpeg(frame, c.in, c.out);
        ASSERT_EQ(expected.size(), 3u * (kW / 2) * kH) << "ffmpeg (Debian package ffmpeg) did not run";
        int worst = 256;
        test::WaitFor([&] {
            const std::optional<test::X11Image> image = test::ReadWindow(conn_, window.id());
            if (!image || image->width != kW / 2 || image->height != kH) return false;
            worst = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW / 2; ++x) {
                    const uint32_t p = image->At(x, y);
                    const uint8_t *e = &expected[3u * (y * (kW / 2) + x)];
                    worst = std::max({worst, std::abs(int((p >> 16) & 0xFF) - e[0]),
                                      std::abs(int((p >> 8) & 0xFF) - e[1]), std::abs(int(p & 0xFF) - e[2])});
                }
            return worst <= 1;
        }, 3000);
        EXPECT_LE(worst, 1);
    }
}

// The clips' first view is R200 G100 B50, the second R10 G20 B240.
constexpr test::Rgb kFirst{200, 100, 50}, kSecond{10, 20, 240}, kBlack{0, 0, 0};

struct WindowCheck {
    int x, y;
    test::Rgb colour;
};

// Shows a clip in a window of the given size with attributes (number, value) in order, and checks
// pixels of the window.
void ExpectWindow(xcb_connection_t *conn, const test::ClipSpec &clip, int ww, int wh,
                  std::initializer_list<std::pair<int, int>> attributes, std::initializer_list<WindowCheck> checks) {
    test::X11TestWindow window(conn, static_cast<uint16_t>(ww), static_cast<uint16_t>(wh));
    ASSERT_TRUE(window.exposed());
    test::ChannelScope scope;
    const int32_t h = scope.Open(test::MakeClip(clip), STREVO_RENDERER_OWN, window.id());
    ASSERT_NE(h, 0);
    for (auto [a, v] : attributes) Strevo_ChannelSetAttribute(h, a, static_cast<float>(v));
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 40, STREVO_MODE_MILLISECONDS), 1);
    std::optional<test::X11Image> image;
    const bool shown = test::WaitFor([&] {
        image = test::ReadWindow(conn, window.id());
        if (!image) return false;
        for (const WindowCheck &c : checks)
            if (!test::NearOwnPath(image->At(c.x, c.y), c.colour)) return false;
        return true;
    }, 3000);
    ASSERT_TRUE(image.has_value());
    for (const WindowCheck &c : checks) {
        const uint32_t p = image->At(c.x, c.y);
        EXPECT_TRUE(shown && test::NearOwnPath(p, c.colour)) << "(" << c.x << ", " << c.y << ") is R" << ((p >> 16) & 0xFF) << " G"
                                                << ((p >> 8) & 0xFF) << " B" << (p & 0xFF);
    }
}

TEST_F(StereoOptionsWindow, SwappedViews) {
    // Each single view shows the other view; side by side for a display, the halves change places.
    ExpectWindow(conn_, test::SideBySideClip(), 160, 90,
                 {{STREVO_ATTRIB_SWAP_VIEWS, 1}, {STREVO_ATTRIB_STEREO_MODE, 1}, {STREVO_ATTRIB_STEREO_VIEW, 3}},
                 {{80, 45, kSecond}});
    ExpectWindow(conn_, test::TopBottomClip(), 160, 90,
                 {{STREVO_ATTRIB_STEREO_MODE, 2}, {STREVO_ATTRIB_STEREO_VIEW, 4}, {STREVO_ATTRIB_SWAP_VIEWS, 1}},
                 {{80, 45, kFirst}});
    ExpectWindow(conn_, test::SideBySideClip(), 160, 90, {{STREVO_ATTRIB_SWAP_VIEWS, 1}, {STREVO_ATTRIB_STEREO_MODE, 0}},
                 {{30, 45, kSecond}, {130, 45, kFirst}});
    // Swapping back restores the order.
    ExpectWindow(conn_, test::SideBySideClip(), 160, 90,
                 {{STREVO_ATTRIB_SWAP_VIEWS, 1}, {STREVO_ATTRIB_STEREO_MODE, 1}, {STREVO_ATTRIB_SWAP_VIEWS, 0},
                  {STREVO_ATTRIB_STEREO_VIEW, 3}},
                 {{80, 45, kFirst}});
}

TEST_F(StereoOptionsWindow, KeepAspectLetterboxes) {
    // A 64x48 side-by-side frame holds half-width views: a view is shown at 4:3. In a 160x90
    // window that is 120x90 with black bars of 20 pixels left and right.
    ExpectWindow(conn_, test::SideBySideClip(), 160, 90,
                 {{STREVO_ATTRIB_KEEP_ASPECT, 1}, {STREVO_ATTRIB_STEREO_MODE, 1}, {STREVO_ATTRIB_STEREO_VIEW, 3}},
                 {{5, 45, kBlack}, {154, 45, kBlack}, {25, 45, kFirst}, {134, 45, kFirst}, {80, 2, kFirst}});
    // In a tall window the bars are above and below: 100 wide, 75 high, 62 pixels of bars each.
    ExpectWindow(conn_, test::SideBySideClip(), 100, 200,
                 {{STREVO_ATTRIB_STEREO_MODE, 1}, {STREVO_ATTRIB_STEREO_VIEW, 4}, {STREVO_ATTRIB_KEEP_ASPECT, 1}},
                 {{50, 30, kBlack}, {50, 170, kBlack}, {50, 100, kSecond}, {2, 100, kSecond}});
    // Off again: the picture covers the whole window.
    ExpectWindow(conn_, test::SideBySideClip(), 160, 90,
                 {{STREVO_ATTRIB_KEEP_ASPECT, 1}, {STREVO_ATTRIB_STEREO_MODE, 1}, {STREVO_ATTRIB_STEREO_VIEW, 3},
                  {STREVO_ATTRIB_KEEP_ASPECT, 0}},
                 {{2, 45, kFirst}, {157, 45, kFirst}});
}

}  // namespace
}  // namespace strevo
