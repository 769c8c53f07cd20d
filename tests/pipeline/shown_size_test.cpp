// CStereoCompositor at the size shown: every mode and view, with grayscale, Dubois colours and
// swapped views, from 4:2:0, packed YUV and 32-bit frames, composed at a size smaller than the
// picture, against the picture composed at full size and then scaled by FFmpeg's area scaler
// (libswscale), which must agree within a few levels; and the sizes, memory and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pipeline/stereo_compositor.h"
#include "swscale_reference.h"

namespace strevo {
namespace {

// A frame of two different views (side by side or one above the other, depending on how the mode
// reads it: each view is a zone plate about its own centre, fine detail that aliases if scaled
// badly, with colour gradients that differ per view) as I420 planes.
struct Yuv420 {
    int W = 0, H = 0;
    std::vector<uint8_t> y, u, v;
};

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v)))); }

Yuv420 MakeFrame(int W, int H) {
    Yuv420 f;
    f.W = W, f.H = H;
    const int cw = (W + 1) / 2, ch = (H + 1) / 2;
    f.y.resize(static_cast<size_t>(W) * H);
    f.u.resize(static_cast<size_t>(cw) * ch);
    f.v.resize(f.u.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The view this pixel lies in, as side-by-side and as top/bottom frames read it.
            const bool right = x >= W / 2, lower = y >= H / 2;
            const double cx = right ? 0.75 * W : 0.25 * W, cy = lower ? 0.75 * H : 0.25 * H;
            const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            const double k = (right != lower) ? 0.0030 : 0.0024;
            f.y[static_cast<size_t>(y) * W + x] = Clamp(128 + 90 * std::cos(k * r2));
        }
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const bool right = 2 * x >= W / 2, lower = 2 * y >= H / 2;
            f.u[static_cast<size_t>(y) * cw + x] = Clamp((right ? 60 : 190) + 40 * std::sin(x * 0.05));
            f.v[static_cast<size_t>(y) * cw + x] = Clamp((lower ? 80 : 170) + 40 * std::cos(y * 0.07));
        }
    return f;
}

// The frame in the layout of a subtype, with rows padded to a stride longer than a row.
struct Source {
    Subtype subtype;
    std::vector<uint8_t> data[3];
    SourceFrame frame;
};

Source MakeSource(const Yuv420 &f, Subtype st) {
    Source s;
    s.subtype = st;
    const int W = f.W, H = f.H, cw = (W + 1) / 2, ch = (H + 1) / 2;
    const auto plane = [&](int i, const std::vector<uint8_t> &p, int w, int h, int pad) {
        const int stride = w + pad;
        s.data[i].assign(static_cast<size_t>(stride) * h, 0);
        for (int y = 0; y < h; ++y) std::copy_n(&p[static_cast<size_t>(y) * w], w, &s.data[i][static_cast<size_t>(y) * stride]);
        s.frame.plane[i] = s.data[i].data();
        s.frame.stride[i] = stride;
    };
    switch (st) {
        case Subtype::I420: plane(0, f.y, W, H, 8); plane(1, f.u, cw, ch, 4); plane(2, f.v, cw, ch, 4); break;
        case Subtype::YV12: plane(0, f.y, W, H, 8); plane(1, f.v, cw, ch, 4); plane(2, f.u, cw, ch, 4); break;
        case Subtype::NV12: {
            std::vector<uint8_t> uv(static_cast<size_t>(2 * cw) * ch);
            for (size_t i = 0; i < f.u.size(); ++i) uv[2 * i] = f.u[i], uv[2 * i + 1] = f.v[i];
            plane(0, f.y, W, H, 8);
            plane(1, uv, 2 * cw, ch, 4);
            break;
        }
        default: {  // YUY2: each chroma row serves two rows
            std::vector<uint8_t> packed(static_cast<size_t>(4 * cw) * H);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < cw; ++x) {
                    uint8_t *g = &packed[static_cast<size_t>(y) * 4 * cw + 4 * x];
                    const size_t c = static_cast<size_t>(y / 2) * cw + x;
                    g[0] = f.y[static_cast<size_t>(y) * W + 2 * x];
                    g[1] = f.u[c];
                    g[2] = f.y[static_cast<size_t>(y) * W + std::min(2 * x + 1, W - 1)];
                    g[3] = f.v[c];
                }
            plane(0, packed, 4 * cw, H, 12);
            break;
        }
    }
    return s;
}

