// Subtitles drawn by kind 7 into a real X11 window, read back: over a red/cyan anaglyph of a
// side-by-side file the text is white and shown once (never split into red-only and cyan-only
// parts), in a picture for a 3D display it is in both halves at the same place, a single view and a
// 2D file show it once; turning subtitles off takes it away. Clips with a SubRip stream in Matroska
// and subtitle files beside them are made at test time.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "channel_helpers.h"
#include "media_fixtures.h"
#include "stereo_pairs.h"
#include "strevo.h"
#include "core_window_test.h"
#include "x11_readback.h"

namespace strevo {
namespace {

// The same two lines in a cue every 100 ms over two seconds: a seek lands on a frame whose cue the
// file still sends (a cue that began before the seek's target is not sent again).
std::string Cues(const char *text, int seconds = 2) { return test::SrtCues(text, seconds); }
const std::string kTwoLines = Cues("Kestrivo subtitles\nat screen depth", 4);

// Dark side-by-side frames of two 640 x 360 views; "sbs" in the name tells Core the packing.
test::ClipSpec DarkSideBySide() {
    test::ClipSpec s;
    s.name = "subtitled-dark-sbs";
    s.width = 1280;
    s.height = 360;
    s.frames = 100;
    s.layout = test::Layout::SideBySide;
    s.first = {50, 30, 30};
    s.second = {30, 30, 50};
    s.subtitles = kTwoLines.c_str();
    return s;
}

// The same in 4:4:4, a format the own renderer does not take as it is: the text must still come
// as meta, not drawn into the frame before the frame is converted.
test::ClipSpec DarkSideBySide444() {
    test::ClipSpec s = DarkSideBySide();
    s.name = "subtitled-dark-sbs-444";
    s.rawFormat = "Y444";
    return s;
}

test::ClipSpec DarkFlat() {
    test::ClipSpec s;
    s.name = "subtitled-dark-flat";
    s.width = 640;
    s.height = 360;
    s.frames = 100;
    s.first = {40, 40, 40};
    s.subtitles = kTwoLines.c_str();
    return s;
}

bool IsWhite(uint32_t p) { return ((p >> 16) & 0xFF) >= 200 && ((p >> 8) & 0xFF) >= 200 && (p & 0xFF) >= 200; }
// What text drawn into one view of a side-by-side frame becomes in a red/cyan anaglyph.
bool IsRedOnly(uint32_t p) { return ((p >> 16) & 0xFF) >= 150 && ((p >> 8) & 0xFF) <= 90 && (p & 0xFF) <= 90; }
bool IsCyanOnly(uint32_t p) { return ((p >> 16) & 0xFF) <= 90 && ((p >> 8) & 0xFF) >= 150 && (p & 0xFF) >= 150; }

// The text pixels in a rectangle of the window.
struct TextPixels {
    int white = 0, redOnly = 0, cyanOnly = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;  // of the white ones, relative to the rectangle
    double CentreX() const { return (minX + maxX) / 2.0; }
};

TextPixels Analyse(const test::X11Image &image, int x0, int y0, int w, int h) {
    TextPixels t;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint32_t p = image.At(x, y);
            t.redOnly += IsRedOnly(p);
            t.cyanOnly += IsCyanOnly(p);
            if (!IsWhite(p)) continue;
            ++t.white;
            t.minX = std::min(t.minX, x - x0), t.maxX = std::max(t.maxX, x - x0);
            t.minY = std::min(t.minY, y - y0), t.maxY = std::max(t.maxY, y - y0);
        }
    return t;
}

std::string Describe(const TextPixels &t) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "white %d (x %d..%d, y %d..%d), red-only %d, cyan-only %d", t.white, t.minX,
                  t.maxX, t.minY, t.maxY, t.redOnly, t.cyanOnly);
    return buf;
}

// Two lines of text in a view of this size: a good many pixels, centred, in its lower half.
void ExpectTextOnce(const TextPixels &t, int w, int h) {
    EXPECT_GT(t.white, 300) << Describe(t);
    EXPECT_NEAR(t.CentreX(), w / 2.0, w * 0.03) << Describe(t);
    EXPECT_GT(t.minY, h / 2) << Describe(t);
    EXPECT_LT(t.maxY, h) << Describe(t);
}

