// Measuring a stereo pair's disparity: pairs cut from one textured scene at known offsets are read
// back within a pixel, a band standing in front is found, and pictures that say nothing are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pipeline/disparity.h"
#include "stereo_pairs.h"

namespace strevo {
namespace {

using test::Cut;
using test::Pair;
using test::Plane;
using test::Scene;

TEST(Disparity, PairsCutAtKnownOffsetsAreReadWithinAPixel) {
    struct Case {
        const char *label;
        int32_t w, h, disparity, vertical, pixelStride;
    };
    const Case cases[] = {
        {"1080p side-by-side view, 12 in front", 960, 1080, -12, 0, 1},
        {"1080p top/bottom view, 6 rows off", 1920, 540, 3, 6, 1},
        {"small view behind, 3 rows up", 320, 180, 9, -3, 1},
        {"green of packed pixels", 480, 270, -7, 2, 4},
    };
    DisparityMeter meter;
    for (const Case &c : cases) {
        const int32_t m = 96, sw = c.w + 2 * m, sh = c.h + 2 * m;
        const std::vector<uint8_t> scene = Scene(sw, sh, 7);
        const Pair p = Cut(scene, sw, c.w, c.h, m, [&](int32_t) { return c.disparity; }, c.vertical, c.pixelStride);
        DisparityRange r;
        ASSERT_TRUE(meter.Measure(Plane(p.left, c.w, c.h, c.pixelStride), Plane(p.right, c.w, c.h, c.pixelStride), &r))
            << c.label;
        EXPECT_NEAR(r.nearest, c.disparity, 1.0) << c.label;
        EXPECT_NEAR(r.farthest, c.disparity, 1.0) << c.label;
        EXPECT_NEAR(r.vertical, c.vertical, 1.0) << c.label;
        EXPECT_GE(r.blocks, 100) << c.label;
    }
}

// A band across the middle stands 20 pixels in front of a scene at screen depth: nearest is the
// band, farthest the scene; measured under the band alone, both are the band.
TEST(Disparity, ABandInFrontIsTheNearestAndItsAreaSaysSo) {
    const int32_t w = 960, h = 540, m = 96, sw = w + 2 * m;
    const std::vector<uint8_t> scene = Scene(sw, h + 2 * m, 11);
    auto band = [&](int32_t y) { return y >= h * 2 / 5 && y < h * 3 / 5 ? -20 : 0; };
    const Pair p = Cut(scene, sw, w, h, m, band, 0);
    DisparityMeter meter;
    DisparityRange r;
    ASSERT_TRUE(meter.Measure(Plane(p.left, w, h), Plane(p.right, w, h), &r));
    EXPECT_NEAR(r.nearest, -20, 1.0);
    EXPECT_NEAR(r.farthest, 0, 1.0);
    ASSERT_TRUE(meter.MeasureArea(Plane(p.left, w, h), Plane(p.right, w, h), 0, h * 2 / 5 + 16, w, h * 3 / 5 - 16, &r));
    EXPECT_NEAR(r.nearest, -20, 1.0);
    EXPECT_NEAR(r.farthest, -20, 1.0);
    ASSERT_TRUE(meter.MeasureArea(Plane(p.left, w, h), Plane(p.right, w, h), 0, h * 3 / 4, w, h, &r));
    EXPECT_NEAR(r.nearest, 0, 1.0);
}

TEST(Disparity, PicturesThatSayNothingAreRefused) {
    const int32_t w = 320, h = 180;
    const std::vector<uint8_t> grey(static_cast<size_t>(w) * h, 128);
    const std::vector<uint8_t> scene = Scene(w, h, 3);
    DisparityMeter meter;
    DisparityRange r;
    r.blocks = -1;
    EXPECT_FALSE(meter.Measure(Plane(grey, w, h), Plane(grey, w, h), &r)) << "no detail";
    EXPECT_FALSE(meter.Measure(Plane(scene, w, h), Plane(scene, w - 8, h), &r)) << "views of two sizes";
    EXPECT_FALSE(meter.Measure(Plane(scene, 40, 40), Plane(scene, 40, 40), &r)) << "too small";
    ViewPlane none = Plane(scene, w, h);
    none.base = nullptr;
    EXPECT_FALSE(meter.Measure(none, Plane(scene, w, h), &r)) << "no plane";
    ViewPlane shortRows = Plane(scene, w, h);
    shortRows.rowStride = w - 1;
    EXPECT_FALSE(meter.Measure(shortRows, Plane(scene, w, h), &r)) << "rows shorter than the width";
    EXPECT_FALSE(meter.Measure(Plane(scene, w, h), Plane(scene, w, h), nullptr));
    EXPECT_EQ(r.blocks, -1) << "a refused measure leaves the answer alone";
    // The same scene in both views: everything at screen depth.
    ASSERT_TRUE(meter.Measure(Plane(scene, w, h), Plane(scene, w, h), &r));
    EXPECT_NEAR(r.nearest, 0, 0.5);
    EXPECT_NEAR(r.farthest, 0, 0.5);
    EXPECT_NEAR(r.vertical, 0, 0.5);
}

TEST(SubtitleDisparity, JustInFrontOfTheNearestOrAtTheScreen) {
    struct Case {
        float nearest;
        int32_t text;
    };
    const Case cases[] = {{-20.0f, -21}, {-20.4f, -21}, {-20.6f, -22}, {-0.6f, -2}, {-0.5f, 0}, {0.0f, 0},
                          {7.0f, 0},     {NAN, 0},      {-1e9f, -65537}};
    for (const Case &c : cases) EXPECT_EQ(SubtitleDisparity(c.nearest), c.text) << c.nearest;
}

// A cue's depth is measured under its text once and kept while the cue stays, whatever the
// pictures under it do; the next cue is measured again; parallax moves the text with the views.
TEST(SubtitleDisparity, ACueKeepsTheDepthItFirstShowedAt) {
    const int32_t w = 640, h = 360, m = 64, sw = w + 2 * m;
    const std::vector<uint8_t> scene = Scene(sw, h + 2 * m, 13);
    // A band 20 pixels in front across the lower half, where the text goes; the rest at the screen.
    const Pair band = Cut(scene, sw, w, h, m, [&](int32_t y) { return y >= h / 2 ? -20 : 0; }, 0);
    const Pair flat = Cut(scene, sw, w, h, m, [](int32_t) { return 0; }, 0);
    const std::vector<uint8_t> plain(static_cast<size_t>(w) * h, 90);
    const PixelRect text{w / 5, h * 3 / 4, w * 4 / 5, h * 9 / 10};
    SubtitleDepth depth;
    EXPECT_EQ(depth.Disparity(Plane(band.left, w, h), Plane(band.right, w, h), text, 1, 0), -21);
    // The same cue over a picture at screen depth: the text stays where it was.
    EXPECT_EQ(depth.Disparity(Plane(flat.left, w, h), Plane(flat.right, w, h), text, 1, 0), -21);
    EXPECT_EQ(depth.Measures(), 1u);
    // Views moved 8 apart: the text goes back with them, on the depth measured.
    EXPECT_EQ(depth.Disparity(Plane(flat.left, w, h), Plane(flat.right, w, h), text, 1, 8), -13);
    // A new cue over the screen-depth picture.
    EXPECT_EQ(depth.Disparity(Plane(flat.left, w, h), Plane(flat.right, w, h), text, 2, 0), 0);
    // Text over the upper half of the banded picture, which lies at the screen.
    const PixelRect high{w / 5, h / 10, w * 4 / 5, h / 4};
    EXPECT_EQ(depth.Disparity(Plane(band.left, w, h), Plane(band.right, w, h), high, 3, 0), 0);
    // Nothing to measure under the text (plain, or no text): screen depth, parallax or not.
    EXPECT_EQ(depth.Disparity(Plane(plain, w, h), Plane(plain, w, h), text, 4, -6), 0);
    EXPECT_EQ(depth.Disparity(Plane(band.left, w, h), Plane(band.right, w, h), PixelRect{}, 5, 0), 0);
    EXPECT_EQ(depth.Measures(), 5u);
    // Forgotten (other views shown): the same key is measured again.
    depth.Forget();
    EXPECT_EQ(depth.Disparity(Plane(band.left, w, h), Plane(band.right, w, h), text, 5, 0), -21);
    EXPECT_EQ(depth.Measures(), 6u);
}

}  // namespace
}  // namespace strevo
