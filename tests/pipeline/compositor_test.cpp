// CStereoCompositor: the listed cases by hand, and every mode and view (in and outside the tables)
// against a literal step-by-step composition with its own scratch buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/stereo_compositor.h"
#include "test_util.h"

namespace strevo {
namespace {

using Pixel = std::array<uint8_t, 4>;
using Picture = std::vector<uint8_t>;

Picture FromPixels(const std::vector<Pixel> &pixels) {
    Picture p;
    for (const Pixel &px : pixels) p.insert(p.end(), px.begin(), px.end());
    return p;
}

Pixel PixelAt(const uint8_t *p, size_t i) { return {p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]}; }

// Anaglyph colours and view order, kept by the settings record from one record to the next.
struct Extras {
    int colours = 0, swap = 0;
};

void Configure(OwnRendererSettings &s, int mode, int view, int gray, int W, int H, Extras x = {}) {
    s.mode = mode;
    s.view = view;
    s.grayscale = gray;
    s.colours = x.colours;
    s.swapViews = x.swap;
    StereoOutputSize(mode, view, W, H, &s.width, &s.height);
}

// Composes a copy of frame and returns the picture's bytes (empty when the frame was dropped).
Picture Compose(CStereoCompositor &c, int mode, int view, int gray, Picture frame, int W, int H, Extras x = {}) {
    OwnRendererSettings s;
    Configure(s, mode, view, gray, W, H, x);
    const uint8_t *out = c.ComposeFrame(s, frame.data(), W, H);
    if (out == nullptr) return {};
    return Picture(out, out + 4 * static_cast<size_t>(s.width) * s.height);
}

// The composition written step by step as the rules state it, with scratch buffers, for checking
// the fused in-place routines. Odd widths follow the choices made for them: a row's halves are
// W/2 pixels each around an unmoved middle pixel, and a left/right row holds its two views in
// pixels 0..w-1 and w..2w-1.
//
// Dubois colours mix the anaglyph views by Dubois's published matrices (amber/blue, red/cyan,
// green/magenta), written out here once more; with grayscale both views are grayed first and no
// pass follows. Swapped views change places in the frame before anything else: the row halves in
// Flat, the left and right views in the left/right modes, the upper and lower views in the
// top/bottom modes, and the frame and its shifted copy in PseudoStereo.
Picture Literal(int mode, int view, int gray, Picture frame, int W, int H, Extras extra = {}) {
    int w = 0, h = 0;
    StereoOutputSize(mode, view, W, H, &w, &h);
    const size_t pw = static_cast<size_t>(w), ph = static_cast<size_t>(h);
    const size_t FW = static_cast<size_t>(W), FH = static_cast<size_t>(H);
    const bool dubois = extra.colours == 1 && view >= 0 && view <= 2;
    static const int kMatrices[3][3][6] = {
        {{69599, -13435, 19595, -1048, -8061, -1114}, {-1704, 59507, 4456, 393, 4063, -1114},
         {-2490, -11338, 1442, 6160, 12124, 59703}},
        {{29884, 32768, 11534, -2818, -5767, -131}, {-2621, -2490, -1049, 24773, 48103, -1180},
         {-983, -1376, -328, -4719, -7406, 80347}},
        {{-4063, -10354, -2556, 34669, 46203, 1573}, {18612, 43778, 9372, -1049, -983, -4260},
         {-983, -1769, 1376, 590, 4915, 61407}},
    };
    // The first view p, the second q, the result into out (which may be p or q).
    const auto mixOne = [&](uint8_t *out, const uint8_t *p, const uint8_t *q) {
        uint8_t r[4] = {p[0], p[1], p[2], std::max(p[3], q[3])};
        if (dubois) {
            int in[6] = {p[2], p[1], p[0], q[2], q[1], q[0]};
            if (gray == 1) {
                in[0] = in[1] = in[2] = (p[0] + p[1] + p[2]) / 3;
                in[3] = in[4] = in[5] = (q[0] + q[1] + q[2]) / 3;
            }
            for (int c = 0; c < 3; ++c) {
                long sum = 0;
                for (int k = 0; k < 6; ++k) sum += static_cast<long>(kMatrices[view][c][k]) * in[k];
                const long v = sum >= 0 ? sum / 65536 : -((-sum + 65535) / 65536);  // floor
                r[2 - c] = static_cast<uint8_t>(std::clamp(v, 0L, 255L));
            }
        } else {
            r[0] = q[0];
            if (view == 1) r[1] = q[1];
            if (view == 2) r[2] = q[2];
        }
        std::copy_n(r, 4, out);
    };
    const auto mix = [&](uint8_t *p, const uint8_t *q, size_t n) {
        for (size_t i = 0; i < n; ++i, p += 4, q += 4) mixOne(p, p, q);
    };
    const auto swapPixels = [&frame](size_t a, size_t b, size_t n) {
        for (size_t i = 0; i < 4 * n; ++i) std::swap(frame[4 * a + i], frame[4 * b + i]);
    };
    if (extra.swap == 1) {
        if (mode == 0)
            for (size_t r = 0; r < FH; ++r) swapPixels(r * FW, r * FW + FW - FW / 2, FW / 2);
        if (mode == 1 || mode == 4)
            for (size_t r = 0; r < FH; ++r) swapPixels(r * FW, r * FW + FW / 2, FW / 2);
        if (mode == 2 || mode == 3) swapPixels(0, FW * (FH / 2), FW * (FH / 2));
        if (mode == 5 && (view == 3 || view == 4)) view = 7 - view;
    }
    Picture pic;
    switch (mode) {
        case 0:
            if (view == 2) {
                for (size_t r = 0; r < FH; ++r)
                    for (size_t x = 0; x < FW / 2; ++x)
                        for (int b = 0; b < 4; ++b)
                            std::swap(frame[4 * (r * FW + x) + b], frame[4 * (r * FW + FW - 1 - x) + b]);
            } else if (view == 3) {
                const size_t half = 4 * (FW / 2), mid = 4 * (FW % 2);
                Picture first, second, middle;
                for (size_t r = 0; r < FH; ++r) {
                    const uint8_t *row = frame.data() + 4 * r * FW;
                    first.insert(first.end(), row, row + half);
                    middle.insert(middle.end(), row + half, row + half + mid);
                    second.insert(second.end(), row + half + mid, row + 2 * half + mid);
                }
                for (size_t r = 0; r < FH; ++r) {
                    uint8_t *row = frame.data() + 4 * r * FW;
                    std::copy_n(second.begin() + static_cast<ptrdiff_t>(r * half), half, row);
                    std::copy_n(middle.begin() + static_cast<ptrdiff_t>(r * mid), mid, row + half);
                    std::copy_n(first.begin() + static_cast<ptrdiff_t>(r * half), half, row + half + mid);
                }
            }
            pic = frame;
            break;
        case 1: {
            Picture second;
            for (size_t r = 0; r < ph; ++r) {
                const uint8_t *row = frame.data() + 4 * r * FW;
                pic.insert(pic.end(), row, row + 4 * pw);
                second.insert(second.end(), row + 4 * pw, row + 8 * pw);
            }
            if (view >= 0 && view <= 2) mix(pic.data(), second.data(), pw * ph);
            else if (view == 4) pic = second;
            else if (view != 3) pic.assign(frame.begin() + static_cast<ptrdiff_t>(4 * pw * ph),
                                           frame.begin() + static_cast<ptrdiff_t>(8 * pw * ph));
            break;
        }
        case 2: {
            const auto half = static_cast<ptrdiff_t>(4 * pw * ph);
            if (view == 4) pic.assign(frame.begin() + half, frame.begin() + 2 * half);
            else pic.assign(frame.begin(), frame.begin() + half);
            if (view >= 0 && view <= 2) mix(pic.data(), frame.data() + half, pw * ph);
            break;
        }
        case 3:
            for (size_t k = 0; k < ph; ++k) {
                const uint8_t *a = frame.data() + 4 * k * FW, *b = frame.data() + 4 * (ph + k) * FW;
                pic.insert(pic.end(), a, a + 4 * FW);
                pic.insert(pic.end(), b, b + 4 * FW);
            }
            break;
        case 4: {
            Picture first, second;
            for (size_t r = 0; r < FH; ++r) {
                const uint8_t *row = frame.data() + 4 * r * FW;
                first.insert(first.end(), row, row + 4 * pw);
                second.insert(second.end(), row + 4 * pw, row + 8 * pw);
            }
            pic = first;
            pic.insert(pic.end(), second.begin(), second.end());
            break;
        }
        case 5: {
            Picture s(4 * (pw + 8) * ph, 0);  // the blank head of the shifted copy is zeros
            std::copy_n(frame.begin(), 4 * pw * ph, s.begin() + 32);
            if (view >= 0 && view <= 2 && extra.swap == 1) {
                for (size_t i = 0; i < pw * ph; ++i) mixOne(frame.data() + 4 * i, s.data() + 4 + 4 * i, frame.data() + 4 * i);
            } else if (view >= 0 && view <= 2) {
                mix(frame.data(), s.data() + 4, pw * ph);
            }
            else if (view == 4) std::copy_n(s.begin(), 4 * pw * ph, frame.begin());
            pic = frame;
            break;
        }
        default: pic = frame;
    }
    pic.resize(4 * pw * ph);
    if (gray == 1 && !(dubois && (mode == 1 || mode == 2 || mode == 5))) {
        for (size_t i = 0; i < pw * ph; ++i) {
            uint8_t *p = pic.data() + 4 * i;
            const auto g = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
            p[0] = g;
            if (view == 1) p[1] = g;
            if (view == 2) p[2] = g;
        }
    }
    return pic;
}

TEST(Compositor, EveryModeAndViewMatchesLiteralComposition) {
    CStereoCompositor c;
    for (auto [W, H] : {std::pair{4, 2}, std::pair{16, 6}, std::pair{5, 3}, std::pair{7, 4}, std::pair{2, 1},
                        std::pair{33, 5}, std::pair{1, 9}}) {
        const Picture frame = test::RandomBytes(4u * W * H, static_cast<uint32_t>(W * 31 + H));
        for (int mode = -1; mode <= 7; ++mode) {
            for (int view = -1; view <= 6; ++view) {
                for (int gray : {0, 1, 2}) {
                    for (Extras x : {Extras{0, 0}, Extras{1, 0}, Extras{0, 1}, Extras{1, 1}, Extras{2, 2}}) {
                        SCOPED_TRACE("frame " + std::to_string(W) + "x" + std::to_string(H) + " " + ModeName(mode) +
                                     "(" + std::to_string(mode) + ") " + ViewName(view) + "(" + std::to_string(view) +
                                     ") gray " + std::to_string(gray) + " colours " + std::to_string(x.colours) +
                                     " swap " + std::to_string(x.swap));
                        int w = 0, h = 0;
                        StereoOutputSize(mode, view, W, H, &w, &h);
                        const Picture got = Compose(c, mode, view, gray, frame, W, H, x);
                        if (w == 0 || h == 0) {
                            EXPECT_TRUE(got.empty());  // nothing to present: the frame is dropped
                            continue;
                        }
                        ASSERT_EQ(got, Literal(mode, view, gray, frame, W, H, x));
                    }
                }
            }
        }
    }
}

struct SizeCase {
    int mode, view, W, H, w, h;
};

class OutputSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OutputSize, FollowsTheRule) {
    const SizeCase &c = GetParam();
    int w = -1, h = -1;
    StereoOutputSize(c.mode, c.view, c.W, c.H, &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OutputSize,
    ::testing::Values(SizeCase{0, 0, 1920, 1080, 1920, 1080}, SizeCase{5, 3, 640, 480, 640, 480},
                      SizeCase{9, 0, 640, 480, 640, 480}, SizeCase{-1, 0, 640, 480, 640, 480},
                      SizeCase{1, 0, 3840, 1080, 1920, 1080}, SizeCase{1, 0, 1921, 1080, 960, 1080},
                      SizeCase{2, 0, 1920, 2160, 1920, 1080}, SizeCase{2, 5, 1920, 2160, 1920, 2160},
                      SizeCase{2, 3, 1920, 1081, 1920, 540}, SizeCase{3, 0, 1920, 2160, 3840, 1080},
                      SizeCase{4, 0, 3840, 1080, 1920, 2160}, SizeCase{3, 0, 0x40000000, 2, 0, 0}));

// Builds a frame of distinct pixels: pixel i is {i, i + 100, i + 200 (mod 256), 255 - i}.
Picture Numbered(int count) {
    std::vector<Pixel> px;
    for (int i = 0; i < count; ++i)
        px.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i + 100), static_cast<uint8_t>(i + 200),
                      static_cast<uint8_t>(255 - i)});
    return FromPixels(px);
}