// Text sized for the view: as large in a 640 x 360 view of a 3D picture as over a 640 x 360 2D
// picture (reference), not as large as the whole 1280-pixel frame would have it.
void ExpectSizedLike(const TextPixels &t, const TextPixels &reference) {
    EXPECT_NEAR(t.maxX - t.minX, reference.maxX - reference.minX, 4) << Describe(t) << " vs " << Describe(reference);
    EXPECT_NEAR(t.maxY - t.minY, reference.maxY - reference.minY, 4) << Describe(t) << " vs " << Describe(reference);
}

class SubtitleWindow : public test::CoreWindowTest<> {
protected:

    // Opens path with kind 7 into window, applies attributes in order and plays it from 0.5 s on;
    // returns the handle (0 on failure). It plays: a frame prerolled by a seek may come before its
    // subtitle did (GStreamer's text renderer does not hold pictures back for sparse subtitles),
    // the frames that follow carry it.
    int32_t Show(test::ChannelScope &scope, const std::string &path, const test::X11TestWindow &window,
                 std::initializer_list<std::pair<int, int>> attributes) {
        const int32_t h = scope.Open(path, STREVO_RENDERER_OWN, window.id());
        if (!h) return 0;
        for (auto [a, v] : attributes) Strevo_ChannelSetAttribute(h, a, static_cast<float>(v));
        if (Strevo_ChannelSetPosition(h, 500, STREVO_MODE_MILLISECONDS) != 1) return 0;
        if (Strevo_ChannelPlay(h) != 1) return 0;
        return h;
    }

    // Reads the window until pred holds on it (bounded: generous, for a machine busy with other
    // tests); returns the last image.
    template <class Pred>
    std::optional<test::X11Image> ReadUntil(const test::X11TestWindow &window, Pred pred) {
        std::optional<test::X11Image> image;
        test::WaitFor([&] {
            image = test::ReadWindow(conn_, window.id());
            return image && pred(*image);
        }, 10000);
        return image;
    }

    // The text over the 2D clip's 640 x 360 picture shown as it is, measured once.
    const TextPixels &FlatReference() {
        static std::optional<TextPixels> reference;
        if (reference) return *reference;
        test::X11TestWindow window(conn_, 640, 360);
        test::ChannelScope scope;
        TextPixels t;
        if (window.exposed() && Show(scope, test::MakeClip(DarkFlat()), window, {}) != 0) {
            if (auto image = ReadUntil(window, [](const test::X11Image &i) { return Analyse(i, 0, 0, 640, 360).white > 300; }))
                t = Analyse(*image, 0, 0, 640, 360);
        }
        EXPECT_GT(t.white, 300) << "no reference text over the 2D clip";
        reference = t;
        return *reference;
    }

};

struct OnceCase {
    const char *label;
    test::ClipSpec (*clip)();
    int width, height;  // of the picture, and of the window
    int mode, view;
    bool anaglyph;
    int display = STREVO_DISPLAY_NONE;  // attribute 14
};

class SubtitleOnce : public SubtitleWindow, public ::testing::WithParamInterface<OnceCase> {};

