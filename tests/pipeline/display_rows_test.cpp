// Display outputs composed from a decoded frame whose view rows are converted as the output reads
// them give the picture composed from the whole converted frame, byte for byte: every output, every
// converted subtype, odd sizes, views that start off a chroma pair, swapped views, grayscale,
// ghost-busting, views scaled up and squeezed, decoder strides, and nothing written around the
// picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pipeline/area_scale.h"
#include "pipeline/composition_plan.h"
#include "pipeline/stereo_compositor.h"
#include "swscale_reference.h"
#include "test_util.h"

namespace strevo {
namespace {

// A decoded frame of random samples whose planes' rows are a few bytes longer than their samples.
struct StridedFrame {
    std::vector<std::vector<uint8_t>> planes;
    SourceFrame source;

    StridedFrame(Subtype subtype, int32_t W, int32_t H, uint32_t seed) {
        SourceFrame packed;
        CColorSpaceConverter::PackedLayout(subtype, W, H, nullptr, &packed);
        const bool is420 = subtype == Subtype::I420 || subtype == Subtype::YV12 || subtype == Subtype::NV12;
        for (int i = 0; i < 3 && packed.stride[i] > 0; ++i) {
            const int32_t rows = i == 0 || !is420 ? H : (H + 1) / 2;
            const int32_t stride = packed.stride[i] + 24;
            planes.push_back(test::RandomBytes(static_cast<size_t>(stride) * rows, seed + 31 * static_cast<uint32_t>(i)));
            source.plane[i] = planes.back().data();
            source.stride[i] = stride;
        }
    }
};

struct DisplayCase {
    const char *name;
    Subtype subtype;
    int32_t W, H, mode, output;
    int32_t w, h;  // the picture
    int32_t swap, gray;
    float crosstalk;
    bool readsRows;  // rows are converted as read (else the whole frame is converted first)
};

constexpr int32_t kLR = STREVO_MODE_LEFT_RIGHT, kTB = STREVO_MODE_TOP_BOTTOM;
constexpr int32_t kRows = STREVO_DISPLAY_ROWS, kColumns = STREVO_DISPLAY_COLUMNS,
                  kChecker = STREVO_DISPLAY_CHECKERBOARD, kSbsHalf = STREVO_DISPLAY_SIDE_BY_SIDE_HALF,
                  kTbHalf = STREVO_DISPLAY_TOP_BOTTOM_HALF, kPacking = STREVO_DISPLAY_FRAME_PACKING;

const DisplayCase kCases[] = {
    // Each output at the views' own size (frame packing: two views and the band).
    {"i420_rows", Subtype::I420, 64, 24, kLR, kRows, 32, 24, 0, 0, 0, true},
    {"i420_columns", Subtype::I420, 64, 24, kLR, kColumns, 32, 24, 0, 0, 0, true},
    {"i420_checkerboard_swapped", Subtype::I420, 64, 24, kLR, kChecker, 32, 24, 1, 0, 0, true},
    {"i420_side_by_side_half", Subtype::I420, 64, 24, kLR, kSbsHalf, 32, 24, 0, 0, 0, true},
    {"i420_top_bottom_half_gray", Subtype::I420, 64, 24, kLR, kTbHalf, 32, 24, 0, 1, 0, true},
    {"i420_frame_packing", Subtype::I420, 64, 48, kLR, kPacking, 32, 98, 0, 0, 0, true},
    // Frame packing squeezed: each view averaged from bands of converted rows.
    {"i420_frame_packing_squeezed", Subtype::I420, 64, 48, kLR, kPacking, 32, 40, 0, 0, 0, true},
    {"yv12_frame_packing_squeezed_swapped_gray", Subtype::YV12, 64, 48, kLR, kPacking, 32, 40, 1, 1, 0, true},
    {"nv12_frame_packing_squeezed_narrower", Subtype::NV12, 96, 64, kLR, kPacking, 40, 50, 0, 0, 0, true},
    {"i420_frame_packing_squeezed_crosstalk", Subtype::I420, 64, 48, kLR, kPacking, 32, 40, 0, 0, 7.5f, true},
    {"i420_top_bottom_frame_packing_squeezed", Subtype::I420, 40, 100, kTB, kPacking, 40, 40, 0, 0, 0, true},
    // One place squeezed past half, the other halved exactly: the halved one by libyuv's box.
    {"i420_top_bottom_half_one_place_halved", Subtype::I420, 64, 20, kLR, kTbHalf, 16, 19, 0, 0, 0, true},
    // Other subtypes.
    {"yuy2_rows_crosstalk", Subtype::YUY2, 64, 24, kLR, kRows, 32, 24, 0, 0, 5.0f, true},
    {"nv12_columns_gray", Subtype::NV12, 64, 24, kLR, kColumns, 32, 24, 0, 1, 0, true},
    {"rgb24_checkerboard", Subtype::RGB24, 64, 24, kLR, kChecker, 32, 24, 0, 0, 0, true},
    {"rgb565_side_by_side_half_swapped", Subtype::RGB565, 64, 24, kLR, kSbsHalf, 32, 24, 1, 0, 0, true},
    {"rgb555_frame_packing_squeezed", Subtype::RGB555, 64, 48, kLR, kPacking, 32, 40, 0, 0, 0, true},
    // Views one above the other, the second starting on an odd row.
    {"i420_top_bottom_odd_rows", Subtype::I420, 32, 50, kTB, kRows, 32, 25, 0, 0, 0, true},
    {"i420_top_bottom_odd_side_by_side_half_crosstalk", Subtype::I420, 32, 50, kTB, kSbsHalf, 32, 25, 1, 0, 10.0f, true},
    // Odd widths: the second view on an even column (read as rows), or on an odd one (whole frame).
    {"i420_odd_width_columns", Subtype::I420, 65, 21, kLR, kColumns, 32, 21, 0, 0, 0, true},
    {"i420_second_view_on_odd_column", Subtype::I420, 66, 21, kLR, kRows, 33, 21, 0, 0, 0, false},
    {"yuy2_second_view_on_odd_column", Subtype::YUY2, 66, 21, kLR, kChecker, 33, 21, 1, 0, 0, false},
    {"rgb24_second_view_on_odd_column", Subtype::RGB24, 66, 21, kLR, kColumns, 33, 21, 0, 0, 0, true},
    // Views scaled up and between sizes: rows blended from two converted rows.
    {"i420_rows_scaled_up", Subtype::I420, 64, 24, kLR, kRows, 70, 53, 0, 0, 0, true},
    {"i420_columns_scaled_up_crosstalk_gray", Subtype::I420, 64, 24, kLR, kColumns, 45, 37, 1, 1, 5.0f, true},
    {"nv12_top_bottom_half_scaled", Subtype::NV12, 64, 48, kLR, kTbHalf, 50, 40, 0, 0, 0, true},
};

void Configure(OwnRendererSettings &s, const DisplayCase &c) {
    s.mode = c.mode;
    s.view = STREVO_VIEW_RED_CYAN;
    s.displayOutput = c.output;
    s.width = c.w;
    s.height = c.h;
    s.screenX = 1;
    s.screenY = 2;
    s.swapViews = c.swap;
    s.grayscale = c.gray;
    s.crosstalk = c.crosstalk;
}

TEST(DisplayRows, ConvertedAsReadGiveTheWholeFramePicture) {
    CStereoCompositor compositor;  // one for every case: plans and kept rows follow each change
    CCompositionPlan plan;
    for (const DisplayCase &c : kCases) {
        SCOPED_TRACE(c.name);
        OwnRendererSettings s;
        Configure(s, c);
        EXPECT_EQ(CStereoCompositor::ReadsDisplayRowsConverted(s, c.subtype, c.W, c.H), c.readsRows);
        const size_t bytes = 4 * static_cast<size_t>(c.w) * c.h;
        // Two frames, so a row kept from the first never shows in the second.
        for (uint32_t seed : {1u, 2u}) {
            const StridedFrame frame(c.subtype, c.W, c.H, seed * 977 + static_cast<uint32_t>(c.W));
            CColorSpaceConverter whole(c.W, c.H, c.subtype);
            CStereoCompositor reference;
            const uint8_t *want = reference.ComposeDisplay(s, whole.Convert(frame.source), c.W, c.H);
            ASSERT_NE(want, nullptr);

            CColorSpaceConverter converter(c.W, c.H, c.subtype);
            test::Guarded target(bytes, 4);
            ASSERT_EQ(compositor.ConvertAndComposeDisplay(converter, frame.source, s, target.data()), target.data());
            EXPECT_EQ(std::memcmp(target.data(), want, bytes), 0) << "frame " << seed;
            EXPECT_TRUE(target.GuardsIntact());

            // The renderer's one entry takes the same road, into its target or memory of its own.
            const DecodedFrame decoded{frame.source, c.subtype, c.W, c.H};
            const uint8_t *run = plan.Run(s, SphereView{}, converter, decoded, nullptr);
            EXPECT_EQ(plan.Path(), CompositionPath::ConvertedFull);
            ASSERT_NE(run, nullptr);
            EXPECT_EQ(std::memcmp(run, want, bytes), 0) << "frame " << seed << " through the plan";
        }
    }
}

// A 32-bit frame with a decoder's stride is read where it lies, into the picture its packed copy
// gives.
TEST(DisplayRows, StridedFrameReadWhereItLies) {
    const int32_t W = 64, H = 48, stride = 4 * W + 20;
    const std::vector<uint8_t> strided = test::RandomBytes(static_cast<size_t>(stride) * H, 11);
    std::vector<uint8_t> packed(4 * static_cast<size_t>(W) * H);
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(packed.data() + 4 * static_cast<size_t>(W) * y, strided.data() + static_cast<size_t>(stride) * y,
                    4 * static_cast<size_t>(W));
    CCompositionPlan plan;
    for (int32_t output = kRows; output <= kPacking; ++output) {
        SCOPED_TRACE(output);
        const DisplayCase c{"rgb32", Subtype::RGB32, W, H, kLR, output, 32, output == kPacking ? 40 : 48, 0, 0, 0, false};
        OwnRendererSettings s;
        Configure(s, c);
        const size_t bytes = 4 * static_cast<size_t>(c.w) * c.h;
        CStereoCompositor reference;
        const uint8_t *want = reference.ComposeDisplay(s, packed.data(), W, H);
        ASSERT_NE(want, nullptr);
        test::Guarded target(bytes);
        CColorSpaceConverter converter(W, H, Subtype::RGB32);
        SourceFrame planes;
        planes.plane[0] = strided.data();
        planes.stride[0] = stride;
        const DecodedFrame decoded{planes, Subtype::RGB32, W, H};
        ASSERT_EQ(plan.Run(s, SphereView{}, converter, decoded, target.data()), target.data());
        EXPECT_EQ(std::memcmp(target.data(), want, bytes), 0);
        EXPECT_TRUE(target.GuardsIntact());
    }
    // A stride shorter than a row is refused.
    CStereoCompositor compositor;
    OwnRendererSettings s;
    Configure(s, {"short", Subtype::RGB32, W, H, kLR, kRows, 32, 48, 0, 0, 0, false});
    EXPECT_EQ(compositor.ComposeDisplay(s, strided.data(), W, H, nullptr, 4 * W - 4), nullptr);
}

// Planes the converter refuses drop the frame; kept rows and bands take memory once.
TEST(DisplayRows, RefusedPlanesDropAndMemoryIsReused) {
    const DisplayCase &c = kCases[6];  // frame packing squeezed: bands and kept rows
    OwnRendererSettings s;
    Configure(s, c);
    const StridedFrame frame(c.subtype, c.W, c.H, 5);
    CColorSpaceConverter converter(c.W, c.H, c.subtype);
    CStereoCompositor compositor;
    ASSERT_NE(compositor.ConvertAndComposeDisplay(converter, frame.source, s), nullptr);
    const size_t allocations = compositor.Allocations();
    for (int i = 0; i < 3; ++i) ASSERT_NE(compositor.ConvertAndComposeDisplay(converter, frame.source, s), nullptr);
    EXPECT_EQ(compositor.Allocations(), allocations);
    SourceFrame missing = frame.source;
    missing.plane[1] = nullptr;
    EXPECT_EQ(compositor.ConvertAndComposeDisplay(converter, missing, s), nullptr);
    SourceFrame shortStride = frame.source;
    shortStride.stride[0] = c.W - 1;
    EXPECT_EQ(compositor.ConvertAndComposeDisplay(converter, shortStride, s), nullptr);
    CStereoCompositor bounded;  // kept rows alone need more than this
    bounded.SetBufferLimit(64);
    EXPECT_EQ(bounded.ConvertAndComposeDisplay(converter, frame.source, s), nullptr);
}

// Views squeezed into a frame-packed picture are averaged over the rows each picture row covers,
// in 8-bit weights: within two levels of the exact area mean (14-bit weights) on random detail and
// hard edges, and as close to FFmpeg's area scaler as that mean is.
TEST(DisplayRows, SqueezedViewsStayWithTheAreaMean) {
    struct Squeeze {
        int32_t vw, vh, h;  // a view, and the frame-packed picture's height
    };
    for (const Squeeze &q : {Squeeze{96, 1080 / 8, 1080 / 8}, Squeeze{64, 100, 49}, Squeeze{33, 77, 20}, Squeeze{40, 45, 21}}) {
        SCOPED_TRACE(std::to_string(q.vw) + "x" + std::to_string(q.vh) + " into " + std::to_string(q.h));
        const int32_t W = 2 * q.vw, H = q.vh;
        // A left view of random detail, a right view of hard horizontal bars.
        std::vector<uint8_t> frame = test::RandomBytes(4 * static_cast<size_t>(W) * H, 3);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = q.vw; x < W; ++x)
                std::memset(frame.data() + 4 * (static_cast<size_t>(y) * W + x), (y / 2) % 2 == 0 ? 255 : 0, 3);
        OwnRendererSettings s;
        s.mode = STREVO_MODE_LEFT_RIGHT;
        s.displayOutput = STREVO_DISPLAY_FRAME_PACKING;
        s.width = q.vw;
        s.height = q.h;
        CStereoCompositor compositor;
        const uint8_t *picture = compositor.ComposeDisplay(s, frame.data(), W, H);
        ASSERT_NE(picture, nullptr);
        PixelRect places[2];
        DisplayViewRects(*ActiveDisplayOutput(s.mode, s.displayOutput), s.width, s.height, places);
        ASSERT_LT(2 * places[0].Height(), q.vh);  // squeezed past half: averaged, not sampled
        for (int v = 0; v < 2; ++v) {
            const int32_t ph = places[v].Height();
            std::vector<uint8_t> view(4 * static_cast<size_t>(q.vw) * q.vh), exact(4 * static_cast<size_t>(q.vw) * ph);
            for (int32_t y = 0; y < q.vh; ++y)
                std::memcpy(view.data() + 4 * static_cast<size_t>(q.vw) * y,
                            frame.data() + 4 * (static_cast<size_t>(y) * W + static_cast<size_t>(v) * q.vw), 4u * q.vw);
            CAreaScaler area;
            ASSERT_TRUE(area.Scale(view.data(), 4 * q.vw, q.vw, q.vh, exact.data(), 4 * q.vw, q.vw, ph, 4));
            const std::vector<uint8_t> ffmpeg = test::FfmpegScaled(view.data(), q.vw, q.vh, q.vw, ph, SWS_AREA);
            ASSERT_FALSE(ffmpeg.empty());
            int worst = 0;
            double offExact = 0, offFfmpeg = 0, exactOffFfmpeg = 0;
            for (int32_t y = 0; y < ph; ++y)
                for (int32_t x = 0; x < q.vw; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const size_t at = 4 * (static_cast<size_t>(y) * q.vw + x) + c;
                        const int got = picture[4 * (static_cast<size_t>(places[v].top + y) * s.width + x) + c];
                        worst = std::max(worst, std::abs(got - exact[at]));
                        offExact += std::abs(got - exact[at]);
                        offFfmpeg += std::abs(got - ffmpeg[at]);
                        exactOffFfmpeg += std::abs(exact[at] - ffmpeg[at]);
                    }
            const double samples = 3.0 * q.vw * ph;
            EXPECT_LE(worst, 2) << "view " << v;
            EXPECT_LE(offExact / samples, 1.0) << "view " << v;
            EXPECT_LE(offFfmpeg / samples, exactOffFfmpeg / samples + 0.5) << "view " << v;
        }
    }
}

}  // namespace
}  // namespace strevo