TEST(CompositorCases, FlatMirrorAndSwap) {
    CStereoCompositor c;
    const Picture abcd = Numbered(4);
    const Picture a = Picture(abcd.begin(), abcd.begin() + 4), b(abcd.begin() + 4, abcd.begin() + 8),
                  cc(abcd.begin() + 8, abcd.begin() + 12), d(abcd.begin() + 12, abcd.end());
    const auto cat = [](std::initializer_list<Picture> parts) {
        Picture p;
        for (const auto &x : parts) p.insert(p.end(), x.begin(), x.end());
        return p;
    };
    EXPECT_EQ(Compose(c, 0, 2, 0, abcd, 4, 1), cat({d, cc, b, a}));
    EXPECT_EQ(Compose(c, 0, 3, 0, abcd, 4, 1), cat({cc, d, a, b}));
    EXPECT_EQ(Compose(c, 0, 0, 0, abcd, 4, 1), abcd);
    // Odd width: the middle pixel stays where it is.
    const Picture five = Numbered(5);
    const Picture got = Compose(c, 0, 3, 0, five, 5, 1);
    EXPECT_EQ(PixelAt(got.data(), 0), PixelAt(five.data(), 3));
    EXPECT_EQ(PixelAt(got.data(), 2), PixelAt(five.data(), 2));
    EXPECT_EQ(PixelAt(got.data(), 4), PixelAt(five.data(), 1));
}

