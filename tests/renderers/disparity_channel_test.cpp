// Strevo_ChannelGetStereoDisparity on channels that play clips made at test time: one scene cut
// twice at known offsets and stored side by side or top/bottom, shown by the own renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "channel_helpers.h"
#include "core_window_test.h"
#include "media_fixtures.h"
#include "strevo.h"
#include "x11_readback.h"

namespace strevo {
namespace {

// A scene of fine grain (a new one each frame), cut twice: the right view shows what the left
// shows `disparity` pixels to the right and `vertical` rows lower. Views are 320 x 240.
test::ClipSpec CutScene(const char *name, bool sideBySide, int disparity, int vertical) {
    constexpr int w = 320, h = 240, margin = 32;
    // Left view at (margin, margin) of the scene; right view at (margin - disparity, margin - vertical).
    auto crop = [&](int x, int y) {
        return "videocrop left=" + std::to_string(x) + " right=" + std::to_string(2 * margin - x) +
               " top=" + std::to_string(y) + " bottom=" + std::to_string(2 * margin - y);
    };
    test::ClipSpec s;
    s.name = name;
    s.frames = 50;
    s.width = sideBySide ? 2 * w : w;
    s.height = sideBySide ? h : 2 * h;
    // The branches first: what MakeClip adds to store the video follows the compositor's output.
    s.scene = "videotestsrc num-buffers=50 pattern=snow ! video/x-raw,format=I420,width=" + std::to_string(w + 2 * margin) +
              ",height=" + std::to_string(h + 2 * margin) + ",framerate=25/1 ! tee name=scene ";
    s.scene += "scene. ! queue ! " + crop(margin, margin) + " ! cut.sink_0 ";
    s.scene += "scene. ! queue ! " + crop(margin - disparity, margin - vertical) + " ! cut.sink_1 ";
    s.scene += std::string("compositor name=cut background=black sink_1::") + (sideBySide ? "xpos=" : "ypos=") +
               std::to_string(sideBySide ? w : h) + " ! video/x-raw,width=" + std::to_string(s.width) +
               ",height=" + std::to_string(s.height) + ",framerate=25/1";
    return s;
}

using DisparityChannel = test::CoreWindowTest<>;

TEST_F(DisparityChannel, MeasuresTheShownPairWithinAPixel) {
    struct Case {
        const char *label;
        bool sideBySide;
        int disparity, vertical, mode;
    };
    const Case cases[] = {
        {"side by side, 12 in front", true, -12, 0, STREVO_MODE_LEFT_RIGHT},
        {"top/bottom, behind, 6 rows off", false, 5, 6, STREVO_MODE_TOP_BOTTOM},
    };
    for (const Case &c : cases) {
        test::X11TestWindow window(conn_, 160, 120);
        ASSERT_TRUE(window.exposed());
        const std::string path =
            test::MakeClip(CutScene(c.sideBySide ? "disparity_sbs" : "disparity_tb", c.sideBySide, c.disparity, c.vertical));
        ASSERT_FALSE(path.empty()) << c.label;
        test::ChannelScope scope;
        const int32_t h = scope.Open(path, STREVO_RENDERER_OWN, window.id());
        ASSERT_NE(h, 0) << c.label;
        float nearest = 99, farthest = 99, vertical = 99;
        EXPECT_EQ(Strevo_ChannelGetStereoDisparity(h, &nearest, &farthest, &vertical), 0) << "nothing shown yet";
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, static_cast<float>(c.mode));
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN);
        ASSERT_EQ(Strevo_ChannelPlay(h), 1);
        ASSERT_TRUE(test::WaitFor([&] { return Strevo_ChannelGetStereoDisparity(h, &nearest, &farthest, &vertical) == 1; },
                                  5000))
            << c.label;
        EXPECT_NEAR(nearest, c.disparity, 1.0) << c.label;
        EXPECT_NEAR(farthest, c.disparity, 1.0) << c.label;
        EXPECT_NEAR(vertical, c.vertical, 1.0) << c.label;
        EXPECT_EQ(Strevo_ChannelGetStereoDisparity(h, nullptr, nullptr, nullptr), 1) << "null pointers are skipped";
        // Shown flat, the channel has no pair to measure.
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_FLAT);
        EXPECT_EQ(Strevo_ChannelGetStereoDisparity(h, &nearest, nullptr, nullptr), 0) << c.label;
    }
}

