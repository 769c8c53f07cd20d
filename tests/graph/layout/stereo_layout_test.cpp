// Strevo_ChannelGetStereoLayout over real clips made with GStreamer: the stream's stereo metadata
// (Matroska StereoMode, H.264 frame packing in MP4), tags in the file name, and the pictures of
// stereo pairs and of flat scenes (generated patterns, a wide frame, repeating and symmetrical
// patterns), with the null and the own renderer.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "channel_helpers.h"
#include "media_fixtures.h"
#include "strevo.h"

namespace strevo {
namespace {

// Two views of one scene, the second moved 6 pixels, side by side or one above the other. The
// scene is drawn twice (the patterns are the same every time), so no tee holds the two apart.
std::string PairScene(const char *pattern, bool sideBySide, int viewW, int viewH, int frames = 40) {
    const std::string w = std::to_string(viewW), h = std::to_string(viewH);
    const std::string view = std::string("videotestsrc num-buffers=") + std::to_string(frames) + " pattern=" + pattern +
                             " ! video/x-raw,width=" + std::to_string(viewW + 8) + ",height=" + h + ",framerate=25/1";
    return view + " ! videocrop right=8 ! comp.sink_0 " + view + " ! videocrop left=6 right=2 ! comp.sink_1 " +
           "compositor name=comp max-threads=1 " + (sideBySide ? "sink_1::xpos=" + w : "sink_1::ypos=" + h) +
           " ! video/x-raw,width=" + std::to_string(sideBySide ? 2 * viewW : viewW) +
           ",height=" + std::to_string(sideBySide ? viewH : 2 * viewH);
}

std::string FlatScene(const char *pattern, int w, int h, const char *extra = "") {
    return std::string("videotestsrc num-buffers=40 pattern=") + pattern + " " + extra + " ! video/x-raw,width=" +
           std::to_string(w) + ",height=" + std::to_string(h) + ",framerate=25/1";
}

// A small solid clip whose stream says how its views lie.
std::string MetadataScene(const char *mode, const char *flags) {
    return std::string("videotestsrc num-buffers=10 pattern=solid-color ! video/x-raw,width=64,height=48,"
                       "framerate=25/1,format=I420 ! capssetter caps=\"video/x-raw,multiview-mode=") +
           mode + ",multiview-flags=(GstVideoMultiviewFlagsSet)" + flags + ":ffffffff\"";
}

struct LayoutCase {
    const char *label;
    std::string scene;
    const char *fileName;  // the name the clip is opened by
    int32_t layout, source;
    int32_t viewSize = -1;  // 1 half-size, 0 full size, -1 not checked
    const char *muxer = "matroskamux";
    const char *extension = "mkv";
};

class StereoLayoutTest : public ::testing::TestWithParam<LayoutCase> {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Strevo_Init(0, 0), 1); }
};

std::string ClipFor(const LayoutCase &c) {
    test::ClipSpec spec;
    const std::string stem = std::string("layout-") + c.label;
    spec.name = stem.c_str();
    spec.scene = c.scene.c_str();
    spec.muxer = c.muxer;
    spec.extension = c.extension;
    if (c.source != STREVO_LAYOUT_SOURCE_METADATA && std::string(c.muxer) == "matroskamux") {
        // Pictures need no H.264: JPEG makes them in a fraction of the time, also in sanitized runs.
        // (jpegdec says "mono" of every stream: that must not count as metadata.)
        spec.encoder = "jpegenc quality=95";
        spec.parser = "";
    }
    const std::string made = test::MakeClip(spec);
    if (made.empty()) return {};
    const std::string named = test::FixtureDir() + "/" + c.label + "-dir/" + c.fileName;
    std::filesystem::create_directories(std::filesystem::path(named).parent_path());
    std::filesystem::copy_file(made, named, std::filesystem::copy_options::overwrite_existing);
    return named;
}

void ExpectLayout(const LayoutCase &c, int32_t kind) {
    const std::string path = ClipFor(c);
    ASSERT_FALSE(path.empty());
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, kind);
    ASSERT_NE(h, 0);
    int32_t source = -7, layout = Strevo_ChannelGetStereoLayout(h, &source);
    if (c.source == STREVO_LAYOUT_SOURCE_PICTURE || (layout == -1 && c.layout != -1)) {
        // The pictures speak while the first second plays.
        ASSERT_EQ(Strevo_ChannelPlay(h), 1);
        test::WaitFor([&] { return (layout = Strevo_ChannelGetStereoLayout(h, &source)) != -1; }, 10000);
    }
    EXPECT_EQ(layout, c.layout);
    EXPECT_EQ(source, c.source);
    if (c.viewSize >= 0) {
        EXPECT_EQ(Strevo_ChannelGetStereoViewSize(h), c.viewSize);
    }
}

TEST_P(StereoLayoutTest, NullRenderer) { ExpectLayout(GetParam(), STREVO_RENDERER_NULL); }

TEST_P(StereoLayoutTest, OwnRenderer) { ExpectLayout(GetParam(), STREVO_RENDERER_OWN); }

constexpr int32_t kMeta = STREVO_LAYOUT_SOURCE_METADATA, kName = STREVO_LAYOUT_SOURCE_NAME,
                  kPicture = STREVO_LAYOUT_SOURCE_PICTURE;