TEST(CompositorCases, LeftRightAnaglyphs) {
    CStereoCompositor c;
    const Pixel L1{10, 20, 30, 40}, L2{11, 21, 31, 200}, R1{50, 60, 70, 80}, R2{51, 61, 71, 5};
    const Picture frame = FromPixels({L1, L2, R1, R2});
    EXPECT_EQ(Compose(c, 1, 0, 0, frame, 4, 1), FromPixels({{50, 20, 30, 80}, {51, 21, 31, 200}}));
    EXPECT_EQ(Compose(c, 1, 1, 0, frame, 4, 1), FromPixels({{50, 60, 30, 80}, {51, 61, 31, 200}}));
    EXPECT_EQ(Compose(c, 1, 2, 0, frame, 4, 1), FromPixels({{50, 20, 70, 80}, {51, 21, 71, 200}}));
    EXPECT_EQ(Compose(c, 1, 3, 0, frame, 4, 1), FromPixels({L1, L2}));
    EXPECT_EQ(Compose(c, 1, 4, 0, frame, 4, 1), FromPixels({R1, R2}));
}

TEST(CompositorCases, TopBottomFirstViewIsFirstHalfOfBytes) {
    // Rows as stored: for an RGB frame (bottom row first) the first rows in memory are the lower
    // part of the picture, so view 3 shows the lower half; for a YUV frame the upper half.
    CStereoCompositor c;
    const Picture frame = Numbered(8);  // 2 x 4
    const Picture first = Compose(c, 2, 3, 0, frame, 2, 4);
    EXPECT_EQ(first, Picture(frame.begin(), frame.begin() + 16));
    const Picture second = Compose(c, 2, 4, 0, frame, 2, 4);
    EXPECT_EQ(second, Picture(frame.begin() + 16, frame.end()));
    EXPECT_EQ(Compose(c, 2, 5, 0, frame, 2, 4), frame);
    EXPECT_EQ(Compose(c, 2, 9, 0, frame, 2, 4), first);
}