// Mean absolute difference of the colour channels.
double MeanDifference(const uint8_t *a, const uint8_t *b, size_t pixels) {
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) sum += std::abs(int{a[4 * i + c]} - int{b[4 * i + c]});
    return sum / (3.0 * static_cast<double>(pixels));
}

struct ShownCase {
    const char *name;
    Subtype subtype;
    int W, H;
    // The window shows at most this much of the picture: numerator / denominator of each side.
    int wNum, wDen, hNum, hDen;
};

std::ostream &operator<<(std::ostream &os, const ShownCase &c) { return os << c.name; }

constexpr ShownCase kShownCases[] = {
    {"I420_half", Subtype::I420, 384, 216, 1, 2, 1, 2},
    {"I420_odd_ratio", Subtype::I420, 384, 216, 5, 13, 3, 7},
    {"I420_height_only", Subtype::I420, 384, 216, 1, 1, 1, 3},
    {"I420_odd_frame", Subtype::I420, 386, 218, 2, 5, 2, 5},  // views off the chroma grid
    {"YV12_two_fifths", Subtype::YV12, 384, 216, 2, 5, 2, 5},
    {"NV12_half", Subtype::NV12, 384, 216, 1, 2, 1, 2},
    {"NV12_odd_ratio", Subtype::NV12, 388, 220, 3, 7, 4, 9},
    {"YUY2_third", Subtype::YUY2, 384, 216, 1, 3, 1, 3},
    {"RGB32_half", Subtype::RGB32, 384, 216, 1, 2, 1, 2},
    {"RGB32_odd_ratio", Subtype::RGB32, 384, 216, 5, 11, 4, 9},
};

class ShownSizes : public ::testing::TestWithParam<ShownCase> {};

// Every mode (and one outside the table) with every view, and the options that change the mix.
TEST_P(ShownSizes, MatchesTheFullPictureScaledByArea) {
    const ShownCase &c = GetParam();
    const Yuv420 yuv = MakeFrame(c.W, c.H);
    const Subtype converted = c.subtype == Subtype::RGB32 ? Subtype::I420 : c.subtype;
    const Source src = MakeSource(yuv, converted);
    CColorSpaceConverter full(c.W, c.H, converted), shownConverter(c.W, c.H, converted);
    ASSERT_TRUE(full.IsValid());
    // A 32-bit frame: the converted frame, rows 16 bytes longer than the pixels.
    std::vector<uint8_t> rgb32;
    const ptrdiff_t rgbStride = 4 * c.W + 16;
    if (c.subtype == Subtype::RGB32) {
        const uint8_t *p = full.Convert(src.frame);
        ASSERT_NE(p, nullptr);
        rgb32.assign(static_cast<size_t>(rgbStride) * c.H, 0);
        for (int y = 0; y < c.H; ++y) std::copy_n(p + static_cast<size_t>(4 * c.W) * y, 4 * c.W, &rgb32[rgbStride * y]);
    }
    struct Options {
        int gray, colours, swap;
    };
    const Options options[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 0}};
    CStereoCompositor reference, shown;
    for (int mode : {0, 1, 2, 3, 4, 5, 9})
        for (int view = 0; view <= 5; ++view)
            for (const Options &o : options) {
                SCOPED_TRACE("mode " + std::to_string(mode) + " view " + std::to_string(view) + " gray " +
                             std::to_string(o.gray) + " dubois " + std::to_string(o.colours) + " swap " +
                             std::to_string(o.swap));
                OwnRendererSettings s;
                s.mode = mode, s.view = view, s.grayscale = o.gray, s.colours = o.colours, s.swapViews = o.swap;
                StereoOutputSize(mode, view, c.W, c.H, &s.width, &s.height);
                const ShownSize size = ShownPictureSize(mode, view, c.W, c.H, s.width * c.wNum / c.wDen,
                                                        s.height * c.hNum / c.hDen);
                ASSERT_LE(size.width, s.width);
                ASSERT_LE(size.height, s.height);
                ASSERT_TRUE(size.width < s.width || size.height < s.height);

                // The reference: composed at full size from the converted frame, then scaled.
                std::vector<uint8_t> frame(full.Convert(src.frame), full.Output() + 4 * size_t(c.W) * c.H);
                const uint8_t *picture = reference.ComposeFrame(s, frame.data(), c.W, c.H);
                ASSERT_NE(picture, nullptr);
                const std::vector<uint8_t> expected =
                    test::FfmpegScaled(picture, s.width, s.height, size.width, size.height, SWS_AREA);
                ASSERT_FALSE(expected.empty());

                const uint8_t *got =
                    c.subtype == Subtype::RGB32
                        ? shown.ComposeShown(s, rgb32.data(), c.W, c.H, rgbStride, size.width, size.height)
                        : shown.ConvertAndComposeShown(shownConverter, src.frame, s, size.width, size.height);
                ASSERT_NE(got, nullptr);
                const double mean = MeanDifference(got, expected.data(), static_cast<size_t>(size.width) * size.height);
                EXPECT_LE(mean, 3.0) << size.width << "x" << size.height;
            }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShownSizes, ::testing::ValuesIn(kShownCases),
                         [](const auto &param) { return std::string(param.param.name); });

