// Ghost-busting of the display outputs: each shown pixel against a reference worked out here in
// double precision from the two views as the output scales them (read from the same output
// without ghost-busting), for every output, at picture sizes that keep, enlarge and shrink the
// views, odd ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/kernels.h"
#include "pipeline/stereo_compositor.h"
#include "test_util.h"

namespace strevo {
namespace {

double Decode(int level) {
    const double v = level / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double Encode(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }

// The level shown for a channel at level own, whose other view shows other, under crosstalk c:
// own (1 - c) + c (1 - other) in linear light.
int Expected(int own, int other, double c) {
    const double l = Decode(own) * (1.0 - c) + c * (1.0 - Decode(other));
    return static_cast<int>(std::lround(255.0 * Encode(std::clamp(l, 0.0, 1.0))));
}

// How far a shown pixel may be from the reference, in levels per channel.
constexpr int kLevelTolerance = 1;

uint32_t PixelAt(const uint8_t *picture, int32_t w, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, picture + 4 * (static_cast<size_t>(y) * w + x), 4);
    return v;
}

// The largest difference of a colour channel between shown and the reference of own against
// other; the fourth byte must be own's.
int Deviation(uint32_t shown, uint32_t own, uint32_t other, double c) {
    if ((shown >> 24) != (own >> 24)) return 256;
    int worst = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const int s = static_cast<int>((shown >> (8 * ch)) & 0xFF);
        const int e = Expected(static_cast<int>((own >> (8 * ch)) & 0xFF), static_cast<int>((other >> (8 * ch)) & 0xFF), c);
        worst = std::max(worst, std::abs(s - e));
    }
    return worst;
}

// A side-by-side frame whose views differ everywhere: a random left view, and a right view of
// bright bars on a dark random ground.
std::vector<uint8_t> TwoViewFrame(int32_t W, int32_t H) {
    std::vector<uint8_t> frame = test::RandomBytes(4u * W * H, 41);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = W / 2; x < W; ++x) {
            uint8_t *p = frame.data() + 4 * (static_cast<size_t>(y) * W + x);
            if ((x / 3) % 2 == 0) p[0] = 250, p[1] = 240, p[2] = 255;
            else p[0] /= 4, p[1] /= 4, p[2] /= 4;
            p[3] = 0xFF;
        }
    return frame;
}

struct OutputCase {
    int32_t output;
    int32_t flipX, flipY;  // an interleaved output's screen offset that shows the other view at every pixel
};

TEST(GhostBusting, EveryOutputMatchesTheReference) {
    constexpr int32_t W = 96, H = 30;  // two 48 x 30 views side by side
    const std::vector<uint8_t> frame = TwoViewFrame(W, H);
    const OutputCase outputs[] = {
        {STREVO_DISPLAY_ROWS, 0, 1},         {STREVO_DISPLAY_COLUMNS, 1, 0},
        {STREVO_DISPLAY_CHECKERBOARD, 1, 0}, {STREVO_DISPLAY_SIDE_BY_SIDE_HALF, 0, 0},
        {STREVO_DISPLAY_TOP_BOTTOM_HALF, 0, 0}, {STREVO_DISPLAY_FRAME_PACKING, 0, 0},
    };
    // The views' own size, larger and odd, smaller and odd (half-size outputs then average areas).
    const std::pair<int32_t, int32_t> sizes[] = {{48, 30}, {96, 60}, {73, 45}, {31, 17}};
    for (const OutputCase &oc : outputs) {
        for (auto [w, h] : sizes) {
            for (double percent : {0.0, 5.0, 20.0}) {
                SCOPED_TRACE("output " + std::to_string(oc.output) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " at " + std::to_string(percent) + "%");
                CStereoCompositor compositor;
                OwnRendererSettings s;
                s.mode = STREVO_MODE_LEFT_RIGHT;
                s.view = STREVO_VIEW_RED_CYAN;
                s.displayOutput = oc.output;
                s.width = w;
                s.height = h;
                const auto compose = [&](float crosstalk, int32_t sx, int32_t sy) {
                    s.crosstalk = crosstalk;
                    s.screenX = sx;
                    s.screenY = sy;
                    const uint8_t *p = compositor.ComposeDisplay(s, frame.data(), W, H);
                    EXPECT_NE(p, nullptr);
                    return p == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(p, p + 4u * w * h);
                };
                const std::vector<uint8_t> plain = compose(0.0f, 0, 0);
                const std::vector<uint8_t> flipped = compose(0.0f, oc.flipX, oc.flipY);
                const std::vector<uint8_t> busted = compose(static_cast<float>(percent), 0, 0);
                ASSERT_FALSE(busted.empty());
                const double c = percent / 100.0;
                int worst = 0, changed = 0;
                const auto check = [&](int32_t x, int32_t y, uint32_t own, uint32_t other) {
                    const uint32_t shown = PixelAt(busted.data(), w, x, y);
                    worst = std::max(worst, Deviation(shown, own, other, c));
                    changed += shown != own;
                };
                if (oc.flipX != 0 || oc.flipY != 0) {
                    // Interleaved: each pixel shows one view; the same pixel of the flipped
                    // picture shows the other at the same place.
                    for (int32_t y = 0; y < h; ++y)
                        for (int32_t x = 0; x < w; ++x)
                            check(x, y, PixelAt(plain.data(), w, x, y), PixelAt(flipped.data(), w, x, y));
                } else {
                    PixelRect places[2];
                    DisplayViewRects(*DisplayOutputOf(oc.output), w, h, places);
                    for (int v = 0; v < 2; ++v) {
                        const PixelRect &own = places[v], &other = places[1 - v];
                        for (int32_t y = 0; y < own.Height(); ++y)
                            for (int32_t x = 0; x < own.Width(); ++x) {
                                // The other view's pixel at the same view coordinates (its last
                                // row or column where it is a pixel smaller).
                                const int32_t ox = std::min(x, other.Width() - 1), oy = std::min(y, other.Height() - 1);
                                check(own.left + x, own.top + y, PixelAt(plain.data(), w, own.left + x, own.top + y),
                                      PixelAt(plain.data(), w, other.left + ox, other.top + oy));
                            }
                    }
                    // What lies outside the views (the frame-packing band) stays as it was.
                    for (int32_t y = 0; y < h; ++y) {
                        if (!(y >= places[0].top && y < places[0].bottom) && !(y >= places[1].top && y < places[1].bottom)) {
                            EXPECT_EQ(0, std::memcmp(plain.data() + 4u * y * w, busted.data() + 4u * y * w, 4u * w)) << "row " << y;
                        }
                    }
                }
                EXPECT_LE(worst, kLevelTolerance);
                if (percent == 0.0) {
                    EXPECT_EQ(plain, busted) << "off must leave the picture byte for byte";
                } else {
                    EXPECT_GT(changed, w * h / 2) << "ghost-busting left the picture as it was";
                }
            }
        }
    }
}