TEST(CompositorCases, Rearrangements) {
    CStereoCompositor c;
    // Rows r0 r1 r2 r3 of one pixel each become r0 r2 and r1 r3.
    const Picture rows = Numbered(4);
    EXPECT_EQ(Compose(c, 3, 0, 0, rows, 1, 4),
              FromPixels({PixelAt(rows.data(), 0), PixelAt(rows.data(), 2), PixelAt(rows.data(), 1),
                          PixelAt(rows.data(), 3)}));
    // a b c d / e f g h becomes a b, e f, c d, g h.
    const Picture ah = Numbered(8);
    const auto px = [&ah](int i) { return PixelAt(ah.data(), static_cast<size_t>(i)); };
    EXPECT_EQ(Compose(c, 4, 0, 0, ah, 4, 2), FromPixels({px(0), px(1), px(4), px(5), px(2), px(3), px(6), px(7)}));
}

TEST(CompositorCases, PseudoStereo) {
    CStereoCompositor c;
    const Picture frame = Numbered(24);  // 12 x 2
    const Picture got = Compose(c, 5, 0, 0, frame, 12, 2);
    const Pixel p10 = PixelAt(frame.data(), 10), p3 = PixelAt(frame.data(), 3);
    EXPECT_EQ(PixelAt(got.data(), 10), (Pixel{p3[0], p10[1], p10[2], std::max(p10[3], p3[3])}));
    // The first 7 pixels mix with a blank pixel.
    const Pixel p0 = PixelAt(frame.data(), 0);
    EXPECT_EQ(PixelAt(got.data(), 0), (Pixel{0, p0[1], p0[2], p0[3]}));
    // The shift runs through memory order: pixel 12 (row 1, column 0) takes pixel 5.
    EXPECT_EQ(PixelAt(got.data(), 12)[0], PixelAt(frame.data(), 5)[0]);
    // View 4 moves the picture 8 pixels on, leaving blank pixels.
    const Picture moved = Compose(c, 5, 4, 0, frame, 12, 2);
    EXPECT_EQ(PixelAt(moved.data(), 7), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(moved.data(), 8), PixelAt(frame.data(), 0));
    EXPECT_EQ(PixelAt(moved.data(), 23), PixelAt(frame.data(), 15));
    EXPECT_EQ(Compose(c, 5, 3, 0, frame, 12, 2), frame);
    // A picture smaller than the shift is all blank.
    EXPECT_EQ(Compose(c, 5, 4, 0, Numbered(3), 3, 1), Picture(12, 0));
}

