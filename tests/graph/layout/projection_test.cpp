// Strevo_ChannelGetProjection over files made at test time: Matroska projections written by
// mkvmerge, the same films remuxed to MP4 by ffmpeg (which writes the sv3d and st3d boxes), tags
// in the file name, an ordinary 2:1 film, a bad handle and damaged headers.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "channel_helpers.h"
#include "graph/sphere_metadata.h"
#include "media_fixtures.h"
#include "strevo.h"

namespace strevo {
namespace {

constexpr int32_t kFlat = 0, k360 = 1, k180 = 2;
constexpr int32_t kNone = STREVO_LAYOUT_SOURCE_NONE, kMeta = STREVO_LAYOUT_SOURCE_METADATA,
                  kName = STREVO_LAYOUT_SOURCE_NAME;

bool Run(const std::string &command) { return std::system(("timeout 60 " + command + " >/dev/null 2>&1").c_str()) == 0; }

// A 2:1 H.264 film in Matroska with no stereo or sphere metadata.
const std::string &WideFilm() {
    static const std::string path = [] {
        test::ClipSpec spec;
        spec.name = "projection-base";
        spec.width = 128;
        spec.height = 64;
        spec.scene = "videotestsrc num-buffers=10 pattern=smpte ! video/x-raw,width=128,height=64,framerate=25/1";
        return test::MakeClip(spec);
    }();
    return path;
}

// Matroska's ProjectionPrivate for equirectangular pictures, in hex: version and flags, then the
// top, bottom, left and right bounds as 0.32 fractions, big-endian (0x40000000 a quarter).
struct FileCase {
    const char *label;
    const char *mkvmergeOptions;  // "" leaves the film as it is
    bool toMp4;                   // remuxed by ffmpeg, which writes sv3d/st3d from what it read
    const char *fileName;
    int32_t projection, source;
    int32_t layout = -2;  // the stereo layout expected as metadata, -2 not checked
};

std::string FileFor(const FileCase &c) {
    if (WideFilm().empty()) return {};
    const std::string dir = test::FixtureDir() + "/projection-" + c.label;
    std::filesystem::create_directories(dir);
    std::string made = dir + "/made.mkv";
    if (*c.mkvmergeOptions) {
        if (!Run("mkvmerge -q -o '" + made + "' " + c.mkvmergeOptions + " '" + WideFilm() + "'")) return {};
    } else {
        std::filesystem::copy_file(WideFilm(), made, std::filesystem::copy_options::overwrite_existing);
    }
    const std::string named = dir + "/" + c.fileName;
    if (c.toMp4) {
        if (!Run("ffmpeg -nostdin -v error -y -i '" + made + "' -c copy -strict unofficial -f mp4 '" + named + "'"))
            return {};
    } else {
        std::filesystem::rename(made, named);
    }
    return named;
}

class ProjectionFileTest : public ::testing::TestWithParam<FileCase> {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Strevo_Init(0, 0), 1); }
};

TEST_P(ProjectionFileTest, FoundAtOpen) {
    const FileCase &c = GetParam();
    const std::string path = FileFor(c);
    ASSERT_FALSE(path.empty()) << "could not make " << c.label;
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    int32_t source = -7;
    EXPECT_EQ(Strevo_ChannelGetProjection(h, &source), c.projection);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(Strevo_ChannelGetProjection(h, nullptr), c.projection);
    if (c.layout != -2) {
        int32_t layoutSource = -7;
        EXPECT_EQ(Strevo_ChannelGetStereoLayout(h, &layoutSource), c.layout);
        EXPECT_EQ(layoutSource, kMeta);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProjectionFileTest,
    ::testing::Values(
        FileCase{"mkv360", "--projection-type 0:1", false, "plain.mkv", k360, kMeta},
        FileCase{"mkv180", "--projection-type 0:1 --projection-private 0:0000000000000000000000004000000040000000",
                 false, "plain.mkv", k180, kMeta},
        FileCase{"mkv180Stereo",
                 "--projection-type 0:1 --projection-private 0:0000000000000000000000004000000040000000 "
                 "--stereo-mode 0:side_by_side_left_first",
                 false, "plain.mkv", k180, kMeta, STREVO_LAYOUT_SIDE_BY_SIDE_LEFT},
        // The metadata outranks a name that says otherwise.
        FileCase{"mkvOverName", "--projection-type 0:1", false, "film.VR180.mkv", k360, kMeta},
        // A cube map is stated, and not shown as a sphere: the name's tag does not count then.
        FileCase{"mkvCubemap", "--projection-type 0:2 --projection-private 0:000000000000000000000000", false, "film 360.mkv", kFlat, kMeta},
        // Only a quarter of the width cut away: neither a whole nor a half sphere.
        FileCase{"mkvOtherCrop", "--projection-type 0:1 --projection-private 0:0000000000000000000000002000000020000000",
                 false, "plain.mkv", kFlat, kMeta},
        FileCase{"mp4360", "--projection-type 0:1", true, "plain.mp4", k360, kMeta},
        FileCase{"mp4180TopBottom",
                 "--projection-type 0:1 --projection-private 0:0000000000000000000000004000000040000000 "
                 "--stereo-mode 0:top_bottom_left_first",
                 true, "plain.mp4", k180, kMeta, STREVO_LAYOUT_TOP_BOTTOM_LEFT},
        // A flat stereo MP4: st3d alone.
        FileCase{"mp4SideBySide", "--stereo-mode 0:side_by_side_left_first", true, "plain.mp4", kFlat, kNone,
                 STREVO_LAYOUT_SIDE_BY_SIDE_LEFT},
        // An ordinary 2:1 film is flat, whatever its proportions suggest.
        FileCase{"wideFlat", "", false, "holiday.mkv", kFlat, kNone},
        FileCase{"wideFlatMp4", "", true, "holiday.mp4", kFlat, kNone},
        FileCase{"name360", "", false, "film 360.mkv", k360, kName},
        FileCase{"nameVr180", "", true, "film.VR180.mp4", k180, kName}),
    [](const auto &p) { return std::string(p.param.label); });

TEST(ProjectionTest, BadHandles) {
    ASSERT_EQ(Strevo_Init(0, 0), 1);
    for (int32_t h : {0, -1, 12345, 0x7fffffff}) {
        int32_t source = -7;
        EXPECT_EQ(Strevo_ChannelGetProjection(h, &source), -1) << h;
        EXPECT_EQ(source, kNone) << h;
        EXPECT_EQ(Strevo_ChannelGetProjection(h, nullptr), -1) << h;
    }
    // A freed channel is a stale handle.
    const std::string path = FileFor(FileCase{"stale", "", false, "film 360.mkv", k360, kName});
    ASSERT_FALSE(path.empty());
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_NULL);
    const int32_t h = Strevo_StreamCreateFile(path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Strevo_ChannelGetProjection(h, nullptr), k360);
    ASSERT_EQ(Strevo_StreamFree(h), 1);
    int32_t source = -7;
    EXPECT_EQ(Strevo_ChannelGetProjection(h, &source), -1);
    EXPECT_EQ(source, kNone);
}