// The sizes a window asks for: the mode's own where it fits, otherwise the mode's rule applied to a
// scaled frame, never larger than the window allows (beyond a doubled side's rounding) nor than the
// mode's picture.
TEST(ShownPictureSize, FollowsTheModesRule) {
    struct Case {
        int mode, view, W, H, maxW, maxH;
        ShownSize expected;
    };
    const Case cases[] = {
        {1, 0, 3840, 1080, 960, 540, {1920, 540, 960, 540}},    // side by side into a quarter
        {1, 0, 3840, 1080, 2000, 1200, {3840, 1080, 1920, 1080}},  // fits: unscaled
        {1, 0, 3841, 1080, 959, 1080, {1918, 1080, 959, 1080}},  // only the width, an odd one
        {2, 0, 1920, 2160, 960, 540, {960, 1080, 960, 540}},     // top/bottom
        {2, 5, 1920, 2160, 960, 1080, {960, 1080, 960, 1080}},   // the whole frame
        {3, 0, 1920, 2160, 1921, 540, {960, 1080, 1920, 540}},   // top/bottom to side by side
        {3, 0, 1920, 2160, 1001, 1080, {500, 2160, 1000, 1080}},  // a doubled side rounds down
        {4, 0, 3840, 1080, 960, 1080, {1920, 540, 960, 1080}},   // side by side to top/bottom
        {5, 0, 1920, 1080, 640, 360, {640, 360, 640, 360}},      // pseudo-stereo
        {9, 0, 1920, 1080, 641, 1080, {641, 1080, 641, 1080}},   // outside the table: the frame
        {1, 0, 64, 48, 0, 0, {64, 48, 32, 48}},                  // nothing known: unscaled
        {3, 0, 1, 4, 1, 1, {1, 2, 2, 1}},                        // never below one pixel of frame
    };
    for (const Case &c : cases) {
        const ShownSize s = ShownPictureSize(c.mode, c.view, c.W, c.H, c.maxW, c.maxH);
        EXPECT_EQ(s.frameWidth, c.expected.frameWidth) << c.mode << " " << c.W << "x" << c.H;
        EXPECT_EQ(s.frameHeight, c.expected.frameHeight) << c.mode << " " << c.W << "x" << c.H;
        EXPECT_EQ(s.width, c.expected.width) << c.mode << " " << c.W << "x" << c.H;
        EXPECT_EQ(s.height, c.expected.height) << c.mode << " " << c.W << "x" << c.H;
    }
}