TEST(CompositorCases, Grayscale) {
    CStereoCompositor c;
    const Picture px = FromPixels({{30, 60, 91, 7}});
    EXPECT_EQ(Compose(c, 0, 0, 1, px, 1, 1), FromPixels({{60, 60, 91, 7}}));
    EXPECT_EQ(Compose(c, 0, 1, 1, px, 1, 1), FromPixels({{60, 60, 91, 7}}));
    EXPECT_EQ(Compose(c, 0, 4, 1, px, 1, 1), FromPixels({{60, 60, 91, 7}}));
    EXPECT_EQ(Compose(c, 9, 2, 1, px, 1, 1), FromPixels({{60, 60, 60, 7}}));
    EXPECT_EQ(Compose(c, 0, 0, 2, px, 1, 1), px);
    EXPECT_EQ(Compose(c, 0, 0, -1, px, 1, 1), px);
    const Picture white = FromPixels({{255, 255, 255, 255}});
    EXPECT_EQ(Compose(c, 0, 0, 1, white, 1, 1), white);
}

TEST(CompositorCases, OtherModesPassTheFrame) {
    CStereoCompositor c;
    const Picture frame = Numbered(6);
    for (int mode : {6, 7, -1, 1000}) {
        OwnRendererSettings s;
        Configure(s, mode, 0, 0, 3, 2);
        Picture f = frame;
        EXPECT_EQ(c.ComposeFrame(s, f.data(), 3, 2), f.data());
        EXPECT_EQ(f, frame);
    }
}