INSTANTIATE_TEST_SUITE_P(
    Metadata, StereoLayoutTest,
    ::testing::Values(
        LayoutCase{"mkvSideBySideLeft", MetadataScene("side-by-side", "0"), "plain.mkv", 1, kMeta},
        LayoutCase{"mkvSideBySideRight", MetadataScene("side-by-side", "1"), "plain.mkv", 2, kMeta},
        LayoutCase{"mkvTopBottomLeft", MetadataScene("top-bottom", "0"), "plain.mkv", 3, kMeta},
        LayoutCase{"mkvTopBottomRight", MetadataScene("top-bottom", "1"), "plain.mkv", 4, kMeta},
        // Metadata outranks a name that says otherwise.
        LayoutCase{"mkvOverName", MetadataScene("side-by-side", "0"), "film.TAB.mkv", 1, kMeta},
        // Half-size views as the stream's flags say (the frame's shape alone would say full).
        LayoutCase{"mkvHalfAspect", MetadataScene("side-by-side", "4000"), "plain.mkv", 1, kMeta, 1}),
    [](const auto &p) { return std::string(p.param.label); });

INSTANTIATE_TEST_SUITE_P(
    Names, StereoLayoutTest,
    ::testing::Values(LayoutCase{"nameHsbs", FlatScene("smpte", 64, 48), "Film.2019.HSBS.mkv", 1, kName, 1},
                      LayoutCase{"nameRl", FlatScene("smpte", 64, 48), "holiday [RL].mkv", 2, kName},
                      LayoutCase{"nameTab", FlatScene("smpte", 64, 48), "film_TAB_1080p.mkv", 3, kName},
                      LayoutCase{"nameHalfOu", FlatScene("smpte", 64, 48), "film (Half-OU).mkv", 3, kName, 1},
                      // A bare "3D" with pictures too small to tell: the common packing.
                      LayoutCase{"name3d", FlatScene("smpte", 64, 48), "Holiday.3D.mkv", 1, kName},
                      // The name outranks the pictures.
                      LayoutCase{"nameOverPicture", PairScene("pinwheel", true, 320, 180), "film.OU.mkv", 3, kName}),
    [](const auto &p) { return std::string(p.param.label); });

INSTANTIATE_TEST_SUITE_P(
    Pictures, StereoLayoutTest,
    ::testing::Values(
        LayoutCase{"pairSideBySide", PairScene("pinwheel", true, 320, 180), "pair.mkv", 1, kPicture, 0},
        LayoutCase{"pairSideBySideHalf", PairScene("smpte", true, 320, 360), "pair.mkv", 1, kPicture, 1},
        LayoutCase{"pairTopBottom", PairScene("pinwheel", false, 320, 180), "pair.mkv", 3, kPicture, 0},
        LayoutCase{"pairTopBottomSmpte", PairScene("smpte", false, 640, 180), "pair.mkv", 3, kPicture, 1},
        // A bare "3D" tag: the pictures tell which packing.
        LayoutCase{"pair3dName", PairScene("pinwheel", false, 320, 180), "film.3D.mkv", 3, kPicture},
        LayoutCase{"pairMp4", PairScene("pinwheel", true, 320, 180), "pair.mp4", 1, kPicture, -1, "mp4mux", "mp4"}),
    [](const auto &p) { return std::string(p.param.label); });

// Ordinary 2D films are never called 3D: generated scenes, a wide frame, repeating and
// symmetrical patterns. Detailed pictures come out flat.
INSTANTIATE_TEST_SUITE_P(
    Flat, StereoLayoutTest,
    ::testing::Values(LayoutCase{"flatSmpte", FlatScene("smpte", 640, 360), "film.mkv", 0, kPicture},
                      LayoutCase{"flatSnow", FlatScene("snow", 640, 360), "film.mkv", 0, kPicture},
                      LayoutCase{"flatPinwheel", FlatScene("pinwheel", 640, 360), "film.mkv", 0, kPicture},
                      LayoutCase{"flatSpokes", FlatScene("spokes", 640, 360), "film.mkv", 0, kPicture},
                      LayoutCase{"flatCircular", FlatScene("circular", 640, 360), "film.mkv", 0, kPicture},
                      LayoutCase{"flatCheckers", FlatScene("checkers-8", 640, 360), "film.mkv", 0, kPicture},
                      LayoutCase{"flatColors", FlatScene("colors", 640, 360), "film.mkv", 0, kPicture},
                      LayoutCase{"flatGamut", FlatScene("gamut", 640, 360), "film.mkv", 0, kPicture},
                      LayoutCase{"flatWide", FlatScene("zone-plate", 1280, 360, "kx2=20 ky2=10"), "film.mkv", 0,
                                 kPicture},
                      LayoutCase{"flatBall", FlatScene("ball", 640, 360), "film.mkv", 0, kPicture}),
    [](const auto &p) { return std::string(p.param.label); });

TEST(StereoLayoutExport, BadHandlesAndNullSource) {
    ASSERT_EQ(Strevo_Init(0, 0), 1);
    int32_t source = 9;
    EXPECT_EQ(Strevo_ChannelGetStereoLayout(0, &source), -1);
    EXPECT_EQ(source, 0);
    EXPECT_EQ(Strevo_ChannelGetStereoLayout(123, nullptr), -1);
    EXPECT_EQ(Strevo_ChannelGetStereoViewSize(-5), -1);
    test::ChannelScope scope;
    const int32_t h = scope.Open(test::MakeClip(test::FlatClip()), STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Strevo_ChannelGetStereoLayout(h, nullptr), -1);  // a tiny flat clip: nothing to go by
    EXPECT_EQ(Strevo_ChannelGetStereoViewSize(h), -1);
    Strevo_StreamFree(h);
    scope.Forget(h);
    source = 9;
    EXPECT_EQ(Strevo_ChannelGetStereoLayout(h, &source), -1);
    EXPECT_EQ(source, 0);
}

}  // namespace
}  // namespace strevo