// How far a red/cyan anaglyph of a gray pair is from views that meet: the mean difference of red
// (the left view) and green (the right) over the picture's middle, away from uncovered edges.
double Mismatch(const test::X11Image &image) {
    double sum = 0;
    int count = 0;
    for (int32_t y = 40; y < image.height - 40; ++y)
        for (int32_t x = 40; x < image.width - 40; ++x) {
            const uint32_t p = image.At(x, y);
            sum += std::abs(static_cast<int>((p >> 16) & 0xFF) - static_cast<int>((p >> 8) & 0xFF));
            ++count;
        }
    return count ? sum / count : 255.0;
}

// The views moved by hand (parallax, vertical shift) or by themselves meet again: the red/cyan
// anaglyph of a pair cut 12 pixels apart, or 6 rows apart, shows the views on top of each other.
TEST_F(DisparityChannel, ShiftedViewsMeet) {
    struct Case {
        const char *label;
        bool sideBySide;
        int disparity, vertical;
        int parallax, verticalShift, autoAlign;
        bool meet;
    };
    const Case cases[] = {
        {"12 in front, left alone", true, -12, 0, 0, 0, 0, false},
        {"12 in front, views moved 12 apart", true, -12, 0, 12, 0, 0, true},
        {"12 in front, 11 apart", true, -12, 0, 11, 0, 0, false},
        {"6 rows off, shifted back", false, 0, 6, 0, -6, 0, true},
        {"6 rows off, aligned by itself", false, 0, 6, 0, 0, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        test::X11TestWindow window(conn_, 320, 240);
        ASSERT_TRUE(window.exposed());
        const std::string path =
            test::MakeClip(CutScene(c.sideBySide ? "disparity_sbs" : "disparity_tb_level", c.sideBySide, c.disparity, c.vertical));
        ASSERT_FALSE(path.empty());
        test::ChannelScope scope;
        const int32_t h = scope.Open(path, STREVO_RENDERER_OWN, window.id());
        ASSERT_NE(h, 0);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE,
                                   c.sideBySide ? STREVO_MODE_LEFT_RIGHT : STREVO_MODE_TOP_BOTTOM);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PARALLAX, static_cast<float>(c.parallax));
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_VERTICAL_SHIFT, static_cast<float>(c.verticalShift));
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_AUTO_ALIGN, static_cast<float>(c.autoAlign));
        if (c.autoAlign) {
            ASSERT_EQ(Strevo_ChannelPlay(h), 1);
            ASSERT_TRUE(test::WaitFor([&] { return Strevo_ChannelGetStereoDisparity(h, nullptr, nullptr, nullptr) == 1; }, 5000));
        } else {
            ASSERT_EQ(Strevo_ChannelSetPosition(h, 200, STREVO_MODE_MILLISECONDS), 1);
        }
        // Alignment moves once a second: repaints keep showing the last frame after the clip ends.
        double mismatch = 255;
        const bool settled = test::WaitFor(
            [&] {
                if (c.autoAlign) Strevo_ChannelRepaint(h, 0, nullptr);
                const auto image = test::ReadWindow(conn_, window.id());
                if (!image) return false;
                mismatch = Mismatch(*image);
                return c.meet ? mismatch < 4 : mismatch > 30;
            },
            c.autoAlign ? 8000 : 3000);
        EXPECT_TRUE(settled) << "mean red/green difference " << mismatch;
    }
}

TEST_F(DisparityChannel, OtherKindsAndBadHandlesSayNothing) {
    test::X11TestWindow window(conn_, 160, 120);
    ASSERT_TRUE(window.exposed());
    const std::string path = test::MakeClip(CutScene("disparity_sbs", true, -12, 0));
    ASSERT_FALSE(path.empty());
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, STREVO_RENDERER_NULL, window.id());
    ASSERT_NE(h, 0);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    float nearest = 99;
    EXPECT_EQ(Strevo_ChannelGetStereoDisparity(h, &nearest, nullptr, nullptr), 0);
    EXPECT_EQ(nearest, 99) << "nothing filled";
    EXPECT_EQ(Strevo_ChannelGetStereoDisparity(0, &nearest, nullptr, nullptr), 0);
    EXPECT_EQ(Strevo_ChannelGetStereoDisparity(h + 1000, nullptr, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace strevo