// After the first frame of a size, further frames take no memory; sizes that no window can ask
// for, an active display output and unusable frames are refused.
// A side-by-side anaglyph of an I420 frame shown at half its size each way mixes the halved luma
// with the frame's own chroma. Where each chroma value covers 2 x 2 chroma samples, halving the
// chroma first changes nothing, so the picture must equal, byte for byte, the anaglyph composed
// from planes halved by hand (luma by its 2 x 2 mean): any chroma sample taken from the wrong row,
// column or view shows. The half picture's width leaves a tail past every register width.
TEST(ShownSizeFrames, HalvedSideBySideAnaglyphTakesEachPixelsOwnChroma) {
    constexpr int W = 264, H = 92, cw = W / 2, ch = H / 2, w = W / 2, h = H / 2;
    Yuv420 f;
    f.W = W, f.H = H;
    f.y.resize(static_cast<size_t>(W) * H);
    f.u.resize(static_cast<size_t>(cw) * ch);
    f.v.resize(f.u.size());
    uint32_t seed = 1;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, static_cast<uint8_t>(seed >> 24); };
    for (uint8_t &y : f.y) y = next();
    for (int y = 0; y < ch; y += 2)
        for (int x = 0; x < cw; x += 2) {
            const uint8_t u = next(), v = next();
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    f.u[static_cast<size_t>(y + dy) * cw + x + dx] = u;
                    f.v[static_cast<size_t>(y + dy) * cw + x + dx] = v;
                }
        }
    Yuv420 halved;
    halved.W = w, halved.H = h;
    halved.y.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto at = [&](int dx, int dy) { return int{f.y[static_cast<size_t>(2 * y + dy) * W + 2 * x + dx]}; };
            halved.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
        }
    for (int y = 0; y < ch / 2; ++y)
        for (int x = 0; x < cw / 2; ++x) {
            halved.u.push_back(f.u[static_cast<size_t>(2 * y) * cw + 2 * x]);
            halved.v.push_back(f.v[static_cast<size_t>(2 * y) * cw + 2 * x]);
        }
    for (Subtype st : {Subtype::I420, Subtype::YV12}) {
        const Source src = MakeSource(f, st), small = MakeSource(halved, st);
        CColorSpaceConverter converter(W, H, st), smallConverter(w, h, st);
        CStereoCompositor shown, reference;
        for (int view = STREVO_VIEW_BLUE_YELLOW; view <= STREVO_VIEW_GREEN_MAGENTA; ++view) {
            SCOPED_TRACE("view " + std::to_string(view) + (st == Subtype::YV12 ? " YV12" : " I420"));
            OwnRendererSettings s;
            s.mode = STREVO_MODE_LEFT_RIGHT, s.view = view;
            StereoOutputSize(s.mode, s.view, W, H, &s.width, &s.height);
            OwnRendererSettings half;
            half.mode = s.mode, half.view = view;
            StereoOutputSize(half.mode, half.view, w, h, &half.width, &half.height);
            ASSERT_EQ(half.width, w / 2);
            const uint8_t *expected = reference.ConvertAndCompose(smallConverter, small.frame, half);
            ASSERT_NE(expected, nullptr);
            std::vector<uint8_t> target(4 * static_cast<size_t>(half.width) * h);
            ASSERT_EQ(shown.ConvertAndComposeShown(converter, src.frame, s, half.width, h, target.data()), target.data());
            EXPECT_EQ(0, std::memcmp(target.data(), expected, target.size()));
        }
    }
}

TEST(ShownSizeFrames, ReuseMemoryAndRefuseWhatDoesNotFit) {
    const Yuv420 yuv = MakeFrame(256, 96);
    const Source src = MakeSource(yuv, Subtype::I420);
    CColorSpaceConverter converter(256, 96, Subtype::I420);
    CStereoCompositor c;
    OwnRendererSettings s;
    s.mode = STREVO_MODE_LEFT_RIGHT, s.view = STREVO_VIEW_RED_CYAN;
    StereoOutputSize(s.mode, s.view, 256, 96, &s.width, &s.height);
    std::vector<uint8_t> target(4 * 64 * 48);
    ASSERT_EQ(c.ConvertAndComposeShown(converter, src.frame, s, 64, 48, target.data()), target.data());
    const size_t after = c.Allocations();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(c.ConvertAndComposeShown(converter, src.frame, s, 64, 48, target.data()), target.data());
    EXPECT_EQ(c.Allocations(), after);

    EXPECT_EQ(c.ConvertAndComposeShown(converter, src.frame, s, 129, 48), nullptr);  // wider than the picture
    EXPECT_EQ(c.ConvertAndComposeShown(converter, src.frame, s, 0, 48), nullptr);
    SourceFrame missing = src.frame;
    missing.plane[2] = nullptr;
    EXPECT_EQ(c.ConvertAndComposeShown(converter, missing, s, 64, 48), nullptr);
    EXPECT_EQ(c.ComposeShown(s, nullptr, 256, 96, 1024, 64, 48), nullptr);
    std::vector<uint8_t> rgb(4 * 256 * 96);
    EXPECT_EQ(c.ComposeShown(s, rgb.data(), 256, 96, 1020, 64, 48), nullptr);  // a stride shorter than a row
    s.displayOutput = STREVO_DISPLAY_ROWS;
    EXPECT_EQ(c.ConvertAndComposeShown(converter, src.frame, s, 64, 48), nullptr);
    // A limit on the compositor's memory drops the frame instead of writing past a buffer.
    s.displayOutput = 0;
    CStereoCompositor limited;
    limited.SetBufferLimit(1024);
    EXPECT_EQ(limited.ConvertAndComposeShown(converter, src.frame, s, 64, 48), nullptr);
}

}  // namespace
}  // namespace strevo