// The frame is dropped, untouched, when it cannot be composed safely.
// Views moved against each other, seen in the left/right-to-top/bottom picture (the left view
// as shown above the right): parallax p moves the left view floor(p/2) left and the right view the
// rest right, vertical shift v the left up floor(v/2) and the right down the rest, each clamped to
// a quarter of a view; what a view leaves is black. A single view and a flat frame stay as they are.
TEST(CompositorCases, ViewsMovedApartAndLevelled) {
    constexpr int W = 64, H = 16, w = W / 2;  // views of 32 x 16: moved 8 across, 4 up or down at most
    std::vector<Pixel> px;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) px.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255});
    const Picture frame = FromPixels(px);
    struct Case {
        int parallax, vertical, swap;
        int leftDx, leftDy, rightDx, rightDy;  // where each shown view's content goes
    } cases[] = {
        {5, 0, 0, -2, 0, 3, 0},   {-5, 0, 0, 3, 0, -2, 0},   {0, 3, 0, 0, -1, 0, 2},
        {100, 0, 0, -4, 0, 4, 0}, {0, -100, 0, 0, 2, 0, -2}, {5, 3, 1, -2, -1, 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("parallax " + std::to_string(c.parallax) + " vertical " + std::to_string(c.vertical) +
                     " swap " + std::to_string(c.swap));
        OwnRendererSettings s;
        Configure(s, STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM, 0, 0, W, H, {0, c.swap});
        s.parallax = c.parallax, s.verticalShift = c.vertical;
        CStereoCompositor compositor;
        ASSERT_TRUE(compositor.ShiftsViews(s, W, H));
        Picture copy = frame;
        compositor.ShiftViews(s, copy.data(), W, H);
        const uint8_t *out = compositor.ComposeFrame(s, copy.data(), W, H);
        ASSERT_NE(out, nullptr);
        for (int v = 0; v < 2; ++v) {
            const int dx = v == 0 ? c.leftDx : c.rightDx, dy = v == 0 ? c.leftDy : c.rightDy;
            const int firstColumn = (v == 0) != (c.swap == 1) ? 0 : w;  // the view's columns in the frame
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < w; ++x) {
                    const int sx = x - dx, sy = y - dy;
                    const Pixel want = sx >= 0 && sx < w && sy >= 0 && sy < H
                                           ? Pixel{static_cast<uint8_t>(firstColumn + sx), static_cast<uint8_t>(sy), 7, 255}
                                           : Pixel{0, 0, 0, 0};
                    ASSERT_EQ(PixelAt(out, static_cast<size_t>(v * H + y) * w + x), want)
                        << "view " << v << " at " << x << "," << y;
                }
        }
    }
    // Pictures of one view, or none, are not moved.
    const std::pair<int, int> single[] = {{STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_FIRST},
                                          {STREVO_MODE_TOP_BOTTOM, STREVO_VIEW_SECOND},
                                          {STREVO_MODE_FLAT, 0},
                                          {STREVO_MODE_PSEUDO_STEREO, STREVO_VIEW_RED_CYAN}};
    for (const auto &[mode, view] : single) {
        OwnRendererSettings s;
        Configure(s, mode, view, 0, W, H);
        s.parallax = 6, s.verticalShift = 2;
        CStereoCompositor compositor;
        EXPECT_FALSE(compositor.ShiftsViews(s, W, H)) << "mode " << mode << " view " << view;
    }
    // Anaglyphs and display outputs show both views: they are moved.
    OwnRendererSettings anaglyph;
    Configure(anaglyph, STREVO_MODE_TOP_BOTTOM, STREVO_VIEW_RED_CYAN, 0, W, H);
    anaglyph.verticalShift = 1;
    CStereoCompositor compositor;
    EXPECT_TRUE(compositor.ShiftsViews(anaglyph, W, H));
    anaglyph.view = STREVO_VIEW_FIRST;
    anaglyph.displayOutput = STREVO_DISPLAY_SIDE_BY_SIDE_HALF;
    EXPECT_TRUE(compositor.ShiftsViews(anaglyph, W, H));
}

