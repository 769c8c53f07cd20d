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

}  // namespace
}  // namespace strevo
