// CCompositionPlan: one entry gives, for every path, the picture the frame path made before it had
// a plan, byte for byte: views moved by a pass over the whole converted frame (ShiftViews), then
// composed. The plan moves them as the rows are read or converted instead.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pipeline/composition_plan.h"
#include "test_util.h"

namespace strevo {
namespace {

// A decoded frame of random samples: the subtype's planes packed in one buffer, a 32-bit frame with
// rows a little longer than its pixels (as a decoder's stride may be).
struct TestFrame {
    std::vector<uint8_t> bytes;
    DecodedFrame decoded;

    TestFrame(Subtype subtype, int32_t W, int32_t H, uint32_t seed) {
        decoded.subtype = subtype;
        decoded.width = W;
        decoded.height = H;
        if (subtype == Subtype::RGB32) {
            const int32_t stride = 4 * W + 12;
            bytes = test::RandomBytes(static_cast<size_t>(stride) * H, seed);
            decoded.planes.plane[0] = bytes.data();
            decoded.planes.stride[0] = stride;
        } else {
            bytes.resize(CColorSpaceConverter::PackedLayout(subtype, W, H, nullptr, &decoded.planes));
            test::FillRandom(bytes.data(), bytes.size(), seed);
            CColorSpaceConverter::PackedLayout(subtype, W, H, bytes.data(), &decoded.planes);
        }
    }
};

// The picture as the frame path composed it before: the branches it chose, the views moved in a
// whole 32-bit copy of the frame first.
std::vector<uint8_t> TwoPassPicture(const OwnRendererSettings &s, const TestFrame &frame) {
    const DecodedFrame &d = frame.decoded;
    const int32_t W = d.width, H = d.height, w = PresentedWidth(s), h = PresentedHeight(s);
    const bool scaled = w != s.width || h != s.height;
    CColorSpaceConverter converter(W, H, d.subtype);
    CStereoCompositor compositor;
    std::vector<uint8_t> packed(4 * static_cast<size_t>(W) * H);
    if (d.subtype == Subtype::RGB32)
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(packed.data() + 4 * static_cast<size_t>(W) * y, d.planes.plane[0] + d.planes.stride[0] * y,
                        4 * static_cast<size_t>(W));
    const uint8_t *out = nullptr;
    if (compositor.ShiftsViews(s, W, H)) {
        uint8_t *whole = d.subtype == Subtype::RGB32 ? packed.data() : converter.Convert(d.planes);
        compositor.ShiftViews(s, whole, W, H);
        out = scaled ? compositor.ComposeShown(s, whole, W, H, ptrdiff_t{4} * W, w, h)
                     : compositor.ComposeFrame(s, whole, W, H);
    } else if (d.subtype == Subtype::RGB32) {
        out = scaled ? compositor.ComposeShown(s, d.planes.plane[0], W, H, d.planes.stride[0], w, h)
                     : compositor.ComposeFrame(s, packed.data(), W, H);
    } else {
        out = scaled ? compositor.ConvertAndComposeShown(converter, d.planes, s, w, h)
                     : compositor.ConvertAndCompose(converter, d.planes, s);
    }
    if (out == nullptr) return {};
    return std::vector<uint8_t>(out, out + 4 * static_cast<size_t>(w) * h);
}

const char *PathName(CompositionPath path) {
    switch (path) {
        case CompositionPath::Drop: return "drop";
        case CompositionPath::Sphere: return "sphere";
        case CompositionPath::WholeFrame: return "whole frame";
        case CompositionPath::MovedWhileRead: return "moved while read";
        case CompositionPath::PackedShown: return "packed shown";
        case CompositionPath::PackedFull: return "packed full";
        case CompositionPath::ConvertedShown: return "converted shown";
        case CompositionPath::ConvertedFull: return "converted full";
    }
    return "?";
}

struct PlanCase {
    const char *name;
    Subtype subtype;
    int32_t W, H, mode, view;
    int32_t output;  // display output; its picture is outW x outH
    int32_t parallax, vertical, swap, gray, dubois;
    int32_t outW, outH;      // a display output's picture, or a picture shown smaller (0: the mode's size)
    CompositionPath path;    // the path the plan takes
};

constexpr int32_t kLR = STREVO_MODE_LEFT_RIGHT, kTB = STREVO_MODE_TOP_BOTTOM;
constexpr int32_t kRC = STREVO_VIEW_RED_CYAN, kBY = STREVO_VIEW_BLUE_YELLOW, kGM = STREVO_VIEW_GREEN_MAGENTA;
constexpr CompositionPath kMoved = CompositionPath::MovedWhileRead, kWhole = CompositionPath::WholeFrame;

const PlanCase kCases[] = {
    // Anaglyphs at full size: the views are moved as their rows are read.
    {"i420_sbs_parallax", Subtype::I420, 64, 24, kLR, kRC, 0, 6, 0, 0, 0, 0, 0, 0, kMoved},
    {"i420_sbs_both_swapped", Subtype::I420, 66, 22, kLR, kRC, 0, -7, 3, 1, 0, 0, 0, 0, kMoved},
    {"i420_odd_sizes", Subtype::I420, 65, 21, kLR, kBY, 0, 9, -5, 0, 0, 0, 0, 0, kMoved},
    {"yv12_dubois_gray", Subtype::YV12, 48, 18, kLR, kGM, 0, 4, 1, 0, 1, 1, 0, 0, kMoved},
    {"nv12_top_bottom", Subtype::NV12, 64, 24, kTB, kRC, 0, 4, 3, 0, 0, 0, 0, 0, kMoved},
    {"yuy2_top_bottom_odd_swapped_gray", Subtype::YUY2, 64, 23, kTB, kGM, 0, -3, -2, 1, 1, 0, 0, 0, kMoved},
    {"rgb32_sbs", Subtype::RGB32, 64, 24, kLR, kRC, 0, 6, 2, 0, 0, 0, 0, 0, kMoved},
    {"rgb24_sbs_clamped", Subtype::RGB24, 40, 16, kLR, kRC, 0, 100, -100, 0, 0, 0, 0, 0, kMoved},
    {"i420_vertical_only", Subtype::I420, 64, 24, kLR, kRC, 0, 0, -4, 0, 0, 0, 0, 0, kMoved},
    // Moved views elsewhere: the whole frame is moved first.
    {"i420_sbs_shown_smaller", Subtype::I420, 64, 24, kLR, kRC, 0, 6, 2, 0, 0, 0, 16, 12, kWhole},
    {"rgb32_sbs_shown_smaller", Subtype::RGB32, 64, 24, kLR, kRC, 0, -6, 0, 1, 0, 0, 20, 15, kWhole},
    {"i420_rows_output", Subtype::I420, 64, 24, kLR, kRC, STREVO_DISPLAY_ROWS, 6, 2, 0, 0, 0, 40, 20, kWhole},
    {"nv12_frame_packing", Subtype::NV12, 64, 24, kLR, STREVO_VIEW_FIRST, STREVO_DISPLAY_FRAME_PACKING, -4, 1, 1, 0, 0,
     32, 50, kWhole},
    {"i420_odd_width_shown_smaller", Subtype::I420, 65, 21, kLR, kRC, 0, 7, -3, 1, 0, 0, 20, 10, kWhole},
    {"yuy2_odd_height_columns_output", Subtype::YUY2, 64, 23, kTB, kBY, STREVO_DISPLAY_COLUMNS, -5, 2, 0, 1, 0, 30, 17,
     kWhole},
    {"i420_rearranged", Subtype::I420, 64, 24, STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM, kRC, 0, 4, 2, 0, 0, 0, 0, 0, kWhole},
    // Views that stay: the paths without a move.
    {"i420_still", Subtype::I420, 64, 24, kLR, kRC, 0, 0, 0, 0, 0, 0, 0, 0, CompositionPath::ConvertedFull},
    {"i420_one_view_ignores_parallax", Subtype::I420, 64, 24, kLR, STREVO_VIEW_FIRST, 0, 6, 2, 0, 0, 0, 0, 0,
     CompositionPath::ConvertedFull},
    {"i420_still_output", Subtype::I420, 64, 24, kLR, kRC, STREVO_DISPLAY_COLUMNS, 0, 0, 0, 0, 0, 40, 20,
     CompositionPath::ConvertedFull},
    {"i420_still_shown_smaller", Subtype::I420, 64, 24, kLR, kRC, 0, 0, 0, 0, 0, 0, 16, 12,
     CompositionPath::ConvertedShown},
    {"rgb32_still", Subtype::RGB32, 64, 24, kLR, kRC, 0, 0, 0, 0, 0, 0, 0, 0, CompositionPath::PackedFull},
    {"rgb32_still_shown_smaller", Subtype::RGB32, 64, 24, kLR, kRC, 0, 0, 0, 0, 0, 0, 16, 12,
     CompositionPath::PackedShown},
};

void Configure(OwnRendererSettings &s, const PlanCase &c) {
    s.mode = c.mode;
    s.view = c.view;
    s.grayscale = c.gray;
    s.colours = c.dubois;
    s.swapViews = c.swap;
    s.parallax = c.parallax;
    s.verticalShift = c.vertical;
    s.displayOutput = c.output;
    if (c.output != 0) {
        s.width = c.outW, s.height = c.outH;
        s.screenX = 1;
    } else {
        StereoOutputSize(c.mode, c.view, c.W, c.H, &s.width, &s.height);
        if (c.outW > 0) s.shownWidth = c.outW, s.shownHeight = c.outH;
    }
}

// One plan serves the whole table: each case changes its settings or sizes, so it is made again,
// and each is run twice (the second time on the plan as made) into the plan's memory and into a
// target of the picture's size, which nothing is written around.
TEST(CompositionPlan, EveryPathGivesTheTwoPassPicture) {
    CCompositionPlan plan;
    for (const PlanCase &c : kCases) {
        SCOPED_TRACE(c.name);
        OwnRendererSettings s;
        Configure(s, c);
        const TestFrame frame(c.subtype, c.W, c.H, static_cast<uint32_t>(c.W * 131 + c.H + c.parallax));
        const std::vector<uint8_t> want = TwoPassPicture(s, frame);
        ASSERT_FALSE(want.empty());
        CColorSpaceConverter converter(c.W, c.H, c.subtype);
        for (int run = 0; run < 2; ++run) {
            test::Guarded target(want.size(), 4);
            uint8_t *into = run == 0 ? nullptr : target.data();
            const uint8_t *got = plan.Run(s, SphereView{}, converter, frame.decoded, into);
            EXPECT_STREQ(PathName(plan.Path()), PathName(c.path));
            ASSERT_NE(got, nullptr);
            size_t first = 0;
            while (first < want.size() && got[first] == want[first]) ++first;
            ASSERT_EQ(first, want.size()) << "run " << run << ": first differing pixel " << first / 4 << " of rows of "
                                          << PresentedWidth(s);
            EXPECT_TRUE(target.GuardsIntact());
        }
    }
}

// Views moved while read take memory once: later frames of the same plan allocate nothing, and a
// frame the plan cannot read is dropped.
TEST(CompositionPlan, MovedViewsReuseMemoryAndRefuseMissingPlanes) {
    const PlanCase &c = kCases[1];
    OwnRendererSettings s;
    Configure(s, c);
    const TestFrame frame(c.subtype, c.W, c.H, 7);
    CColorSpaceConverter converter(c.W, c.H, c.subtype);
    CCompositionPlan plan;
    ASSERT_NE(plan.Run(s, SphereView{}, converter, frame.decoded, nullptr), nullptr);
    const size_t allocations = plan.Compositor().Allocations();
    for (int i = 0; i < 3; ++i) ASSERT_NE(plan.Run(s, SphereView{}, converter, frame.decoded, nullptr), nullptr);
    EXPECT_EQ(plan.Compositor().Allocations(), allocations);
    DecodedFrame missing = frame.decoded;
    missing.planes.plane[2] = nullptr;
    EXPECT_EQ(plan.Run(s, SphereView{}, converter, missing, nullptr), nullptr);
    DecodedFrame empty = frame.decoded;
    empty.width = 0;
    EXPECT_EQ(plan.Run(s, SphereView{}, converter, empty, nullptr), nullptr);
    EXPECT_EQ(plan.Path(), CompositionPath::Drop);
}

}  // namespace
}  // namespace strevo
