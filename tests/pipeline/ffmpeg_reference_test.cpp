// The anaglyphs by Dubois's matrices and the swapped views against FFmpeg's stereo3d filter (the
// ffmpeg program), on the same RGB frame: left/right and top/bottom frames, left or right view
// first, every glasses colour, and grayscale (FFmpeg gets the grayed views as its input).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "ffmpeg_reference.h"
#include "pipeline/kernels.h"
#include "pipeline/stereo_compositor.h"
#include "test_util.h"

namespace strevo {
namespace {

// An RGB24 frame of structured content with sharp edges and every level: gradients, blocks and noise.
std::vector<uint8_t> TestFrameRgb(int W, int H, uint32_t seed) {
    std::vector<uint8_t> rgb(3u * W * H);
    const std::vector<uint8_t> noise = test::RandomBytes(rgb.size(), seed);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            uint8_t *p = &rgb[3u * (y * W + x)];
            const size_t i = 3u * (y * W + x);
            switch ((x / 8 + y / 4) % 4) {
                case 0: p[0] = noise[i], p[1] = noise[i + 1], p[2] = noise[i + 2]; break;
                case 1: p[0] = static_cast<uint8_t>(x * 255 / W), p[1] = static_cast<uint8_t>(y * 255 / H), p[2] = 255; break;
                case 2: p[0] = 255, p[1] = 255, p[2] = static_cast<uint8_t>(noise[i] & 0x0F); break;
                default: p[0] = noise[i] & 0xF0, p[1] = 0, p[2] = noise[i + 2] | 0x80; break;
            }
        }
    }
    return rgb;
}

// Runs ffmpeg's stereo3d=in:out on a raw RGB24 frame; returns its raw RGB24 output, empty on failure.
std::vector<uint8_t> FfmpegStereo3d(const std::vector<uint8_t> &rgb, int W, int H, const std::string &in,
                                    const std::string &out) {
    return test::FfmpegStereo3d(rgb, "rgb24", W, H, in, out);
}

std::vector<uint8_t> ToBgra(const std::vector<uint8_t> &rgb) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) out.insert(out.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 255});
    return out;
}