// Anaglyphs, single views and 2D pictures show the text once, white where it is drawn.
TEST_P(SubtitleOnce, TextIsShownOnceAndWhite) {
    const OnceCase &c = GetParam();
    const std::string path = test::MakeClip(c.clip());
    ASSERT_FALSE(path.empty());
    test::X11TestWindow window(conn_, static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height));
    ASSERT_TRUE(window.exposed());
    test::ChannelScope scope;
    ASSERT_NE(Show(scope, path, window,
                   {{STREVO_ATTRIB_STEREO_MODE, c.mode}, {STREVO_ATTRIB_STEREO_VIEW, c.view},
                    {STREVO_ATTRIB_DISPLAY_OUTPUT, c.display}}),
              0);
    const auto image = ReadUntil(window, [&](const test::X11Image &i) {
        return Analyse(i, 0, 0, c.width, c.height).white > 300;
    });
    ASSERT_TRUE(image.has_value());
    const TextPixels t = Analyse(*image, 0, 0, c.width, c.height);
    ExpectTextOnce(t, c.width, c.height);
    ExpectSizedLike(t, FlatReference());
    if (c.anaglyph) {
        // Text drawn into the views before the anaglyph would leave red-only and cyan-only parts.
        EXPECT_LT(t.redOnly, 10) << Describe(t);
        EXPECT_LT(t.cyanOnly, 10) << Describe(t);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SubtitleOnce,
    ::testing::Values(
        OnceCase{"RedCyanAnaglyph", DarkSideBySide, 640, 360, STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, true},
        OnceCase{"RedCyanAnaglyphOf444", DarkSideBySide444, 640, 360, STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN,
                 true},
        OnceCase{"BlueYellowAnaglyph", DarkSideBySide, 640, 360, STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_BLUE_YELLOW,
                 false},
        OnceCase{"FirstView", DarkSideBySide, 640, 360, STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_FIRST, false},
        OnceCase{"SecondView", DarkSideBySide, 640, 360, STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_SECOND, false},
        OnceCase{"FlatPseudoStereoRedCyan", DarkFlat, 640, 360, STREVO_MODE_PSEUDO_STEREO, STREVO_VIEW_RED_CYAN,
                 true},
        OnceCase{"FlatAsItIs", DarkFlat, 640, 360, STREVO_MODE_FLAT, STREVO_VIEW_BLUE_YELLOW, false},
        // Interleaved views share every place: the text, drawn once, is in both and white.
        OnceCase{"LineInterleavedDisplay", DarkSideBySide, 640, 360, STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN,
                 true, STREVO_DISPLAY_ROWS},
        OnceCase{"CheckerboardDisplay", DarkSideBySide, 640, 360, STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, true,
                 STREVO_DISPLAY_CHECKERBOARD}),
    [](const ::testing::TestParamInfo<OnceCase> &p) { return std::string(p.param.label); });

struct TwiceCase {
    const char *label;
    int mode, view;
    int width, height;  // of the picture, and of the window
    bool across;        // the views side by side (else one above the other)
    int display = STREVO_DISPLAY_NONE;  // attribute 14
    int band = 0;                       // rows between views one above the other (frame packing)
};

class SubtitleTwice : public SubtitleWindow, public ::testing::WithParamInterface<TwiceCase> {};

// A picture for a 3D display holds both views: each shows the text at the same place.
TEST_P(SubtitleTwice, TextIsInBothViewsAtTheSamePlace) {
    const TwiceCase &c = GetParam();
    const std::string path = test::MakeClip(DarkSideBySide());
    ASSERT_FALSE(path.empty());
    test::X11TestWindow window(conn_, static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height));
    ASSERT_TRUE(window.exposed());
    test::ChannelScope scope;
    ASSERT_NE(Show(scope, path, window,
                   {{STREVO_ATTRIB_STEREO_MODE, c.mode}, {STREVO_ATTRIB_STEREO_VIEW, c.view},
                    {STREVO_ATTRIB_DISPLAY_OUTPUT, c.display}}),
              0);
    const int vw = c.across ? c.width / 2 : c.width, vh = c.across ? c.height : (c.height - c.band) / 2;
    const int x1 = c.across ? vw : 0, y1 = c.across ? 0 : vh + c.band;
    const auto image = ReadUntil(window, [&](const test::X11Image &i) {
        return Analyse(i, 0, 0, vw, vh).white > 300 && Analyse(i, x1, y1, vw, vh).white > 300;
    });
    ASSERT_TRUE(image.has_value());
    const TextPixels first = Analyse(*image, 0, 0, vw, vh), second = Analyse(*image, x1, y1, vw, vh);
    ExpectTextOnce(first, vw, vh);
    ExpectTextOnce(second, vw, vh);
    ExpectSizedLike(first, FlatReference());
    // No disparity: the same pixels at the same place of each view.
    EXPECT_NEAR(first.white, second.white, first.white / 20 + 5);
    EXPECT_NEAR(first.minX, second.minX, 1);
    EXPECT_NEAR(first.maxX, second.maxX, 1);
    EXPECT_NEAR(first.minY, second.minY, 1);
    EXPECT_NEAR(first.maxY, second.maxY, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SubtitleTwice,
    ::testing::Values(TwiceCase{"SideBySideDisplay", STREVO_MODE_FLAT, STREVO_VIEW_BLUE_YELLOW, 1280, 360, true},
                      TwiceCase{"TopBottomDisplay", STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM, STREVO_VIEW_BLUE_YELLOW,
                                640, 720, false},
                      TwiceCase{"SideBySideHalfDisplay", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, 1280, 360, true,
                                STREVO_DISPLAY_SIDE_BY_SIDE_HALF},
                      TwiceCase{"TopBottomHalfDisplay", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, 640, 720, false,
                                STREVO_DISPLAY_TOP_BOTTOM_HALF},
                      TwiceCase{"FramePackingDisplay", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, 640, 735, false,
                                STREVO_DISPLAY_FRAME_PACKING, 15}),
    [](const ::testing::TestParamInfo<TwiceCase> &p) { return std::string(p.param.label); });