TEST(CompositorFailures, DroppedFramesAreNotWritten) {
    const Picture frame = Numbered(16);
    CStereoCompositor c;
    OwnRendererSettings s;
    Configure(s, 1, 0, 1, 4, 4);
    Picture f = frame;
    s.width = 3;  // does not fit the frame
    EXPECT_EQ(c.ComposeFrame(s, f.data(), 4, 4), nullptr);
    Configure(s, 1, 0, 1, 4, 4);
    EXPECT_EQ(c.ComposeFrame(s, nullptr, 4, 4), nullptr);
    EXPECT_EQ(c.ComposeFrame(s, f.data(), 0, 4), nullptr);
    EXPECT_EQ(c.ComposeFrame(s, f.data(), -4, 4), nullptr);
    Configure(s, 1, 0, 0, 1, 16);  // a one-pixel-wide left/right frame has no views
    EXPECT_EQ(c.ComposeFrame(s, f.data(), 1, 16), nullptr);
    EXPECT_EQ(f, frame);
    // The re-arrangements need a buffer; when it cannot be had, nothing is written.
    c.SetBufferLimit(16);
    for (int mode : {3, 4}) {
        Configure(s, mode, 0, 1, 4, 4);
        EXPECT_EQ(c.ComposeFrame(s, f.data(), 4, 4), nullptr);
        EXPECT_EQ(f, frame);
    }
}

// The steady state reuses one buffer: the same picture address frame after frame.
TEST(CompositorFailures, BufferIsReused) {
    CStereoCompositor c;
    OwnRendererSettings s;
    Configure(s, 3, 0, 0, 8, 8);
    Picture f = Numbered(64);
    const uint8_t *first = c.ComposeFrame(s, f.data(), 8, 8);
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.ComposeFrame(s, f.data(), 8, 8), first);
    Configure(s, 4, 0, 0, 4, 4);  // a smaller picture fits the same buffer
    EXPECT_EQ(c.ComposeFrame(s, f.data(), 4, 4), first);
}

// The application thread may switch grayscale while the streaming thread composes: every frame is
// composed wholly with one setting or the other, never half and half.
TEST(CompositorThreads, GrayscaleSwitchedDuringComposition) {
    const int W = 64, H = 32;
    const Picture frame = test::RandomBytes(4u * W * H, 21);
    CStereoCompositor reference;
    const Picture plain = Compose(reference, 1, 0, 0, frame, W, H);
    const Picture gray = Compose(reference, 1, 0, 1, frame, W, H);
    ASSERT_NE(plain, gray);
    OwnRendererSettings settings;
    Configure(settings, 1, 0, 0, W, H);
    std::atomic<bool> done{false};
    std::thread app([&] {
        for (int i = 0; !done.load(); ++i) settings.grayscale.store(i % 2);
    });
    CStereoCompositor c;
    for (int i = 0; i < 400; ++i) {
        Picture f = frame;
        const uint8_t *out = c.ComposeFrame(settings, f.data(), W, H);
        ASSERT_NE(out, nullptr);
        const Picture got(out, out + plain.size());
        ASSERT_TRUE(got == plain || got == gray) << "frame " << i;
    }
    done = true;
    app.join();
}

}  // namespace
}  // namespace strevo