// (b + g + r) / 3 in every channel, as the grayscale setting grays each view before the matrix.
std::vector<uint8_t> GrayRgb(std::vector<uint8_t> rgb) {
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        rgb[i] = rgb[i + 1] = rgb[i + 2] = static_cast<uint8_t>((rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3);
    return rgb;
}

struct ReferenceCase {
    const char *label;
    int mode, view, swap, gray;
    const char *in, *out;  // FFmpeg's input layout and anaglyph
};

class FfmpegReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(FfmpegReference, MatchesStereo3dWithinOne) {
    const ReferenceCase &c = GetParam();
    const int W = c.mode == STREVO_MODE_LEFT_RIGHT ? 160 : 80, H = c.mode == STREVO_MODE_LEFT_RIGHT ? 36 : 72;
    const std::vector<uint8_t> rgb = TestFrameRgb(W, H, static_cast<uint32_t>(c.view * 7 + c.swap));
    const std::vector<uint8_t> expected = FfmpegStereo3d(c.gray ? GrayRgb(rgb) : rgb, W, H, c.in, c.out);
    int w = 0, h = 0;
    StereoOutputSize(c.mode, c.view, W, H, &w, &h);
    ASSERT_EQ(expected.size(), 3u * w * h) << "ffmpeg (Debian package ffmpeg) did not run or gave another size";
    for (int l = 0; l < static_cast<int>(SimdLevel::Count); ++l) {
        if (!SetActiveSimdLevel(static_cast<SimdLevel>(l))) continue;
        OwnRendererSettings s;
        s.mode = c.mode;
        s.view = c.view;
        s.grayscale = c.gray;
        s.colours = static_cast<int32_t>(AnaglyphColours::Dubois);
        s.swapViews = c.swap;
        s.width = w;
        s.height = h;
        std::vector<uint8_t> frame = ToBgra(rgb);
        CStereoCompositor compositor;
        const uint8_t *picture = compositor.ComposeFrame(s, frame.data(), W, H);
        ASSERT_NE(picture, nullptr);
        int worst = 0;
        for (int i = 0; i < w * h; ++i)
            for (int ch = 0; ch < 3; ++ch)
                worst = std::max(worst, std::abs(picture[4 * i + 2 - ch] - expected[3 * i + ch]));
        EXPECT_LE(worst, 1) << ActiveKernels().name;
    }
    SetActiveSimdLevel(DetectedSimdLevel());
}

INSTANTIATE_TEST_SUITE_P(
    Dubois, FfmpegReference,
    ::testing::Values(ReferenceCase{"LeftRightRedCyan", 1, 1, 0, 0, "sbsl", "arcd"},
                      ReferenceCase{"LeftRightGreenMagenta", 1, 2, 0, 0, "sbsl", "agmd"},
                      ReferenceCase{"LeftRightBlueYellow", 1, 0, 0, 0, "sbsl", "aybd"},
                      ReferenceCase{"TopBottomRedCyan", 2, 1, 0, 0, "abl", "arcd"},
                      ReferenceCase{"TopBottomBlueYellow", 2, 0, 0, 0, "abl", "aybd"},
                      ReferenceCase{"SwappedLeftRightRedCyan", 1, 1, 1, 0, "sbsr", "arcd"},
                      ReferenceCase{"SwappedLeftRightGreenMagenta", 1, 2, 1, 0, "sbsr", "agmd"},
                      ReferenceCase{"SwappedTopBottomBlueYellow", 2, 0, 1, 0, "abr", "aybd"},
                      ReferenceCase{"SwappedTopBottomGreenMagenta", 2, 2, 1, 0, "abr", "agmd"},
                      ReferenceCase{"GrayLeftRightRedCyan", 1, 1, 0, 1, "sbsl", "arcd"},
                      ReferenceCase{"GraySwappedTopBottomGreenMagenta", 2, 2, 1, 1, "abr", "agmd"}),
    [](const auto &p) { return std::string(p.param.label); });

// Swapped views with the channel-copy colours and the single views equal FFmpeg's right-first
// input too: its mono left view (ml) of a right-first frame is the right view of the file.
TEST(FfmpegReferenceSwap, SingleViewsOfRightFirstFrames) {
    const int W = 96, H = 40;
    const std::vector<uint8_t> rgb = TestFrameRgb(W, H, 3);
    for (const auto &[mode, in] : {std::pair{1, "sbsr"}, std::pair{2, "abr"}}) {
        for (const auto &[view, out] : {std::pair{3, "ml"}, std::pair{4, "mr"}}) {
            SCOPED_TRACE(std::string(in) + ":" + out);
            const std::vector<uint8_t> expected = FfmpegStereo3d(rgb, W, H, in, out);
            int w = 0, h = 0;
            StereoOutputSize(mode, view, W, H, &w, &h);
            ASSERT_EQ(expected.size(), 3u * w * h);
            OwnRendererSettings s;
            s.mode = mode;
            s.view = view;
            s.swapViews = 1;
            s.width = w;
            s.height = h;
            std::vector<uint8_t> frame = ToBgra(rgb);
            CStereoCompositor compositor;
            const uint8_t *picture = compositor.ComposeFrame(s, frame.data(), W, H);
            ASSERT_NE(picture, nullptr);
            std::vector<uint8_t> got(picture, picture + 4u * w * h);
            EXPECT_EQ(got, ToBgra(expected));
        }
    }
}

// Interleaved display outputs of unscaled views against FFmpeg's interleaved rows, columns and
// checkerboard (irl, icl, chl with the left eye first, irr, icr, chr with the right), from
// left/right and top/bottom frames stored either eye first. FFmpeg keeps every line of both views
// (its picture is twice as high or wide); a screen line or column shows one eye, so each of ours
// must equal FFmpeg's line or pixel of that eye at that place.
TEST(FfmpegReferenceDisplay, InterleavedOutputs) {
    struct Case {
        int output, screenX, screenY;
        const char *out;
        int ffmpegFirst;  // the eye FFmpeg puts first: 0 left, 1 right
    };
    const int W = 96, H = 40;
    const std::vector<uint8_t> rgb = TestFrameRgb(W, H, 5);
    for (const auto &[mode, in, swap] : {std::tuple{1, "sbsl", 0}, std::tuple{1, "sbsr", 1}, std::tuple{2, "abl", 0},
                                         std::tuple{2, "abr", 1}}) {
        for (const Case &c : {Case{STREVO_DISPLAY_ROWS, 0, 0, "irl", 0}, Case{STREVO_DISPLAY_ROWS, 7, 101, "irr", 1},
                              Case{STREVO_DISPLAY_COLUMNS, 0, 3, "icl", 0}, Case{STREVO_DISPLAY_COLUMNS, -1, 0, "icr", 1},
                              Case{STREVO_DISPLAY_CHECKERBOARD, 2, 4, "chl", 0},
                              Case{STREVO_DISPLAY_CHECKERBOARD, 1, 0, "chr", 1}}) {
            SCOPED_TRACE(std::string(in) + ":" + c.out);
            const std::vector<uint8_t> reference = FfmpegStereo3d(rgb, W, H, in, c.out);
            const int w = mode == 1 ? W / 2 : W, h = mode == 1 ? H : H / 2;
            ASSERT_EQ(reference.size(), 3u * 2 * w * h) << "ffmpeg (Debian package ffmpeg) did not run";
            const int rw = c.output == STREVO_DISPLAY_ROWS ? w : 2 * w;  // FFmpeg's picture width
            OwnRendererSettings s;
            s.mode = mode;
            s.view = STREVO_VIEW_BLUE_YELLOW;  // no matter: the output decides
            s.swapViews = swap;
            s.displayOutput = c.output;
            s.screenX = c.screenX;
            s.screenY = c.screenY;
            s.width = w;
            s.height = h;
            std::vector<uint8_t> frame = ToBgra(rgb);
            CStereoCompositor compositor;
            const uint8_t *picture = compositor.ComposeFrame(s, frame.data(), W, H);
            ASSERT_NE(picture, nullptr);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int sx = c.screenX + x, sy = c.screenY + y;
                    const int eye = (c.output == STREVO_DISPLAY_ROWS ? sy : c.output == STREVO_DISPLAY_COLUMNS ? sx : sx + sy) & 1;
                    const int j = eye ^ c.ffmpegFirst;  // where FFmpeg put that eye's line or pixel
                    const int rx = c.output == STREVO_DISPLAY_ROWS ? x
                                   : c.output == STREVO_DISPLAY_COLUMNS ? 2 * x + j
                                                                        : 2 * x + (j ^ (y & 1));
                    const int ry = c.output == STREVO_DISPLAY_ROWS ? 2 * y + j : y;
                    const uint8_t *e = &reference[3u * (static_cast<size_t>(ry) * rw + rx)];
                    const uint8_t *p = picture + 4u * (static_cast<size_t>(y) * w + x);
                    if (p[2] != e[0] || p[1] != e[1] || p[0] != e[2]) ++wrong;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace
}  // namespace strevo