// A still scene of grain at screen depth, two 640 x 360 views side by side, with a band 20 pixels
// in front of the screen across the rows [bandTop, bandTop + 150), under two lines of subtitles
// (bandTop 210) or above them (bandTop 0).
// Two lines of subtitles over the 6 s of a depth clip, in cues of half a second: on a busy machine
// the subtitles may lag the picture, and a renderer drops a cue that ended before the frame it
// would go on (the 100 ms cues of the other tests can then all be dropped).
const std::string &DepthCues() {
    static const std::string cues = [] {
        std::string srt;
        char at[96];
        for (int i = 0; i < 12; ++i) {
            std::snprintf(at, sizeof at, "%d\n00:00:%02d,%03d --> 00:00:%02d,%03d\n", i + 1, i / 2, i % 2 * 500,
                          (i + 1) / 2, (i + 1) % 2 * 500);
            srt += std::string(at) + "Subtitles in front\nof what lies under them\n\n";
        }
        return srt;
    }();
    return cues;
}

test::ClipSpec BandInFront(int bandTop) {
    constexpr int w = 640, h = 360, m = 32, band = 150, disparity = -20;
    const std::string &cues = DepthCues();
    const auto crop = [&](int x, int y, int height) {
        return "videocrop left=" + std::to_string(x) + " right=" + std::to_string(w + 2 * m - w - x) +
               " top=" + std::to_string(y) + " bottom=" + std::to_string(h + 2 * m - height - y);
    };
    test::ClipSpec s;
    s.name = bandTop == 0 ? "depth-band-above-sbs" : "depth-band-under-sbs";
    s.frames = 150;
    s.width = 2 * w;
    s.height = h;
    s.subtitles = cues.c_str();
    // One picture of grain, kept for every frame: a picture read with the text and one without
    // differ only where the text is.
    s.scene = "videotestsrc num-buffers=1 pattern=snow ! video/x-raw,format=I420,width=" + std::to_string(w + 2 * m) +
              ",height=" + std::to_string(h + 2 * m) + " ! videobalance contrast=0.5 ! imagefreeze num-buffers=150" +
              " ! video/x-raw,framerate=25/1 ! tee name=scene ";
    s.scene += "scene. ! queue ! " + crop(m, m, h) + " ! cut.sink_0 ";
    s.scene += "scene. ! queue ! " + crop(m, m, h) + " ! cut.sink_1 ";
    s.scene += "scene. ! queue ! " + crop(m, m + bandTop, band) + " ! cut.sink_2 ";
    s.scene += "scene. ! queue ! " + crop(m - disparity, m + bandTop, band) + " ! cut.sink_3 ";
    s.scene += "compositor name=cut background=black sink_1::xpos=" + std::to_string(w) +
               " sink_2::ypos=" + std::to_string(bandTop) + " sink_3::xpos=" + std::to_string(w) +
               " sink_3::ypos=" + std::to_string(bandTop) + " ! video/x-raw,width=" + std::to_string(2 * w) +
               ",height=" + std::to_string(h) + ",framerate=25/1";
    return s;
}

