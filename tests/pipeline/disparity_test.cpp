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

// Views of 640 x 360 made of layers, each a picture (luma, kMargin wider each way) standing at a
// disparity over part of the left view; later layers stand in front of earlier ones.
struct Layer {
    const std::vector<uint8_t> *picture;
    int32_t disparity;
    PixelRect where;
};
constexpr int32_t kW = 640, kH = 360, kMargin = 64, kSW = kW + 2 * kMargin, kSH = kH + 2 * kMargin;

Pair Layered(std::initializer_list<Layer> layers) {
    Pair p{kW, kH, std::vector<uint8_t>(static_cast<size_t>(kW) * kH), std::vector<uint8_t>(static_cast<size_t>(kW) * kH)};
    auto inside = [](const PixelRect &r, int32_t x, int32_t y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const size_t at = static_cast<size_t>(y) * kW + x;
            for (const Layer &l : layers) {
                const size_t from = static_cast<size_t>(y + kMargin) * kSW + kMargin;
                if (inside(l.where, x, y)) p.left[at] = (*l.picture)[from + x];
                // The right view shows at x what the left shows at x - disparity.
                if (inside(l.where, x - l.disparity, y)) p.right[at] = (*l.picture)[from + x - l.disparity];
            }
        }
    return p;
}

// Subtitle depth over ordinary pictures: the text (two lines near the bottom) gets the nearest
// depth around it, found also where the picture is dim and soft; where nothing around the text
// can be measured, the nearest in the lower half; screen depth where nothing at all can.
TEST(SubtitleDisparity, MeasuredAroundTheTextThenInTheLowerHalf) {
    const std::vector<uint8_t> grain = Scene(kSW, kSH, 5);
    // A dim fractal whose detailed edge runs along row 268, smooth gradients below it, where the
    // text goes.
    const std::vector<uint8_t> fractal = test::Luma(test::SoftFractal(kSW, kSH, 0.4f, kMargin + 268, 0.06 * kSW / 704));
    const std::vector<uint8_t> grey(static_cast<size_t>(kSW) * kSH, 60);
    const PixelRect text{128, 290, 512, 340};
    const PixelRect all{0, 0, kW, kH}, lowerThird{0, 240, kW, kH};
    // The fractal band 16 in front under the text, and beside it (outside the text's columns) a
    // patch 30 in front: measured around the text, the band; in the lower half, the patch.
    const Pair fractalBand = Layered({{&grain, 0, all}, {&fractal, -16, lowerThird}, {&grain, -30, {0, 300, 96, kH}}});
    // Plain under and around the text, grain 12 in front at the sides of the lower half.
    const Pair plainUnder = Layered({{&grain, 0, all}, {&grain, -12, {0, 180, kW, kH}}, {&grey, -12, {96, 180, 544, kH}}});
    // The fractal band, with three blocks of its detailed edge (16 x 16 pixels where the meter
    // looks) matching only far nearer places (28, 34 and 40 in front), as occlusions and repeats
    // make wrong matches: the band's depth holds.
    Pair wrongMatches = Layered({{&grain, 0, all}, {&fractal, -16, lowerThird}});
    const int32_t wrong[3][2] = {{192, -40}, {320, -34}, {448, -28}};
    for (const auto &[bx, d] : wrong)
        for (int32_t y = 256; y < 272; ++y)
            for (int32_t x = bx; x < bx + 16; ++x) {
                const size_t row = static_cast<size_t>(y) * kW;
                // Its true place shows something else; the nearer place, the block.
                wrongMatches.right[row + x - 16] = grain[static_cast<size_t>(y) * kSW + x + 100];
                wrongMatches.right[row + x + d] = wrongMatches.left[row + x];
            }
    const Pair flat = Layered({{&grey, 0, all}});
    // Plain around the text but for ten blocks of grain, each matching only one place, every one
    // at another depth (2, 6, ... 38 in front): they agree on nothing, so the lower half counts.
    Pair scattered = plainUnder;
    for (int32_t k = 0; k < 10; ++k) {
        const int32_t bx = 128 + 32 * k, d = -2 - 4 * k;
        for (int32_t y = 288; y < 304; ++y)
            for (int32_t x = bx; x < bx + 16; ++x) {
                const size_t row = static_cast<size_t>(y) * kW;
                scattered.left[row + x] = grain[static_cast<size_t>(y) * kSW + x];
                scattered.right[row + x + d] = scattered.left[row + x];
            }
    }
    // The lower half a dim, soft picture (the scene at a sixth of its contrast, a mean step of about
    // a level), nothing in it of the detail a sharp picture's blocks have.
    std::vector<uint8_t> dim(grain.size());
    std::transform(grain.begin(), grain.end(), dim.begin(), [](uint8_t v) { return static_cast<uint8_t>(40 + v / 6); });
    const Pair dimOnly = Layered({{&grain, 0, all}, {&dim, -16, {0, 180, kW, kH}}});

    struct Case {
        const char *label;
        const Pair &pair;
        int32_t text;
    };
    const Case cases[] = {
        {"a dim, soft fractal band 16 in front, around the text", fractalBand, -17},
        {"plain around the text: the lower half's nearest", plainUnder, -13},
        {"three wrong matches", wrongMatches, -17},
        {"matches around the text that agree on nothing", scattered, -13},
        {"a dim, soft lower half 16 in front", dimOnly, -17},
        {"a flat picture: screen depth", flat, 0},
    };
    for (const Case &c : cases) {
        SubtitleDepth depth;
        EXPECT_EQ(depth.Disparity(Plane(c.pair.left, kW, kH), Plane(c.pair.right, kW, kH), text, 1, 0), c.text)
            << c.label;
        EXPECT_EQ(depth.Measures(), 1u) << c.label;
    }
}

// Where a cue's depth is measured: a band the text's width and three times its height, centred on
// it and moved inside the view; short text gets a quarter of the view's width.
TEST(SubtitleDisparity, TheBandAroundTheTextStaysInTheView) {
    struct Case {
        const char *label;
        PixelRect text, band;
    };
    const Case cases[] = {
        {"two lines near the bottom", {128, 290, 512, 340}, {128, 210, 512, 360}},
        {"in the middle", {100, 160, 540, 200}, {100, 120, 540, 240}},
        {"at the top", {100, 0, 540, 40}, {100, 0, 540, 120}},
        {"a short word", {300, 300, 340, 330}, {240, 270, 400, 360}},
        {"taller than a third of the view", {0, 100, 640, 300}, {0, 0, 640, 360}},
        {"outside the view", {-900, 500, -800, 560}, {0, 180, 160, 360}},
        {"no text", {}, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(SubtitleDepth::BandAround(c.text, kW, kH), c.band) << c.label;
}

}  // namespace
}  // namespace strevo
