// The sphere remap against FFmpeg's v360 (bilinear, flat output) on the same pictures, the stereo
// frames it remaps view by view, and the attribute values it takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "pipeline/kernels.h"
#include "pipeline/sphere_remap.h"
#include "pipeline/stereo_compositor.h"
#include "v360_reference.h"

namespace strevo {
namespace {

constexpr double kMaxMeanDifference = 3.0;  // levels, over the colour channels of pixels inside the picture

struct Difference {
    double mean = 0.0;
    int64_t inside = 0;
    int64_t outsideNotBlack = 0;
};

// Compares a remapped view with v360's: colour channels where the view looks into the picture;
// where it looks outside, the view must be black (v360 repeats the picture's edge there instead).
Difference Compare(const uint8_t *ours, ptrdiff_t stride, const std::vector<uint8_t> &ref, const SphereView &view,
                   int sw, int sh, int w, int h) {
    Difference d;
    double sum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t *p = ours + stride * y + 4 * x;
            const uint8_t *q = &ref[4 * (static_cast<size_t>(y) * w + x)];
            float u = 0, v = 0;
            if (!CSphereRemap::SourcePoint(view, sw, sh, w, h, static_cast<float>(x), static_cast<float>(y), &u, &v)) {
                if (p[0] | p[1] | p[2]) ++d.outsideNotBlack;
                continue;
            }
            ++d.inside;
            for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
        }
    d.mean = d.inside > 0 ? sum / (3.0 * static_cast<double>(d.inside)) : 0.0;
    return d;
}

struct V360Case {
    const char *name;
    int projection;
    float yaw, pitch, fov;
};

// Views across the seam of a full circle (and the edges of a half one), near a pole, and off axis.
const V360Case kV360Cases[] = {
    {"equirect_ahead", 1, 0, 0, 90},
    {"equirect_across_seam", 1, 180, 5, 100},
    {"equirect_seam_behind_left", 1, -170, -20, 120},
    {"equirect_near_north_pole", 1, 30, 85, 90},
    {"equirect_near_south_pole_narrow", 1, -60, -80, 40},
    {"half_off_axis", 2, 40, 20, 90},
    {"half_across_edge", 2, 85, 0, 110},
    {"half_near_pole", 2, -20, -84, 90},
    {"fisheye_off_axis", 3, -30, 15, 90},
    {"fisheye_near_rim_wide", 3, 60, -30, 150},
    {"fisheye_near_pole", 3, 0, 86, 60},
};

class V360Reference : public ::testing::TestWithParam<V360Case> {};

TEST_P(V360Reference, OneViewMatchesV360AtEveryLevel) {
    const V360Case &c = GetParam();
    const int sw = c.projection == 1 ? 768 : 384, sh = 384, w = 400, h = 226;
    const std::vector<uint8_t> picture = test::SphereScene(sw, sh);
    const std::vector<uint8_t> ref = test::FfmpegV360(picture, sw, sh, c.projection, c.yaw, c.pitch, c.fov, w, h);
    ASSERT_FALSE(ref.empty()) << "ffmpeg's v360 did not run";
    const SphereView view{c.projection, c.yaw, c.pitch, c.fov};
    for (int level = 0; level < static_cast<int>(SimdLevel::Count); ++level) {
        if (!SetActiveSimdLevel(static_cast<SimdLevel>(level))) continue;
        CSphereRemap remap;
        ASSERT_TRUE(remap.Plan(view, sw, sh, w, h));
        std::vector<uint8_t> out(size_t{4} * w * h, 0x55);
        remap.Remap(picture.data(), 4 * sw, out.data(), 4 * w);
        const Difference d = Compare(out.data(), 4 * w, ref, view, sw, sh, w, h);
        EXPECT_GT(d.inside, int64_t{w} * h / 4) << ActiveKernels().name;
        EXPECT_LE(d.mean, kMaxMeanDifference) << ActiveKernels().name;
        EXPECT_EQ(d.outsideNotBlack, 0) << ActiveKernels().name;
    }
    SetActiveSimdLevel(DetectedSimdLevel());
}

INSTANTIATE_TEST_SUITE_P(Views, V360Reference, ::testing::ValuesIn(kV360Cases),
                         [](const ::testing::TestParamInfo<V360Case> &p) { return std::string(p.param.name); });

// A stereo frame (each projection's picture for the left eye, the same picture turned a quarter
// around, or mirrored, for the right) remapped view by view into a frame of the same packing, each
// view equal to v360's of its own half; and the anaglyph the compositor makes of that frame mixes
// v360's two views.
TEST(SphereFrame, EachViewOfAStereoFrameMatchesV360) {
    struct Case {
        int32_t mode;
        int projection;
        float yaw, pitch;
    };
    for (const Case &c : {Case{STREVO_MODE_LEFT_RIGHT, 1, 175, 10}, Case{STREVO_MODE_TOP_BOTTOM, 1, -20, 82},
                          Case{STREVO_MODE_LEFT_RIGHT, 2, 30, -20}, Case{STREVO_MODE_LEFT_RIGHT, 3, -40, 30}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " projection " << c.projection);
        const int vw = c.projection == 1 ? 512 : 256, vh = 256;
        const std::vector<uint8_t> left = test::SphereScene(vw, vh);
        std::vector<uint8_t> right(left.size());
        for (int y = 0; y < vh; ++y)
            for (int x = 0; x < vw; ++x)
                std::memcpy(&right[4 * (static_cast<size_t>(y) * vw + x)],
                            &left[4 * (static_cast<size_t>(vh - 1 - y) * vw + (x + vw / 4) % vw)], 4);
        const bool sideBySide = c.mode == STREVO_MODE_LEFT_RIGHT;
        const int W = sideBySide ? 2 * vw : vw, H = sideBySide ? vh : 2 * vh;
        std::vector<uint8_t> frame(size_t{4} * W * H);
        for (int y = 0; y < vh; ++y) {
            const size_t row = size_t{4} * vw;
            uint8_t *l = &frame[size_t{4} * static_cast<size_t>(y) * W];
            uint8_t *r = sideBySide ? l + row : &frame[size_t{4} * static_cast<size_t>(y + vh) * W];
            std::memcpy(l, &left[row * y], row);
            std::memcpy(r, &right[row * y], row);
        }
        // A red/cyan window of 360 x 200: each view is 360 x 200.
        int32_t eyeW = 0, eyeH = 0;
        ASSERT_TRUE(SphereViewSize(c.mode, STREVO_VIEW_RED_CYAN, 0, 360, 200, &eyeW, &eyeH));
        ASSERT_EQ(eyeW, 360);
        ASSERT_EQ(eyeH, 200);
        CSphereFrame sphere;
        const SphereView view{c.projection, c.yaw, c.pitch, 90};
        int32_t fw = 0, fh = 0;
        uint8_t *out = sphere.Remap(view, c.mode, frame.data(), W, H, ptrdiff_t{4} * W, eyeW, eyeH, &fw, &fh);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(fw, sideBySide ? 2 * eyeW : eyeW);
        ASSERT_EQ(fh, sideBySide ? eyeH : 2 * eyeH);
        const std::vector<uint8_t> refs[2] = {test::FfmpegV360(left, vw, vh, c.projection, c.yaw, c.pitch, 90, eyeW, eyeH),
                                              test::FfmpegV360(right, vw, vh, c.projection, c.yaw, c.pitch, 90, eyeW, eyeH)};
        ASSERT_FALSE(refs[0].empty() || refs[1].empty());
        for (int i = 0; i < 2; ++i) {
            const uint8_t *eye = out + (i == 0 ? 0 : sideBySide ? ptrdiff_t{4} * eyeW : ptrdiff_t{4} * fw * eyeH);
            const Difference d = Compare(eye, ptrdiff_t{4} * fw, refs[i], view, vw, vh, eyeW, eyeH);
            EXPECT_LE(d.mean, kMaxMeanDifference) << "view " << i;
            EXPECT_EQ(d.outsideNotBlack, 0) << "view " << i;
        }
        // Red/cyan of the remapped frame: red from the left view, green and blue from the right.
        OwnRendererSettings settings;
        settings.mode = c.mode;
        settings.view = STREVO_VIEW_RED_CYAN;
        settings.width = eyeW;
        settings.height = eyeH;
        CStereoCompositor compositor;
        const uint8_t *picture = compositor.ComposeFrame(settings, out, fw, fh);
        ASSERT_NE(picture, nullptr);
        double sum = 0.0;
        int64_t n = 0;
        for (int y = 0; y < eyeH; ++y)
            for (int x = 0; x < eyeW; ++x) {
                float u, v;
                if (!CSphereRemap::SourcePoint(view, vw, vh, eyeW, eyeH, static_cast<float>(x), static_cast<float>(y), &u, &v))
                    continue;
                const size_t at = 4 * (static_cast<size_t>(y) * eyeW + x);
                sum += std::abs(picture[at + 2] - refs[0][at + 2]) + std::abs(picture[at + 1] - refs[1][at + 1]) +
                       std::abs(picture[at] - refs[1][at]);
                n += 3;
            }
        ASSERT_GT(n, 0);
        EXPECT_LE(sum / static_cast<double>(n), kMaxMeanDifference);
    }
}

// A display output's view is its place in the picture; the modes' views their halves of a frame
// that composes to the picture; the remapped frame is made once and reused.
TEST(SphereFrame, ViewSizesFollowModeAndOutput) {
    struct Case {
        int32_t mode, view, output, width, height, viewWidth, viewHeight;
    };
    const Case cases[] = {
        {STREVO_MODE_FLAT, 0, 0, 1279, 719, 1279, 719},
        {STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, 0, 1280, 720, 1280, 720},
        {STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_FIRST, 0, 801, 600, 801, 600},
        {STREVO_MODE_TOP_BOTTOM, STREVO_VIEW_WHOLE_FRAME, 0, 640, 480, 640, 240},
        {STREVO_MODE_TOP_BOTTOM_TO_SIDE_BY_SIDE, 0, 0, 1281, 720, 640, 720},
        {STREVO_MODE_LEFT_RIGHT, 0, STREVO_DISPLAY_ROWS, 1280, 720, 1280, 720},
        {STREVO_MODE_LEFT_RIGHT, 0, STREVO_DISPLAY_SIDE_BY_SIDE_HALF, 1280, 720, 640, 720},
        {STREVO_MODE_TOP_BOTTOM, 0, STREVO_DISPLAY_FRAME_PACKING, 1920, 2205, 1920, 1080},
    };
    for (const Case &c : cases) {
        int32_t w = 0, h = 0;
        ASSERT_TRUE(SphereViewSize(c.mode, c.view, c.output, c.width, c.height, &w, &h));
        EXPECT_EQ(w, c.viewWidth) << c.mode << "/" << c.view << "/" << c.output;
        EXPECT_EQ(h, c.viewHeight) << c.mode << "/" << c.view << "/" << c.output;
    }
    int32_t w = 0, h = 0;
    EXPECT_FALSE(SphereViewSize(STREVO_MODE_LEFT_RIGHT, 0, 0, 0, 720, &w, &h));

    const std::vector<uint8_t> frame = test::SphereScene(256, 128);
    CSphereFrame sphere;
    int32_t fw = 0, fh = 0;
    for (float yaw : {0.0f, 10.0f, 20.0f, 10.0f})
        ASSERT_NE(sphere.Remap({1, yaw, 0, 90}, STREVO_MODE_FLAT, frame.data(), 256, 128, 1024, 96, 64, &fw, &fh), nullptr);
    EXPECT_EQ(sphere.Allocations(), 1u);
    // Flat is no sphere, and a null frame gives nothing.
    EXPECT_EQ(sphere.Remap({0, 0, 0, 90}, STREVO_MODE_FLAT, frame.data(), 256, 128, 1024, 96, 64, &fw, &fh), nullptr);
    EXPECT_EQ(sphere.Remap({1, 0, 0, 90}, STREVO_MODE_FLAT, nullptr, 256, 128, 1024, 96, 64, &fw, &fh), nullptr);
}

TEST(SphereView, AttributeValuesWrapOrClamp) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bool (*fn)(float, float *);
        float in;
        bool taken;
        float out;
    };
    const Case cases[] = {
        {WrapYaw, 190, true, -170}, {WrapYaw, -190, true, 170}, {WrapYaw, 720 + 45, true, 45},
        {WrapYaw, 180, true, -180}, {WrapYaw, 1e30f, true, 0}, {WrapYaw, nan, false, 0}, {WrapYaw, inf, false, 0},
        {ClampPitch, 95, true, 90}, {ClampPitch, -1e9f, true, -90}, {ClampPitch, -inf, true, -90},
        {ClampPitch, nan, false, 0}, {ClampFieldOfView, 10, true, 20}, {ClampFieldOfView, 200, true, 150},
        {ClampFieldOfView, 75, true, 75}, {ClampFieldOfView, inf, true, 150}, {ClampFieldOfView, nan, false, 0},
    };
    for (const Case &c : cases) {
        float out = 0.0f;
        ASSERT_EQ(c.fn(c.in, &out), c.taken) << c.in;
        if (!c.taken) continue;
        if (c.in == 1e30f) {
            EXPECT_TRUE(out >= -180.0f && out < 180.0f);
        } else {
            EXPECT_FLOAT_EQ(out, c.out) << c.in;
        }
    }
}

}  // namespace
}  // namespace strevo