// An ordinary scene: two 640 x 360 views side by side, the upper two thirds a soft grey scene at
// screen depth, the lower third a dim fractal (smooth colour gradients, detailed edges along its
// top, at 40% brightness) 16 pixels in front of the screen. The text goes over the fractal's
// smooth part, where few blocks have strong detail. The frame is made here and stored as H.264,
// with the subtitles muxed in (muxed) or without them (for a subtitle file beside it).
test::ClipSpec FractalInFront(bool muxed) {
    constexpr int w = 640, h = 360, m = 32, sw = w + 2 * m, sh = h + 2 * m, bandTop = 240, disparity = -16;
    static const std::string frame = [] {
        const std::vector<uint8_t> grey = test::Scene(sw, sh, 5);
        const std::vector<uint8_t> fractal = test::SoftFractal(sw, sh, 0.4f, m + 268, 0.06);
        std::string rgb(static_cast<size_t>(2 * w) * h * 3, '\0');
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 2 * w; ++x) {
                const bool right = x >= w;
                // The right view shows a point of the band |disparity| pixels left of where the
                // left view does.
                const int sx = (right ? x - w : x) + m, sy = y + m;
                char *to = rgb.data() + (static_cast<size_t>(y) * 2 * w + x) * 3;
                if (y < bandTop) {
                    to[0] = to[1] = to[2] = static_cast<char>(grey[static_cast<size_t>(sy) * sw + sx] * 7 / 10);
                } else {
                    const size_t at = (static_cast<size_t>(sy) * sw + sx - (right ? disparity : 0)) * 3;
                    std::memcpy(to, fractal.data() + at, 3);
                }
            }
        return test::WriteFile("fractal-sbs.rgb", rgb);
    }();
    test::ClipSpec s;
    s.name = muxed ? "depth-fractal-sbs-subtitled" : "depth-fractal-sbs";
    s.frames = 150;
    s.width = 2 * w;
    s.height = h;
    s.subtitles = muxed ? DepthCues().c_str() : nullptr;
    s.scene = "filesrc location=\"" + frame + "\" ! rawvideoparse format=rgb width=" + std::to_string(2 * w) +
              " height=" + std::to_string(h) + " framerate=25/1 ! imagefreeze num-buffers=150" +
              " ! video/x-raw,framerate=25/1";
    return s;
}

// The clips the depth tests open: a path to play, "" when it could not be made.
std::string GrainUnderText() { return test::MakeClip(BandInFront(210)); }
std::string GrainAboveText() { return test::MakeClip(BandInFront(0)); }
std::string FractalWithItsOwnSubtitles() { return test::MakeClip(FractalInFront(true)); }
// The fractal film with its subtitles in film.srt beside it, in a folder of its own (kept for the
// process: the clips' folder goes at exit).
std::string FractalWithSubtitlesBeside() {
    static const std::string path = [] {
        const std::string clip = test::MakeClip(FractalInFront(false));
        if (clip.empty()) return std::string();
        const std::string folder = test::FixtureDir() + "/fractal-film";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        std::filesystem::copy_file(clip, folder + "/film.mkv", std::filesystem::copy_options::overwrite_existing,
                                   error);
        if (error) return std::string();
        std::ofstream(folder + "/film.srt") << DepthCues();
        return folder + "/film.mkv";
    }();
    return path;
}

// What the channel says of its subtitle streams, for a failure's message.
std::string SubtitleStreams(int32_t h) {
    std::string out;
    for (int32_t i = 0; i < Strevo_ChannelStreamsCount(h); ++i) {
        StrevoStreamInfo info{};
        if (Strevo_ChannelGetStream(h, i, &info) == 1 && info.kind == 3)
            out += std::string(" subtitle stream ") + std::to_string(i) + (info.enabled ? " on" : " off");
    }
    return out.empty() ? " no subtitle stream" : out;
}

// Plays the 6 s clip from 0.5 s again when it neared its end: on a slow machine the frames that
// carry a cue may all have been late.
void FromTheStartNearTheEnd(int32_t h) {
    if (Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS) > 5000) {
        Strevo_ChannelSetPosition(h, 500, STREVO_MODE_MILLISECONDS);
        Strevo_ChannelPlay(h);
    }
}

// Where a picture's text lies: its pixels above 230 in the given components (the grain stays below
// 200), inside x0 <= x < x0 + w, as a mask of w x height.
struct TextMask {
    int width = 0, height = 0, count = 0;
    std::vector<uint8_t> on;
};

TextMask MaskOf(const test::X11Image &image, int x0, int w, std::initializer_list<int> shifts) {
    TextMask m{w, image.height, 0, std::vector<uint8_t>(static_cast<size_t>(w) * image.height)};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < w; ++x) {
            bool bright = true;
            for (int s : shifts) bright = bright && ((image.At(x0 + x, y) >> s) & 0xFF) > 230;
            m.on[static_cast<size_t>(y) * w + x] = bright;
            m.count += bright;
        }
    return m;
}