// Off is off: 0, negative and NaN give the plain picture, byte for byte; more than the most is
// the most.
TEST(GhostBusting, OutOfRangeValues) {
    constexpr int32_t W = 64, H = 16;
    const std::vector<uint8_t> frame = TwoViewFrame(W, H);
    for (int32_t output : {STREVO_DISPLAY_ROWS, STREVO_DISPLAY_SIDE_BY_SIDE_HALF}) {
        CStereoCompositor compositor;
        OwnRendererSettings s;
        s.mode = STREVO_MODE_LEFT_RIGHT;
        s.displayOutput = output;
        s.width = 40;
        s.height = 20;
        const auto compose = [&](float crosstalk) {
            s.crosstalk = crosstalk;
            const uint8_t *p = compositor.ComposeDisplay(s, frame.data(), W, H);
            EXPECT_NE(p, nullptr);
            return p == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(p, p + 4u * 40 * 20);
        };
        const std::vector<uint8_t> plain = compose(0.0f);
        EXPECT_EQ(plain, compose(-5.0f));
        EXPECT_EQ(plain, compose(std::nanf("")));
        EXPECT_EQ(plain, compose(-INFINITY));
        const std::vector<uint8_t> most = compose(kMaxCrosstalkPercent);
        EXPECT_NE(plain, most);
        EXPECT_EQ(most, compose(1e9f));
        EXPECT_EQ(most, compose(INFINITY));
        // A table is made once and refilled for a new value, never regrown.
        const size_t allocations = compositor.Allocations();
        compose(3.0f);
        compose(11.0f);
        EXPECT_EQ(allocations, compositor.Allocations());
    }
}

// What the eye sees through a display that leaks c of the other view, (1 - c) own + c other in
// linear light, no longer depends on the other view: the ghost is gone, at every level.
TEST(GhostBusting, LeakOfTheOtherViewCancels) {
    auto table = std::make_unique<CrosstalkTable>();
    for (double c : {0.01, 0.05, 0.2, 0.3}) {
        FillCrosstalkTable(table.get(), c);
        for (int own = 0; own < 256; ++own) {
            const double wanted = Decode(own) * (1.0 - 2.0 * c) + c;
            for (int other = 0; other < 256; other += 5) {
                const double seen = (1.0 - c) * Decode(table->level[(own << 8) | other]) +
                                    c * Decode(table->level[(other << 8) | own]);
                // One level of rounding in each view, at the steepest part of the curve.
                ASSERT_NEAR(seen, wanted, 0.006) << "c " << c << " own " << own << " other " << other;
            }
        }
    }
}

}  // namespace
}  // namespace strevo