TEST(ProjectionTest, NameTags) {
    struct Row {
        const char *name;
        SphereProjection projection;
    } rows[] = {
        {"film 360.mkv", SphereProjection::Equirectangular},
        {"/videos/trip.VR360.mp4", SphereProjection::Equirectangular},
        {"film.VR180.mp4", SphereProjection::HalfEquirectangular},
        {"film-180.mkv", SphereProjection::HalfEquirectangular},
        {"Film_vr180_SBS.mkv", SphereProjection::HalfEquirectangular},
        {"[360] dive.webm", SphereProjection::Equirectangular},
        {"my360film.mkv", SphereProjection::Flat},
        {"film1800.mkv", SphereProjection::Flat},
        {"vr1800.mkv", SphereProjection::Flat},
        {"3600.mkv", SphereProjection::Flat},
        {"/360/180/film.mkv", SphereProjection::Flat},  // folders are not the film's name
        {"holiday.mkv", SphereProjection::Flat},
        {"", SphereProjection::Flat},
    };
    for (const Row &r : rows) EXPECT_EQ(ProjectionFromName(r.name), r.projection) << r.name;
}

TEST(ProjectionTest, EquirectangularBounds) {
    constexpr uint32_t kQuarter = 0x40000000u, kEighth = 0x20000000u;
    struct Row {
        uint32_t left, right, top, bottom;
        SphereProjection projection;
    } rows[] = {
        {0, 0, 0, 0, SphereProjection::Equirectangular},
        {0, 0, kEighth, kEighth, SphereProjection::Equirectangular},  // poles cut: still all the way round
        {kQuarter, kQuarter, 0, 0, SphereProjection::HalfEquirectangular},
        {kQuarter + 1000, kQuarter - 1000, 0, 0, SphereProjection::HalfEquirectangular},
        {0, 2 * kQuarter, 0, 0, SphereProjection::HalfEquirectangular},  // the half need not be centred
        {kEighth, kEighth, 0, 0, SphereProjection::Flat},
        {0xffffffffu, 0xffffffffu, 0, 0, SphereProjection::Flat},
    };
    for (const Row &r : rows)
        EXPECT_EQ(EquirectangularFromBounds(r.left, r.right, r.top, r.bottom), r.projection)
            << r.left << " " << r.right;
}

// Damaged headers state nothing and cost no more than the bound.
TEST(ProjectionTest, DamagedHeaders) {
    const std::string path = FileFor(
        FileCase{"damaged", "--projection-type 0:1 --stereo-mode 0:side_by_side_left_first", false, "made.mkv", 1, 1});
    ASSERT_FALSE(path.empty());
    const ContainerSphere whole = ReadContainerSphere(path, 2000);
    ASSERT_TRUE(whole.stated);  // what the damaged copies are compared with
    EXPECT_EQ(whole.projection, SphereProjection::Equirectangular);
    EXPECT_EQ(whole.layout, FoundLayout::SideBySideLeft);
    for (size_t keep : {size_t{0}, size_t{4}, size_t{40}, size_t{200}}) {
        const std::string cut = test::TruncatedCopy(path, "projection-cut-" + std::to_string(keep) + ".mkv", keep);
        const auto start = std::chrono::steady_clock::now();
        const ContainerSphere read = ReadContainerSphere(cut, 2000);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << keep;
        if (keep < 200) {
            EXPECT_FALSE(read.stated) << keep;
        }
    }
    const std::string garbage = test::CorruptedCopy(path, "projection-garbage.mkv", 0);
    EXPECT_FALSE(ReadContainerSphere(garbage, 2000).stated);
    EXPECT_FALSE(ReadContainerSphere("/nonexistent/film 360.mkv", 2000).stated);
    EXPECT_FALSE(ReadContainerSphere("", 2000).stated);
    // Names that look like other protocols are files, never fetched or followed.
    EXPECT_FALSE(ReadContainerSphere("http://127.0.0.1:9/film.mkv", 2000).stated);
    EXPECT_FALSE(ReadContainerSphere("concat:" + path, 2000).stated);
}

}  // namespace
}  // namespace strevo