// The shift of the right view's text against the left's that makes the most of their pixels meet
// (within 40 pixels either way): the text's disparity.
int TextShift(const TextMask &left, const TextMask &right) {
    int best = 0, bestMet = -1;
    for (int d = -40; d <= 40; ++d) {
        int met = 0;
        for (int y = 0; y < left.height; ++y)
            for (int x = std::max(0, -d); x < std::min(left.width, right.width - d); ++x)
                met += left.on[static_cast<size_t>(y) * left.width + x] & right.on[static_cast<size_t>(y) * right.width + x + d];
        if (met > bestMet) bestMet = met, best = d;
    }
    return best;
}

// With subtitle depth on, the text lies just in front of the nearest thing under it: read back
// from the window as the text's place in the right view less its place in the left (in pixels of
// a view, which the window shows at their own size), over a band 20 pixels in front: -21, within
// a pixel. Over a screen-depth scene, or with the attribute off, both views show it at the same
// place.
TEST_F(SubtitleWindow, TextFollowsTheDepthUnderIt) {
    struct Case {
        const char *label;
        std::string (*clip)();
        int depth, parallax;
        bool anaglyph;  // red/cyan in a 640 x 360 window, else the side-by-side display output
        int low, high;  // where the text's disparity must lie
    };
    const Case cases[] = {
        {"band under the text", GrainUnderText, 1, 0, false, -22, -20},
        {"band under the text, depth off", GrainUnderText, 0, 0, false, 0, 0},
        {"band above the text", GrainAboveText, 1, 0, false, 0, 0},
        {"band under the text, views 10 apart", GrainUnderText, 1, 10, false, -12, -10},
        {"band under the text, red/cyan", GrainUnderText, 1, 0, true, -22, -20},
        {"band under the text, red/cyan, depth off", GrainUnderText, 0, 0, true, 0, 0},
        // A soft, dim fractal 16 in front: the text in front of it, 16 to 18 pixels.
        {"fractal under the text, the film's own subtitles", FractalWithItsOwnSubtitles, 1, 0, false, -18, -16},
        {"fractal under the text, film.srt beside the film", FractalWithSubtitlesBeside, 1, 0, false, -18, -16},
        {"fractal under the text, film.srt, red/cyan", FractalWithSubtitlesBeside, 1, 0, true, -18, -16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = c.clip();
        ASSERT_FALSE(path.empty());
        const int width = c.anaglyph ? 640 : 1280;
        test::X11TestWindow window(conn_, static_cast<uint16_t>(width), 360);
        ASSERT_TRUE(window.exposed());
        test::ChannelScope scope;
        const int32_t h = Show(scope, path, window,
                               {{STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT},
                                {STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN},
                                {STREVO_ATTRIB_DISPLAY_OUTPUT, c.anaglyph ? 0 : STREVO_DISPLAY_SIDE_BY_SIDE_HALF},
                                {STREVO_ATTRIB_PARALLAX, c.parallax},
                                {STREVO_ATTRIB_SUBTITLE_DEPTH, c.depth}});
        ASSERT_NE(h, 0);
        // A frame with its cue (a frame may come before its cue, or between two when the machine
        // is slow): the scene stays, only the text comes and goes.
        TextMask left, right;
        const auto masks = [&](const test::X11Image &i) {
            FromTheStartNearTheEnd(h);
            // Red/cyan: red is the left view, green the right; otherwise each half is a view.
            left = c.anaglyph ? MaskOf(i, 0, width, {16}) : MaskOf(i, 0, width / 2, {16, 8, 0});
            right = c.anaglyph ? MaskOf(i, 0, width, {8}) : MaskOf(i, width / 2, width / 2, {16, 8, 0});
            return left.count > 300 && right.count > 300;
        };
        const auto image = ReadUntil(window, masks);
        ASSERT_TRUE(image && masks(*image)) << left.count << " and " << right.count << " text pixels;"
                                             << SubtitleStreams(h);
        EXPECT_NEAR(left.count, right.count, left.count / 10) << "the same text in each view";
        const int disparity = TextShift(left, right);
        EXPECT_GE(disparity, c.low);
        EXPECT_LE(disparity, c.high);
    }
}

// The last frame handed to the frame callback, as 32-bit pixels.
struct HandedFrame {
    std::mutex lock;
    test::X11Image image;
    int frames = 0;
};
HandedFrame g_handed;

void STREVO_CALL KeepFrame(uint8_t *picture, int32_t, uint32_t, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> guard(g_handed.lock);
    g_handed.image.width = 1280, g_handed.image.height = 360;
    g_handed.image.pixels.resize(1280 * 360);
    std::memcpy(g_handed.image.pixels.data(), picture, g_handed.image.pixels.size() * 4);
    ++g_handed.frames;
}

// The frames an application receives hold both views: with subtitle depth on, the text in each
// lies in front of the band under it, as on screen.
TEST_F(SubtitleWindow, FramesHandedOutCarryTheTextAtItsDepth) {
    const std::string path = test::MakeClip(BandInFront(210));
    ASSERT_FALSE(path.empty());
    for (int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        test::X11TestWindow window(conn_, 320, 180);
        ASSERT_TRUE(window.exposed());
        test::ChannelScope scope;
        const int32_t h = scope.Open(path, STREVO_RENDERER_OWN, window.id());
        ASSERT_NE(h, 0);
        {
            std::lock_guard<std::mutex> guard(g_handed.lock);
            g_handed.frames = 0;
        }
        ASSERT_EQ(Strevo_ChannelSetDDrawCallback(h, &KeepFrame, 0), 1);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_SUBTITLE_DEPTH, static_cast<float>(depth));
        ASSERT_EQ(Strevo_ChannelSetPosition(h, 500, STREVO_MODE_MILLISECONDS), 1);
        ASSERT_EQ(Strevo_ChannelPlay(h), 1);
        TextMask left, right;
        ASSERT_TRUE(test::WaitFor([&] {
            FromTheStartNearTheEnd(h);
            std::lock_guard<std::mutex> guard(g_handed.lock);
            if (g_handed.frames == 0) return false;
            left = MaskOf(g_handed.image, 0, 640, {16, 8, 0});
            right = MaskOf(g_handed.image, 640, 640, {16, 8, 0});
            return left.count > 300 && right.count > 300;
        }, 15000)) << g_handed.frames << " frames, the last with " << left.count << " and " << right.count
                   << " text pixels in its views;" << SubtitleStreams(h);
        Strevo_ChannelSetDDrawCallback(h, nullptr, 0);
        const int disparity = TextShift(left, right);
        EXPECT_GE(disparity, depth ? -22 : 0);
        EXPECT_LE(disparity, depth ? -20 : 0);
    }
}

