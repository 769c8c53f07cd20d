// Layout finding without media: file name tags, the verdict of synthetic pictures (a stereo pair
// at a small disparity against flat pictures whose halves merely look alike), the vote over the
// first pictures, and the proportions the letterbox keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pipeline/layout_detect.h"
#include "pipeline/letterbox.h"
#include "pipeline/stereo_layout.h"
#include "test_util.h"

namespace strevo {
namespace {

// Feeds four helpers with inputs small enough to work out by hand and compares exact verdicts.
// File names go through a table of parameters. Synthetic luma planes pass from Plane through
// Verdict, which shrinks each to a thumbnail before classifying it, and verdicts of that same kind
// are then handed straight to a vote, so the voting rules are tested apart from the picture
// measures. The letterbox tests are linked by one value: the 0.0 given for an unusable aspect is
// an input the rectangle test expects to fill the window.
struct NameCase {
    const char *name;
    FoundLayout layout;
    bool threeD;
    ViewSize size;
};

class NameTags : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTags, AreRead) {
    const NameCase &c = GetParam();
    const NameVerdict v = LayoutFromName(c.name);
    EXPECT_EQ(v.layout, c.layout);
    // Separate from the layout because a name can say one without the other: "Avatar.3D.mkv" is
    // marked as 3D yet leaves the layout Unknown.
    EXPECT_EQ(v.threeD, c.threeD);
    // Stays Unknown unless the tag itself states it: "film.TAB.mkv" gives Unknown,
    // "film{htab}.mkv" gives Half.
    EXPECT_EQ(v.size, c.size);
}

// Cases are named by index because test names may hold only letters, digits and underscores, which
// these file names break.
INSTANTIATE_TEST_SUITE_P(
    Names, NameTags,
    ::testing::Values(NameCase{"Film.2019.1080p.HSBS.x264.mkv", FoundLayout::SideBySideLeft, true, ViewSize::Half},
                      NameCase{"/media/film (Half-SBS).mkv", FoundLayout::SideBySideLeft, true, ViewSize::Half},
                      NameCase{"film_H-SBS_1080p.mp4", FoundLayout::SideBySideLeft, true, ViewSize::Half},
                      NameCase{"film.full-sbs.mkv", FoundLayout::SideBySideLeft, true, ViewSize::Full},
                      NameCase{"holiday-3d-LR.MP4", FoundLayout::SideBySideLeft, true, ViewSize::Unknown},
                      NameCase{"holiday [RL].mkv", FoundLayout::SideBySideRight, true, ViewSize::Unknown},
                      NameCase{"film.TAB.mkv", FoundLayout::TopBottomLeft, true, ViewSize::Unknown},
                      NameCase{"film{htab}.mkv", FoundLayout::TopBottomLeft, true, ViewSize::Half},
                      NameCase{"Film 3D OU 2010.avi", FoundLayout::TopBottomLeft, true, ViewSize::Unknown},
                      NameCase{"film.hou.mkv", FoundLayout::TopBottomLeft, true, ViewSize::Half},
                      NameCase{"film_tb_.mkv", FoundLayout::TopBottomLeft, true, ViewSize::Unknown},
                      NameCase{"Avatar.3D.mkv", FoundLayout::Unknown, true, ViewSize::Unknown},
                      // Tags only count as whole words, and the folder says nothing.
                      NameCase{"/films/SBS/lrg-holiday.mkv", FoundLayout::Unknown, false, ViewSize::Unknown},
                      NameCase{"sbsfilm.mkv", FoundLayout::Unknown, false, ViewSize::Unknown},
                      NameCase{"tabloid.mkv", FoundLayout::Unknown, false, ViewSize::Unknown},
                      NameCase{"3dfx demo.mkv", FoundLayout::Unknown, false, ViewSize::Unknown},
                      NameCase{"", FoundLayout::Unknown, false, ViewSize::Unknown}),
    [](const auto &p) { return "case" + std::to_string(p.index); });

// A textured scene: smooth blobs of several sizes, no repeating pattern.
uint8_t Scene(int x, int y) {
    // The three waves add at most 50 + 40 + 30 = 120 to 128, so values stay within 8 to 248 and
    // the clamp never flattens the texture. Negative x works too, which a negative disparity
    // needs.
    const double v = 128 + 50 * std::sin(x * 0.037 + std::cos(y * 0.021) * 2) + 40 * std::cos(y * 0.053 - x * 0.011) +
                     30 * std::sin((x + y) * 0.09) * std::cos(x * 0.013);
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// A luma plane of W x H made by f(x, y).
template <typename F>
std::vector<uint8_t> Plane(int W, int H, F f) {
    // Widened before multiplying so that the product is formed in size_t. Rows follow each other
    // without padding, which is why Verdict can pass W as the stride.
    std::vector<uint8_t> p(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) p[static_cast<size_t>(y) * W + x] = f(x, y);
    return p;
}

FrameVerdict Verdict(const std::vector<uint8_t> &plane, int W, int H, FrameMeasures *m = nullptr) {
    Thumbnail t;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(MakeThumbnail(plane.data(), 1, W, W, H, &t));
    return ClassifyFrame(t, m);
}

TEST(PictureVerdict, StereoPairsAreFound) {
    const int W = 1920, H = 1080;
    for (int disparity : {0, 4, 12, -9}) {
        SCOPED_TRACE("disparity " + std::to_string(disparity));
        // The right half repeats the scene moved sideways: at disparity 4, column 1000 holds
        // Scene(44, y), the same as column 44 on the left. At -9 the right half starts at
        // Scene(-9, y).
        EXPECT_EQ(Verdict(Plane(W, H, [&](int x, int y) { return x < W / 2 ? Scene(x, y) : Scene(x - W / 2 + disparity, y); }), W, H),
                  FrameVerdict::SideBySide);
        // The halves are stacked here, but the disparity still moves x, because the two views
        // differ sideways however they are packed.
        EXPECT_EQ(Verdict(Plane(W, H, [&](int x, int y) { return y < H / 2 ? Scene(x, y) : Scene(x + disparity, y - H / 2); }), W, H),
                  FrameVerdict::TopBottom);
    }
}

TEST(PictureVerdict, FlatPicturesAreNotStereo) {
    const int W = 1920, H = 1080;
    const std::vector<uint8_t> noise = test::RandomBytes(static_cast<size_t>(W) * H, 5);
    struct Flat {
        const char *label;
        std::vector<uint8_t> plane;
        bool blank;  // too little detail to say anything
    };
    // Likeness of halves alone must not count as stereo. The checkers repeat every 80 columns, so
    // halves 960 apart are identical. The stripes repeat every 97, and 960 leaves 87, so the right
    // half is the left moved by 10 columns, just like a disparity. Stripes and gradient ignore y,
    // so their top and bottom halves match exactly.
    const Flat flats[] = {
        {"scene", Plane(W, H, [](int x, int y) { return Scene(x, y); }), false},
        {"noise", noise, false},
        {"uniform", Plane(W, H, [](int, int) { return uint8_t{77}; }), true},
        // Halves that look alike everywhere: a repeating pattern, stripes, a mirror image.
        {"checkers", Plane(W, H, [](int x, int y) { return uint8_t((x / 40 + y / 40) % 2 ? 230 : 20); }), false},
        {"vertical stripes", Plane(W, H, [](int x, int) { return uint8_t(x % 97 < 40 ? 200 : 30); }), false},
        {"horizontal gradient", Plane(W, H, [W](int x, int) { return uint8_t(x * 255 / W); }), false},
        {"mirror", Plane(W, H, [W](int x, int y) { return Scene(x < W / 2 ? x : W - 1 - x, y); }), false},
        {"upside down", Plane(W, H, [H](int x, int y) { return Scene(x, y < H / 2 ? y : H - 1 - y); }), false},
    };
    for (const Flat &f : flats) {
        FrameMeasures m;
        const FrameVerdict v = Verdict(f.plane, W, H, &m);
        // Blank and Flat must be kept apart because the vote treats them differently: Flat counts
        // against stereo, Blank does not count.
        EXPECT_EQ(v, f.blank ? FrameVerdict::Blank : FrameVerdict::Flat)
            << f.label << ": side by side " << m.sideBySide << " (self " << m.sideBySideSelf << "), top/bottom "
            << m.topBottom << " (self " << m.topBottomSelf << "), detail " << m.detail;
    }
}

TEST(PictureVerdict, ThumbnailReadsStridesDepthsAndRefusesTinyFrames) {
    const int W = 640, H = 360, stride = 2 * W + 24;
    // 16-bit samples of 10 bits in a padded row; the thumbnail equals the one of the 8-bit plane.
    std::vector<uint8_t> wide(static_cast<size_t>(stride) * H), narrow = Plane(W, H, [](int x, int y) { return Scene(x, y); });
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Fills the 10 bits from the low end: 77 becomes 311, stored as bytes 55 and 1, and
            // 255 becomes 1023. The two extra bits are set so that equality also shows they do not
            // reach the thumbnail.
            const int v = narrow[static_cast<size_t>(y) * W + x] << 2 | 3;
            wide[static_cast<size_t>(y) * stride + 2 * x] = static_cast<uint8_t>(v & 0xFF);
            wide[static_cast<size_t>(y) * stride + 2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
    Thumbnail a, b;
    ASSERT_TRUE(MakeThumbnail(narrow.data(), 1, W, W, H, &a));
    ASSERT_TRUE(MakeThumbnail(wide.data(), 2, stride, W, H, &b, 10));
    EXPECT_EQ(0, std::memcmp(a.cell, b.cell, sizeof a.cell));
    // From here the calls must fail, each with one argument spoilt: width, height, plane pointer,
    // then bit depth. They reuse a as target, so the comparison has to come first.
    EXPECT_FALSE(MakeThumbnail(narrow.data(), 1, W, 255, 360, &a));
    EXPECT_FALSE(MakeThumbnail(narrow.data(), 1, W, 640, 143, &a));
    EXPECT_FALSE(MakeThumbnail(nullptr, 1, W, W, H, &a));
    EXPECT_FALSE(MakeThumbnail(narrow.data(), 1, W, W, H, &a, 17));
}

TEST(LayoutVoting, NeedsAgreeingDetailedPictures) {
    // Each call starts a fresh vote. Closing it means no more pictures will come, so the vote must
    // decide on fewer than it would otherwise wait for.
    const auto run = [](std::initializer_list<FrameVerdict> verdicts, bool close) {
        LayoutVote v;
        for (FrameVerdict f : verdicts) v.Add(f);
        if (close) v.Close();
        return v.Result();
    };
    using V = FrameVerdict;
    EXPECT_EQ(run({V::SideBySide, V::SideBySide}, false), FoundLayout::Unknown);  // too early
    // The Blank is passed over, leaving three detailed pictures, two of which agree; one Flat
    // among them does not overturn the pair.
    EXPECT_EQ(run({V::SideBySide, V::SideBySide, V::Blank, V::Flat}, false), FoundLayout::SideBySideLeft);
    EXPECT_EQ(run({V::TopBottom, V::TopBottom, V::TopBottom}, false), FoundLayout::TopBottomLeft);
    EXPECT_EQ(run({V::SideBySide, V::Flat, V::Flat}, false), FoundLayout::Flat);
    EXPECT_EQ(run({V::SideBySide, V::SideBySide, V::TopBottom}, false), FoundLayout::Flat);  // contradicted
    EXPECT_EQ(run({V::Blank, V::Blank, V::Blank, V::Blank}, false), FoundLayout::Unknown);
    EXPECT_EQ(run({V::Blank, V::Blank}, true), FoundLayout::Unknown);  // nothing to go by
    EXPECT_EQ(run({V::SideBySide}, true), FoundLayout::Flat);         // one picture is no proof
    // Two agreeing pictures are enough once the vote is closed, while the open vote with two above
    // is still Unknown.
    EXPECT_EQ(run({V::TopBottom, V::TopBottom}, true), FoundLayout::TopBottomLeft);
}

TEST(Letterbox, ViewsKeepTheirTrueAspect) {
    const double sixteenNine = 16.0 / 9.0;
    // Half-width side-by-side 1920x1080: a view is shown at the frame's 16:9; full-width 3840x1080
    // at half of 32:9. Top/bottom likewise; the pixel aspect counts.
    EXPECT_NEAR(PictureDisplayAspect(STREVO_MODE_LEFT_RIGHT, 1, 1920, 1080, 1.0, ViewSize::Unknown), sixteenNine, 1e-9);
    EXPECT_NEAR(PictureDisplayAspect(STREVO_MODE_LEFT_RIGHT, 1, 3840, 1080, 1.0, ViewSize::Unknown), sixteenNine, 1e-9);
    // Stating Full overrides the guess: each view is 960x1080, or 8:9, half of 16:9.
    EXPECT_NEAR(PictureDisplayAspect(STREVO_MODE_LEFT_RIGHT, 3, 1920, 1080, 1.0, ViewSize::Full), sixteenNine / 2, 1e-9);
    EXPECT_NEAR(PictureDisplayAspect(STREVO_MODE_TOP_BOTTOM, 1, 1920, 1080, 1.0, ViewSize::Unknown), sixteenNine, 1e-9);
    EXPECT_NEAR(PictureDisplayAspect(STREVO_MODE_TOP_BOTTOM, 1, 1920, 2160, 1.0, ViewSize::Unknown), sixteenNine, 1e-9);
    EXPECT_NEAR(PictureDisplayAspect(STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM, 0, 3840, 1080, 1.0, ViewSize::Unknown),
                sixteenNine, 1e-9);
    // 720 / 576 is 1.25, and 1.25 x 64 / 45 is 16:9; the whole frame counts as one view in this
    // mode.
    EXPECT_NEAR(PictureDisplayAspect(STREVO_MODE_PSEUDO_STEREO, 0, 720, 576, 64.0 / 45.0, ViewSize::Unknown), sixteenNine,
                1e-9);
    EXPECT_NEAR(PictureDisplayAspect(STREVO_MODE_LEFT_RIGHT, 1, 1440, 1080, 4.0 / 3.0, ViewSize::Unknown), sixteenNine,
                1e-9);
    // Compared exactly, as 0.0 is a marker for an unusable size or pixel aspect, not a computed
    // ratio.
    EXPECT_EQ(PictureDisplayAspect(STREVO_MODE_LEFT_RIGHT, 1, 0, 1080, 1.0, ViewSize::Unknown), 0.0);
    EXPECT_EQ(PictureDisplayAspect(STREVO_MODE_LEFT_RIGHT, 1, 1920, 1080, std::nan(""), ViewSize::Unknown), 0.0);
    // Halving 1920x800 would give 1.2:1 views, so the views are taken as squeezed; halving
    // 2560x960 gives a plausible 4:3.
    EXPECT_EQ(GuessViewSize(STREVO_MODE_LEFT_RIGHT, 1920, 800, 1.0, ViewSize::Unknown), ViewSize::Half);  // 2.4:1 views
    EXPECT_EQ(GuessViewSize(STREVO_MODE_LEFT_RIGHT, 2560, 960, 1.0, ViewSize::Unknown), ViewSize::Full);  // 4:3 views
    EXPECT_EQ(GuessViewSize(STREVO_MODE_TOP_BOTTOM, 1920, 1600, 1.0, ViewSize::Unknown), ViewSize::Full);  // 2.4:1 views
    EXPECT_EQ(GuessViewSize(STREVO_MODE_PSEUDO_STEREO, 1920, 1080, 1.0, ViewSize::Half), ViewSize::Unknown);
}

TEST(Letterbox, RectangleIsCentredAndInside) {
    struct Case {
        int ww, wh;
        double aspect;
        struct {
            int x, y, width, height;
        } r;
    };
    // A 1000x1000 window at 2.0 gets a height of 500 and a top of (1000 - 500) / 2 = 250. Zero or
    // negative aspects fill the window. Extreme aspects would round a side to nothing, so it is
    // kept at one pixel, while an empty window stays empty.
    for (const Case &c : {Case{1000, 1000, 2.0, {0, 250, 1000, 500}}, Case{1000, 400, 2.0, {100, 0, 800, 400}},
                          Case{1920, 1080, 16.0 / 9.0, {0, 0, 1920, 1080}}, Case{640, 480, 0.0, {0, 0, 640, 480}},
                          Case{640, 480, -1.0, {0, 0, 640, 480}}, Case{3, 1, 1e-9, {1, 0, 1, 1}},
                          Case{1, 3, 1e9, {0, 1, 1, 1}}, Case{0, 0, 2.0, {0, 0, 0, 0}}}) {
        const PixelRect r = LetterboxRect(PixelRect::At(0, 0, c.ww, c.wh), c.aspect);
        EXPECT_EQ(r.left, c.r.x) << c.ww << "x" << c.wh << " " << c.aspect;
        EXPECT_EQ(r.top, c.r.y);
        EXPECT_EQ(r.Width(), c.r.width);
        EXPECT_EQ(r.Height(), c.r.height);
    }
}

}  // namespace
}  // namespace strevo