// Turning subtitles off takes the text away at once, also from a paused picture, and reports no
// subtitle stream as playing; turning them on, or enabling a subtitle stream, brings it back.
TEST_F(SubtitleWindow, TurningSubtitlesOffHidesThem) {
    const std::string path = test::MakeClip(DarkSideBySide());
    ASSERT_FALSE(path.empty());
    test::X11TestWindow window(conn_, 640, 360);
    ASSERT_TRUE(window.exposed());
    test::ChannelScope scope;
    const int32_t h = Show(scope, path, window,
                           {{STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT},
                            {STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN}});
    ASSERT_NE(h, 0);
    const auto whiteCount = [&](const test::X11Image &i) { return Analyse(i, 0, 0, 640, 360).white; };
    ASSERT_GT(whiteCount(*ReadUntil(window, [&](const test::X11Image &i) { return whiteCount(i) > 300; })), 300);

    int32_t subtitle = -1;
    for (int32_t i = 0; i < Strevo_ChannelStreamsCount(h); ++i) {
        StrevoStreamInfo info{};
        ASSERT_EQ(Strevo_ChannelGetStream(h, i, &info), 1);
        if (info.kind == 3) subtitle = i;
    }
    ASSERT_GE(subtitle, 0) << "the subtitle stream is not listed";
    StrevoStreamInfo info{};
    ASSERT_EQ(Strevo_ChannelGetStream(h, subtitle, &info), 1);
    EXPECT_EQ(info.enabled, 1);

    // Paused: the picture on screen loses its text.
    ASSERT_EQ(Strevo_ChannelPause(h), 1);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_SUBTITLES, 0);
    EXPECT_EQ(whiteCount(*ReadUntil(window, [&](const test::X11Image &i) { return whiteCount(i) == 0; })), 0);
    ASSERT_EQ(Strevo_ChannelGetStream(h, subtitle, &info), 1);
    EXPECT_EQ(info.enabled, 0);
    // Playing: no frame brings it back.
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto image = test::ReadWindow(conn_, window.id());
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(whiteCount(*image), 0) << "read " << i;
    }
    // Values other than 0 and 1 change nothing.
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_SUBTITLES, 2);
    ASSERT_EQ(Strevo_ChannelGetStream(h, subtitle, &info), 1);
    EXPECT_EQ(info.enabled, 0);

    // Enabling the subtitle stream shows it again.
    ASSERT_EQ(Strevo_ChannelEnableStream(h, subtitle), 1);
    ASSERT_EQ(Strevo_ChannelGetStream(h, subtitle, &info), 1);
    EXPECT_EQ(info.enabled, 1);
    EXPECT_GT(whiteCount(*ReadUntil(window, [&](const test::X11Image &i) { return whiteCount(i) > 300; })), 300);

    // And attribute 13 = 1 after 0.
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_SUBTITLES, 0);
    EXPECT_EQ(whiteCount(*ReadUntil(window, [&](const test::X11Image &i) { return whiteCount(i) == 0; })), 0);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_SUBTITLES, 1);
    EXPECT_GT(whiteCount(*ReadUntil(window, [&](const test::X11Image &i) { return whiteCount(i) > 300; })), 300);
}

// A subtitle file beside the video is drawn like the file's own subtitles, and choosing a stream
// switches what is drawn: here the file's own cue is a short word, the file's beside a long line.
TEST_F(SubtitleWindow, SwitchingBetweenTheFilesOwnAndASubtitleFileBeside) {
    test::ClipSpec spec = DarkFlat();
    spec.name = "subtitled-short-word";
    // 8 s of dark noise, which compresses badly: the file is read only a little ahead of the
    // picture, as a film is, so its own subtitles still come after the switch back.
    spec.scene = "videotestsrc num-buffers=200 pattern=snow ! video/x-raw,width=640,height=360,framerate=25/1"
                 " ! videobalance contrast=0.3 brightness=-0.25";
    static const std::string shortWord = Cues("Hi", 8);
    spec.subtitles = shortWord.c_str();
    const std::string clip = test::MakeClip(spec);
    ASSERT_FALSE(clip.empty()) << "the clip was not made";
    char *dir = g_dir_make_tmp("strevo-subtitle-switch-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    const std::string folder = dir;
    g_free(dir);
    const std::string video = folder + "/film.mkv";
    std::filesystem::copy_file(clip, video);
    std::ofstream(folder + "/film.en.srt") << Cues("A much longer line of subtitles", 8);

    test::X11TestWindow window(conn_, 640, 360);
    ASSERT_TRUE(window.exposed());
    {
        test::ChannelScope scope;
        const int32_t h = Show(scope, video, window, {{STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_FLAT}});
        ASSERT_NE(h, 0);
        ASSERT_EQ(Strevo_ChannelStreamsCount(h), 3);
        StrevoStreamInfo info{};
        ASSERT_EQ(Strevo_ChannelGetStream(h, 2, &info), 1);
        EXPECT_EQ(info.kind, 3);
        EXPECT_STREQ(info.name, "English - film.en.srt");
        const auto width = [&](const test::X11Image &i) {
            const TextPixels t = Analyse(i, 0, 0, 640, 360);
            return t.white > 0 ? t.maxX - t.minX : 0;
        };
        const auto shortImage = ReadUntil(window, [&](const test::X11Image &i) { return width(i) > 5; });
        ASSERT_TRUE(shortImage.has_value());
        const int shortWidth = width(*shortImage);
        EXPECT_GT(shortWidth, 5);

        // Switched while the film plays: the other stream's subtitles follow.
        ASSERT_EQ(Strevo_ChannelEnableStream(h, 2), 1);
        const auto longImage = ReadUntil(window, [&](const test::X11Image &i) { return width(i) > 3 * shortWidth; });
        ASSERT_TRUE(longImage.has_value());
        EXPECT_GT(width(*longImage), 3 * shortWidth);
        ExpectTextOnce(Analyse(*longImage, 0, 0, 640, 360), 640, 360);

        // And back to the file's own.
        ASSERT_EQ(Strevo_ChannelEnableStream(h, 1), 1);
        int last = -1;
        EXPECT_TRUE(test::WaitFor([&] {
            const auto image = test::ReadWindow(conn_, window.id());
            last = image ? width(*image) : -1;
            return last > 0 && last < 2 * shortWidth;
        }, 10000)) << "text " << last << " pixels wide, the short word " << shortWidth;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace strevo
