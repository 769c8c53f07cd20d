// Channels over real media files: handles, the play/pause/stop state machine, length and position
// units, seeking, audio attributes, the information record per renderer kind, stereo attributes
// and the frame callback.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/library_state.h"
#include "channel_helpers.h"
#include "media_fixtures.h"
#include "renderers/own_video.h"
#include "test_window.h"
#include "strevo.h"

namespace strevo {
namespace {

using test::ChannelScope;
using test::ClipSpec;
using test::MakeClip;
using test::WaitFor;

// Drives the exported channel calls on generated clips and checks both what they return and what
// they change behind the handle. Tests open through scope_, which also sets the renderer kind,
// then look up the graph, the renderer and its current picture record with the static helpers. A
// test that frees such a handle itself also tells scope_ to forget it. Frame callback tests share
// one global log pointer, because the callback has no argument for user data. The last error is
// usually preset to a value the call should not leave, or should not touch, so that either outcome
// is visible.
class ChannelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Strevo_Init(0, 0), 1); }
    // An open leaves its renderer kind in the library's configuration, where the next test in the
    // process would inherit it.
    void TearDown() override { Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1); }

    // Uses EXPECT because the ASSERT macros need a function returning void. After a failure the
    // empty path goes on to the caller, whose own handle check then stops the test.
    static std::string Clip(const ClipSpec &spec) {
        std::string path = MakeClip(spec);
        EXPECT_FALSE(path.empty()) << "fixture " << spec.name;
        return path;
    }
    // The raw pointer holds no share in the channel, so it must not be used once the handle is
    // freed. Callers dereference it unchecked and therefore assert first that the open gave a
    // handle.
    static Channel *Find(int32_t h) { return FindChannel(h).get(); }  // the registry keeps it
    // Gives null for an unknown handle, for another kind of renderer and for a channel whose
    // renderer was dropped, since dynamic_cast passes null through.
    static COwnVideo *Own(int32_t h) {
        Channel *c = FindChannel(h).get();  // the registry keeps it
        return c ? dynamic_cast<COwnVideo *>(c->renderer.get()) : nullptr;
    }
    // Returns a copy, so a test has to fetch the record again after each change. Without the own
    // renderer it is a default record, which is why some tests assert hasSettings or the handle
    // first.
    static COwnVideoRenderer::Format Record(int32_t h) {
        COwnVideo *own = Own(h);
        return own && own->Filter() ? own->Filter()->CurrentFormat() : COwnVideoRenderer::Format{};
    }
    ChannelScope scope_;
};

// At 25 frames a second this outlasts the 10-frame flat clip's 0.4 s, leaving time to pause or
// seek before the end. The name changes along with the length, so the two clips are not taken for
// each other.
ClipSpec LongFlatClip() {
    ClipSpec s = test::FlatClip();
    s.name = "flat_long";
    s.frames = 50;  // 2 s
    return s;
}

// Must stay the first test of this process: the first handle of all.
TEST_F(ChannelTest, HandlesStartAt132457AndFailedOpensUseNone) {
    const std::string path = Clip(test::SideBySideClip());
    const int32_t first = scope_.Open(path, STREVO_RENDERER_NULL);
    EXPECT_EQ(first, 132457);
    EXPECT_EQ(scope_.Open(path + ".missing", STREVO_RENDERER_NULL), 0);
    // 132458: the failed open in between took no number, although the first channel is still open.
    EXPECT_EQ(scope_.Open(path, STREVO_RENDERER_NULL), first + 1);
}

// Walks stopped, playing, paused and back. A refused change returns 0 but sets the last error to
// none, unlike a bad handle, so callers can tell the two apart; presetting ErrorHandle proves that
// the error is really written.
TEST_F(ChannelTest, PlayPauseStopFollowTheStateTable) {
    const int32_t h = scope_.Open(Clip(LongFlatClip()), STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_STOPPED);
    SetLastError(ErrorHandle);
    EXPECT_EQ(Strevo_ChannelPause(h), 0);  // not from stopped
    EXPECT_EQ(GetLastError(), ErrorNone);
    EXPECT_EQ(Strevo_ChannelStop(h), 0);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_STOPPED);

    EXPECT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_PLAYING);
    SetLastError(ErrorHandle);
    EXPECT_EQ(Strevo_ChannelPlay(h), 0);
    EXPECT_EQ(GetLastError(), ErrorNone);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_PLAYING);

    EXPECT_EQ(Strevo_ChannelPause(h), 1);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_PAUSED);
    // Pause is no toggle: a second call is refused and does not resume playing.
    EXPECT_EQ(Strevo_ChannelPause(h), 0);
    EXPECT_EQ(Strevo_ChannelStop(h), 1);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_STOPPED);
    // Stop must also work straight from playing, with no pause in between.
    EXPECT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_EQ(Strevo_ChannelStop(h), 1);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_STOPPED);
}

// Media time counts units of 100 ns, so 2 s is 20,000,000 and the tolerance of 0.05 s is 500,000.
// The channel stays stopped throughout, so positions do not move between a seek and its reads and
// can be compared exactly.
TEST_F(ChannelTest, LengthPositionAndSeekingInThreeUnits) {
    const int32_t h = scope_.Open(Clip(LongFlatClip()), STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    EXPECT_NEAR(Strevo_ChannelGetLength(h, STREVO_MODE_SECONDS), 2.0, 0.05);
    EXPECT_NEAR(Strevo_ChannelGetLength(h, STREVO_MODE_MILLISECONDS), 2000.0, 50.0);
    EXPECT_NEAR(Strevo_ChannelGetLength(h, STREVO_MODE_MEDIA_TIME), 20'000'000.0, 500'000.0);
    // For the length, an unknown unit falls back to media time. The position behaves differently:
    // its read with unit 1 below gives 0.
    EXPECT_EQ(Strevo_ChannelGetLength(h, 7), Strevo_ChannelGetLength(h, STREVO_MODE_MEDIA_TIME));

    // 1.9 s truncates to 1 s.
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 1.9, STREVO_MODE_SECONDS), 1);
    // The fraction is dropped before the seek and not while reading, so the milliseconds read 1000
    // and not 1900.
    EXPECT_EQ(Strevo_ChannelGetPosition(h, STREVO_MODE_SECONDS), 1.0);
    EXPECT_EQ(Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS), 1000.0);
    EXPECT_EQ(Strevo_ChannelGetPosition(h, STREVO_MODE_MEDIA_TIME), 10'000'000.0);
    EXPECT_EQ(Strevo_ChannelGetPosition(h, 1), 0.0);

    // 1280.7 ms: whole seconds and whole milliseconds truncate.
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 1280.7, STREVO_MODE_MILLISECONDS), 1);
    EXPECT_EQ(Strevo_ChannelGetPosition(h, STREVO_MODE_SECONDS), 1.0);
    EXPECT_EQ(Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS), 1280.0);
    // The seek went to 1280 ms, which is 12,800,000 units. Reading the same position in seconds
    // cuts 1.28 down to 1.
    EXPECT_EQ(Strevo_ChannelGetPosition(h, STREVO_MODE_MEDIA_TIME), 12'800'000.0);

    ASSERT_EQ(Strevo_ChannelSetPosition(h, 4'000'000.9, STREVO_MODE_MEDIA_TIME), 1);
    EXPECT_EQ(Strevo_ChannelGetPosition(h, STREVO_MODE_MEDIA_TIME), 4'000'000.0);

    // Positions no media time can hold are refused.
    EXPECT_EQ(Strevo_ChannelSetPosition(h, NAN, STREVO_MODE_SECONDS), 0);
    EXPECT_EQ(Strevo_ChannelSetPosition(h, 1e300, STREVO_MODE_SECONDS), 0);
    // 1e15 s would be 1e22 units, past the 9.2e18 or so that a signed 64-bit integer holds. The
    // value itself is an ordinary finite double, so testing for NaN and infinity alone would let
    // it through.
    EXPECT_EQ(Strevo_ChannelSetPosition(h, 1e15, STREVO_MODE_SECONDS), 0);
    EXPECT_EQ(Strevo_ChannelSetPosition(h, INFINITY, STREVO_MODE_SECONDS), 0);
    EXPECT_EQ(Strevo_ChannelSetPosition(h, -INFINITY, STREVO_MODE_SECONDS), 0);

    // A position before the start is the start: -0.5 truncates to 0, -3 s is taken as 0.
    for (double before : {-0.5, -3.0}) {
        // Moves away from the start first; otherwise a seek that did nothing would also read 0.
        ASSERT_EQ(Strevo_ChannelSetPosition(h, 1.0, STREVO_MODE_SECONDS), 1);
        EXPECT_EQ(Strevo_ChannelSetPosition(h, before, STREVO_MODE_SECONDS), 1) << before;
        EXPECT_EQ(Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS), 0.0) << before;
    }
}

// The state records what the caller asked for, while the end of the stream is a separate flag in
// the graph. Reaching the end sets only the flag, and a seek clears it.
TEST_F(ChannelTest, EndOfMediaLeavesStatePlaying) {
    const int32_t h = scope_.Open(Clip(test::FlatClip()), STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_TRUE(WaitFor([&] { return Find(h)->graph->ReachedEndOfStream(); }, 5000));
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_PLAYING);
    // A seek back plays again.
    EXPECT_EQ(Strevo_ChannelSetPosition(h, 0, STREVO_MODE_SECONDS), 1);
    EXPECT_FALSE(Find(h)->graph->ReachedEndOfStream());
    // The end is reached a second time with no further play call, so the seek alone set the stream
    // going again.
    EXPECT_TRUE(WaitFor([&] { return Find(h)->graph->ReachedEndOfStream(); }, 5000));
}

// "Played to its end" comes from the graph's end of stream, not from the position standing still:
// not before the end, not while paused, and no longer once a seek went back.
TEST_F(ChannelTest, HasEndedFollowsTheEndOfStreamUntilASeek) {
    const int32_t h = scope_.Open(Clip(LongFlatClip()), STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Strevo_ChannelHasEnded(h), 0);  // opened, not played
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    ASSERT_EQ(Strevo_ChannelPause(h), 1);
    // This wait is meant to run out: for 300 ms the paused channel must not report an end.
    EXPECT_FALSE(WaitFor([&] { return Strevo_ChannelHasEnded(h) != 0; }, 300));  // paused early on
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_TRUE(WaitFor([&] { return Strevo_ChannelHasEnded(h) == 1; }, 8000));
    // The bound lies 500 ms below the clip's length, because the last reported position need not
    // be the exact end.
    EXPECT_GE(Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS), 1500.0);  // 2 s clip: at its end
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_PLAYING);  // the state keeps its value
    EXPECT_EQ(Strevo_ChannelSetPosition(h, 0, STREVO_MODE_SECONDS), 1);
    EXPECT_EQ(Strevo_ChannelHasEnded(h), 0);
    EXPECT_TRUE(WaitFor([&] { return Strevo_ChannelHasEnded(h) == 1; }, 8000));
    // No channel, no end.
    SetLastError(ErrorNone);
    // A 0 here can mean not ended or no such channel; only the last error separates the two.
    EXPECT_EQ(Strevo_ChannelHasEnded(0), 0);
    EXPECT_EQ(GetLastError(), ErrorHandle);
}

// The elapsed time is the proof. Unpaced, 50 frames of this small size would be decoded well
// before 1.5 s had passed. The 10 s wait is only a limit for a pipeline that never ends.
TEST_F(ChannelTest, NullRendererKeepsTheClockPace) {
    const int32_t h = scope_.Open(Clip(LongFlatClip()), STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    ASSERT_TRUE(WaitFor([&] { return Find(h)->graph->ReachedEndOfStream(); }, 10000));
    // Frames are held until their time: two seconds of video take most of two seconds.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

// Expected results for one clip opened with one renderer kind. The clip is given as a function, so
// its specification is built inside the test.
struct InfoCase {
    const char *label;
    int32_t kind;
    ClipSpec (*clip)();
    float frameRate;
    int32_t height, width;
    int32_t kindAfter;  // the configured kind after the open (fallback)
};

class ChannelInfoTest : public ChannelTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(ChannelInfoTest, ReportsTheRenderersSizeAndRate) {
    const InfoCase &c = GetParam();
    const int32_t h = scope_.Open(Clip(c.clip()), c.kind);
    ASSERT_NE(h, 0);
    // Falling back to another kind rewrites the library's setting, not just this channel's choice:
    // asking for 5 leaves 3 configured.
    EXPECT_EQ(Library().rendererKind.load(), c.kindAfter);
    StrevoChannelInfo info;
    // Fills the record with non-zero bytes, so a field the call fails to write cannot pass for one
    // of the expected zeros.
    std::memset(&info, 0x5A, sizeof info);
    SetLastError(ErrorHandle);
    Strevo_ChannelGetInfo(h, &info);
    EXPECT_EQ(GetLastError(), ErrorNone);
    // Whole frames per second with the fraction cut off: 29.97 is reported as 29, where rounding
    // would give 30.
    EXPECT_EQ(info.frameRate, c.frameRate);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.audioChannels, 0);
    EXPECT_EQ(info.sampleRate, 0);
    EXPECT_EQ(info.bitsPerSample, 0);
    EXPECT_EQ(info.reserved, 0);
    // Window, resize and repaint succeed on every kind.
    Strevo_ChannelSetWindow(h, 0, 0);
    Strevo_ChannelResizeWindow(h, 0, 0, 0, 10, 10);
    EXPECT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 1);
    EXPECT_EQ(Strevo_ChannelRepaint(h, 1, nullptr), 1);
}

// The size and rate come from the renderer and not from the file. The same 64 x 48 clip therefore
// reports 48 and 64 with kind 7 but zeros with the others. Height stands before width in each
// case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChannelInfoTest,
    ::testing::Values(
        InfoCase{"own25fps", 7, &test::SideBySideClip, 25.0f, 48, 64, 7},
        InfoCase{"own29_97fps", 7, &test::NtscRateClip, 29.0f, 48, 64, 7},
        InfoCase{"ownAudioOnly", 7, &test::AudioOnlyClip, 0.0f, 0, 0, 7},
        InfoCase{"nullRendererReportsNoSize", 6, &test::SideBySideClip, 0.0f, 0, 0, 6},
        InfoCase{"windowMode", 1, &test::SideBySideClip, 0.0f, 0, 0, 1},
        InfoCase{"windowMode9", 2, &test::SideBySideClip, 0.0f, 0, 0, 2},
        // Without a window kinds 3 to 5 cannot attach: 4 and 5 fall back to 3, which cannot
        // either, and the channel plays with the default video sink.
        InfoCase{"evrFallsBackTo3", 5, &test::SideBySideClip, 0.0f, 0, 0, 3},
        InfoCase{"vmr9FallsBackTo3", 4, &test::SideBySideClip, 0.0f, 0, 0, 3},
        InfoCase{"vmr7StaysWithoutRenderer", 3, &test::SideBySideClip, 0.0f, 0, 0, 3}),
    [](const auto &p) { return std::string(p.param.label); });

// The own renderer is asked for, but the file has no video stream to feed it. The open still
// succeeds, and the channel goes on without a renderer.
TEST_F(ChannelTest, AudioOnlyFileDropsTheOwnRendererAndPlays) {
    const int32_t h = scope_.Open(Clip(test::AudioOnlyClip()), STREVO_RENDERER_OWN);
    ASSERT_NE(h, 0);
    Channel *c = Find(h);
    EXPECT_EQ(c->renderer, nullptr);
    EXPECT_TRUE(c->graph->HasAudio());
    // The dropped renderer's element left the pipeline.
    EXPECT_EQ(gst_bin_get_by_name(c->graph->Bin(), "User Video Renderer"), nullptr);
    // GStreamer reports the end of a pipeline only when all its sinks have reached theirs. A video
    // sink left without data would keep this wait from succeeding.
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_TRUE(WaitFor([&] { return c->graph->ReachedEndOfStream(); }, 5000));
}

TEST_F(ChannelTest, RendererEntersThePipelineUnderItsKindsName) {
    const std::string path = Clip(test::SideBySideClip());
    for (int32_t kind : {6, 7}) {
        const int32_t h = scope_.Open(path, kind);
        ASSERT_NE(h, 0);
        const char *name = kind == 6 ? "NULL Video Renderer" : "User Video Renderer";
        GstElement *e = gst_bin_get_by_name(Find(h)->graph->Bin(), name);
        EXPECT_NE(e, nullptr) << name;
        // gst_bin_get_by_name returns a new reference, which the caller has to give back.
        if (e) gst_object_unref(e);
    }
}

struct VolumeCase {
    int32_t attribute;
    float value;
    int32_t stored;
};

// Volume is cut to a whole number, then placed on 2500 x log10(value / 100): 50 gives -752.57,
// stored as -752, and 50.9 gives the same. Zero, negative values and NaN store -10000, and values
// above 100 store 0. Balance is multiplied by 100 without being cut first, so -0.5 stores -50, and
// 150 is held at 10000.
TEST_F(ChannelTest, VolumeAndBalanceFollowTheirScales) {
    const int32_t h = scope_.Open(Clip(test::AudioVideoClip()), STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    MediaGraph *graph = Find(h)->graph.get();
    ASSERT_TRUE(graph->HasAudio());
    const VolumeCase cases[] = {
        {1, 100.0f, 0},      {1, 50.0f, -752},     {1, 10.0f, -2500},   {1, 1.0f, -5000},
        {1, 0.0f, -10000},   {1, -5.0f, -10000},   {1, 150.0f, 0},      {1, 50.9f, -752},
        {1, NAN, -10000},    {2, -0.5f, -50},      {2, 150.0f, 10000},  {2, -100.0f, 10000},
        {2, -150.0f, 10000}, {2, 50.0f, 5000},     {2, -99.0f, -9900},  {2, 100.0f, 10000},
    };
    for (const VolumeCase &c : cases) {
        SetLastError(ErrorParameter);
        Strevo_ChannelSetAttribute(h, c.attribute, c.value);
        EXPECT_EQ(c.attribute == 1 ? graph->Volume() : graph->Balance(), c.stored)
            << "attribute " << c.attribute << " value " << c.value;
        EXPECT_EQ(GetLastError(), ErrorParameter);  // not touched on success
    }
}

TEST_F(ChannelTest, AttributesWithoutAudioOrUnknownNumbers) {
    const int32_t h = scope_.Open(Clip(test::SideBySideClip()), STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    // The clip has no audio stream, so volume and balance are known attributes that have nothing
    // to act on. That gives a different error from an unknown number.
    for (int32_t attribute : {1, 2}) {
        SetLastError(ErrorNone);
        Strevo_ChannelSetAttribute(h, attribute, 50.0f);
        EXPECT_EQ(GetLastError(), ErrorNoAudio) << attribute;
    }
    for (int32_t attribute : {0, 4, 9, -1, 26, 99}) {
        SetLastError(ErrorNone);
        Strevo_ChannelSetAttribute(h, attribute, 1.0f);
        EXPECT_EQ(GetLastError(), ErrorParameter) << attribute;
    }
    SetLastError(ErrorHandle);
    // Attribute 6 is accepted without writing the last error, so the preset ErrorHandle survives.
    // The rate, attribute 3, does write it and clears it to none.
    Strevo_ChannelSetAttribute(h, 6, 1.0f);
    EXPECT_EQ(GetLastError(), ErrorHandle);
    Strevo_ChannelSetAttribute(h, 3, 2.0f);
    EXPECT_EQ(GetLastError(), ErrorNone);
    EXPECT_EQ(Find(h)->graph->Rate(), 2.0);
    // Rates the pipeline cannot play are ignored.
    Strevo_ChannelSetAttribute(h, 3, 0.0f);
    Strevo_ChannelSetAttribute(h, 3, -1.0f);
    // Still the 2.0 from before: neither zero nor a negative rate replaced it.
    EXPECT_EQ(Find(h)->graph->Rate(), 2.0);
    // Stereo attributes on a channel without the own renderer change nothing.
    SetLastError(ErrorNone);
    Strevo_ChannelSetAttribute(h, 5, 1.0f);
    Strevo_ChannelSetAttribute(h, 7, 1.0f);
    Strevo_ChannelSetAttribute(h, 8, 1.0f);
    for (int32_t attribute : {10, 11, 12, 13}) Strevo_ChannelSetAttribute(h, attribute, 1.0f);
    // Without the own renderer there is no record to look into, so the untouched last error is
    // what can be checked.
    EXPECT_EQ(GetLastError(), ErrorNone);
}

// Anaglyph colours, swapped views and kept proportions hold for every later record, unlike
// grayscale, and do not touch the last error.
TEST_F(ChannelTest, ViewOptionsOutliveRebuilds) {
    const int32_t h = scope_.Open(Clip(test::SideBySideClip()), STREVO_RENDERER_OWN);
    ASSERT_NE(h, 0);
    SetLastError(ErrorParameter);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_ANAGLYPH_COLOURS, 1.0f);
    // 1.9 is cut to 1 before it is stored, as the record shows below.
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_SWAP_VIEWS, 1.9f);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_KEEP_ASPECT, 1.0f);
    EXPECT_EQ(GetLastError(), ErrorParameter);
    auto r = Record(h);
    EXPECT_EQ(r.colours, 1);
    EXPECT_EQ(r.swapViews, 1);
    EXPECT_NEAR(r.displayAspect, 64.0 / 48.0, 1e-9);  // mode 0: a left/right frame of half-width views
    // Mode and view each rebuild the record, so they are set after the options to see whether
    // those carry over.
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, 1.0f);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, 2.0f);
    r = Record(h);
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(r.colours, 1);
    EXPECT_EQ(r.swapViews, 1);
    // One view is now 32 x 48, but its squeezed picture is still shown as 4:3. Taking the view's
    // pixels as the shape would give 0.667.
    EXPECT_NEAR(r.displayAspect, 64.0 / 48.0, 1e-9);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_KEEP_ASPECT, 0.0f);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_ANAGLYPH_COLOURS, 0.0f);
    // NaN counts as 0 and turns the option off.
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_SWAP_VIEWS, NAN);
    r = Record(h);
    EXPECT_EQ(r.colours, 0);
    EXPECT_EQ(r.swapViews, 0);
    EXPECT_EQ(r.displayAspect, 0.0);
}

// Changing mode or view builds a new record, while grayscale is switched inside the current one.
// That is why grayscale is lost at the next rebuild and the view at the next change of mode.
TEST_F(ChannelTest, StereoAttributesRebuildTheRecord) {
    const int32_t h = scope_.Open(Clip(test::SideBySideClip()), STREVO_RENDERER_OWN);
    ASSERT_NE(h, 0);
    auto r = Record(h);
    ASSERT_TRUE(r.hasSettings);
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.view, 0);
    EXPECT_EQ(r.width, 64);
    EXPECT_EQ(r.height, 48);
    EXPECT_EQ(r.subtype, Subtype::I420);

    // One attribute change and the complete record expected after it. The steps add up: each
    // starts from what the one before left, so moving or removing one changes the results expected
    // of those that follow.
    struct Step {
        int32_t attribute;
        float value;
        int32_t mode, view, grayscale, width, height;
    };
    // Sizes follow from the 64 x 48 frame. Mode 1 takes a left or right half, 32 x 48, and mode 2
    // a top or bottom half, 64 x 24. Mode 3 puts two 64 x 24 halves side by side, giving 128 x 24,
    // and mode 4 stacks two 32 x 48 halves, giving 32 x 96.
    const Step steps[] = {
        {5, 1.9f, 1, 0, 0, 32, 48},  // mode truncates, view resets
        {7, 1.0f, 1, 1, 0, 32, 48},  // view kept with the mode
        {8, 1.0f, 1, 1, 1, 32, 48},  // grayscale in place
        {7, 3.0f, 1, 3, 0, 32, 48},  // a rebuild turns grayscale off
        {5, 2.0f, 2, 0, 0, 64, 24},  // mode resets the view
        {7, 5.0f, 2, 5, 0, 64, 48},  // whole frame at full height
        {5, 3.0f, 3, 0, 0, 128, 24}, {5, 4.0f, 4, 0, 0, 32, 96},
        {5, 9.0f, 9, 0, 0, 64, 48},  // modes outside 0..5 present the frame as it is
        {5, -2.0f, 9, 0, 0, 64, 48}, // a negative mode keeps the mode
    };
    for (const Step &s : steps) {
        Strevo_ChannelSetAttribute(h, s.attribute, s.value);
        r = Record(h);
        EXPECT_EQ(r.mode, s.mode) << s.attribute << "=" << s.value;
        EXPECT_EQ(r.view, s.view) << s.attribute << "=" << s.value;
        EXPECT_EQ(r.grayscale, s.grayscale) << s.attribute << "=" << s.value;
        EXPECT_EQ(r.width, s.width) << s.attribute << "=" << s.value;
        EXPECT_EQ(r.height, s.height) << s.attribute << "=" << s.value;
    }
}

// The window numbers are made up. The channel is never played, and only the number stored in the
// record is compared.
TEST_F(ChannelTest, WindowCallsWithReservedSetDoNothing) {
    const int32_t h = scope_.Open(Clip(test::SideBySideClip()), STREVO_RENDERER_OWN, 0x1111);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Record(h).window, 0x1111u);
    // A non-zero reserved argument makes the whole call a no-op, even with a usable window number.
    Strevo_ChannelSetWindow(h, 1, 0x2222);
    EXPECT_EQ(Record(h).window, 0x1111u);
    Strevo_ChannelSetWindow(h, 0, 0);  // window 0: nothing
    EXPECT_EQ(Record(h).window, 0x1111u);
    Strevo_ChannelSetWindow(h, 0, 0x2222);
    EXPECT_EQ(Record(h).window, 0x2222u);
    // A record rebuilt later keeps the window the video moved to.
    Strevo_ChannelSetAttribute(h, 5, 1.0f);
    EXPECT_EQ(Record(h).window, 0x2222u);
    EXPECT_EQ(Find(h)->window, 0x1111u);  // the channel's own window never changes
}

// Collects what the callback sees. Frames arrive while the test thread is doing something else, so
// the callback takes the lock for every access.
struct FrameLog {
    std::mutex lock;
    int frames = 0;
    std::vector<int32_t> lengths;
    std::vector<uint8_t> first;  // the first 4 bytes of the first frame
    bool reservedNonZero = false;
};
// Must point to a live log before the callback is installed and until the channel is freed, since
// OnFrame does not check it for null.
FrameLog *g_log = nullptr;

// Copies the first four bytes and keeps no pointer to the frame, so nothing depends on how long
// the buffer lives. The counter is tested before it is raised, which picks out the very first
// frame. The three trailing arguments are expected to be zero.
void STREVO_CALL OnFrame(uint8_t *frame, int32_t length, uint32_t r1, uint32_t r2, uint32_t r3) {
    std::lock_guard<std::mutex> lock(g_log->lock);
    if (g_log->frames++ == 0) g_log->first.assign(frame, frame + 4);
    g_log->lengths.push_back(length);
    if (r1 || r2 || r3) g_log->reservedNonZero = true;
}

struct CallbackCase {
    const char *label;
    ClipSpec (*clip)();
    int32_t length;  // the decoded sample's size
};

// Holds raw 32-bit pictures, so the decoded sample has four bytes per pixel and the callback is
// tested with a second input format.
ClipSpec RawBgrxClip() {
    ClipSpec s = test::FlatClip();
    s.name = "flat_bgrx";
    s.rawFormat = "BGRx";
    s.encoder = "";
    s.muxer = "avimux";
    s.extension = "avi";
    return s;
}

class FrameCallbackTest : public ChannelTest, public ::testing::WithParamInterface<CallbackCase> {};

// Plays a clip to its end and checks the count, the reported length and the colour of the first
// pixel. The bytes are always blue, green, red and a fourth, even when the decoder delivered I420.
TEST_P(FrameCallbackTest, ReceivesEveryConvertedFrame) {
    const CallbackCase &c = GetParam();
    FrameLog log;
    g_log = &log;
    const int32_t h = scope_.Open(Clip(c.clip()), STREVO_RENDERER_OWN);
    ASSERT_NE(h, 0);
    ASSERT_EQ(Strevo_ChannelSetDDrawCallback(h, &OnFrame, 0), 1);
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    ASSERT_TRUE(WaitFor([&] { return Find(h)->graph->ReachedEndOfStream(); }, 5000));
    // Freed here and not left to scope_, because the log is a local variable that is gone before
    // the fixture is destroyed.
    Strevo_StreamFree(h);
    scope_.Forget(h);
    std::lock_guard<std::mutex> lock(log.lock);
    // The clip has 10 frames, so a lost one would give 9 and one handed out twice 11.
    EXPECT_EQ(log.frames, 10);
    for (int32_t length : log.lengths) EXPECT_EQ(length, c.length);
    EXPECT_FALSE(log.reservedNonZero);
    // R200 G100 B50 as bytes blue, green, red, fourth byte.
    ASSERT_EQ(log.first.size(), 4u);
    // A margin of 4 allows for the rounding of the conversion from RGB to YUV and back.
    EXPECT_NEAR(log.first[0], 50, 4);
    EXPECT_NEAR(log.first[1], 100, 4);
    EXPECT_NEAR(log.first[2], 200, 4);
    g_log = nullptr;
}

// The length is that of the decoded sample and not of the converted picture. I420 has a full
// brightness plane and two quarter-size colour planes: 64 x 48 x 3 / 2 = 4608 bytes. The 32-bit
// case has 64 x 48 x 4 = 12288.
INSTANTIATE_TEST_SUITE_P(Subtypes, FrameCallbackTest,
                         ::testing::Values(CallbackCase{"i420", &test::FlatClip, 64 * 48 * 3 / 2},
                                           CallbackCase{"rgb32", &RawBgrxClip, 64 * 48 * 4}),
                         [](const auto &p) { return std::string(p.param.label); });

// Passing null removes the callback and counts as success. The clip is then played right through
// to show that no frame reaches the old function.
TEST_F(ChannelTest, FrameCallbackSettersAndClearing) {
    FrameLog log;
    g_log = &log;
    const int32_t h = scope_.Open(Clip(LongFlatClip()), STREVO_RENDERER_OWN);
    ASSERT_NE(h, 0);
    ASSERT_EQ(Strevo_ChannelSetDDrawCallback(h, &OnFrame, 0), 1);
    EXPECT_EQ(Own(h)->Filter()->FrameCallback(), &OnFrame);
    EXPECT_EQ(Strevo_ChannelSetDDrawCallback(h, nullptr, 0), 1);
    EXPECT_EQ(Own(h)->Filter()->FrameCallback(), nullptr);
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    ASSERT_TRUE(WaitFor([&] { return Find(h)->graph->ReachedEndOfStream(); }, 5000));
    {
        std::lock_guard<std::mutex> lock(log.lock);
        EXPECT_EQ(log.frames, 0);
    }
    SetLastError(ErrorNone);
    // 4242 lies below the first handle ever given out, so it cannot name a channel.
    EXPECT_EQ(Strevo_ChannelSetDDrawCallback(4242, &OnFrame, 0), 0);
    EXPECT_EQ(GetLastError(), ErrorHandle);
    // Only the own renderer hands frames out.
    const int32_t n = scope_.Open(Clip(test::FlatClip()), STREVO_RENDERER_NULL);
    ASSERT_NE(n, 0);
    EXPECT_EQ(Strevo_ChannelSetDDrawCallback(n, &OnFrame, 0), 0);
    Strevo_StreamFree(h);
    scope_.Forget(h);
    g_log = nullptr;
}

TEST_F(ChannelTest, Utf16NameOpensTheSameFile) {
    const std::string path = Clip(test::SideBySideClip());
    std::u16string wide(path.begin(), path.end());  // the fixture folder is ASCII
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    // Opened directly, because scope_ takes narrow names only. scope_ does not know this handle,
    // so the test frees it itself.
    const int32_t h = Strevo_StreamCreateFile(wide.c_str(), 0, 0, STREVO_FLAG_UNICODE);
    ASSERT_NE(h, 0);
    StrevoChannelInfo info{};
    Strevo_ChannelGetInfo(h, &info);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(Strevo_StreamFree(h), 1);
}

// Renames the clip to a name with non-ASCII letters and opens it once as UTF-8 and once as UTF-16.
// The file must get its old name back at the end, as other tests ask for the same clip.
TEST_F(ChannelTest, NonAsciiNamesInBothEncodings) {
    const std::string src = Clip(test::FlatClip());
    const std::string path = test::FixtureDir() + "/3D-Fähre-\xE2\x9C\x93.mkv";
    ASSERT_EQ(std::rename(src.c_str(), path.c_str()), 0);
    const int32_t a = scope_.Open(path, STREVO_RENDERER_NULL);
    EXPECT_NE(a, 0);
    gunichar2 *utf16 = g_utf8_to_utf16(path.c_str(), -1, nullptr, nullptr, nullptr);
    ASSERT_NE(utf16, nullptr);
    const int32_t b = Strevo_StreamCreateFile(utf16, 0, 0, STREVO_FLAG_UNICODE);
    // GLib allocated the converted name, so g_free releases it. The open has already returned and
    // needs it no longer.
    g_free(utf16);
    EXPECT_NE(b, 0);
    if (b) Strevo_StreamFree(b);
    // The first channel may still have the file open; on Linux a rename does not disturb open
    // files.
    ASSERT_EQ(std::rename(path.c_str(), src.c_str()), 0);
}

// A file name is bytes on Linux: one written in Latin-1 (not valid UTF-8) opens as it is.
TEST_F(ChannelTest, NameInAnotherEightBitEncodingOpens) {
    const std::string src = Clip(test::FlatClip());
    // 0xE4 would start a three-byte UTF-8 sequence, but the letter h follows. Any step that
    // insisted on valid UTF-8 would therefore reject this name.
    const std::string path = test::FixtureDir() + "/F\xE4hre-\xE9t\xE9.mkv";  // "Fähre-été" in Latin-1
    ASSERT_EQ(std::rename(src.c_str(), path.c_str()), 0);
    const int32_t h = scope_.Open(path, STREVO_RENDERER_NULL);
    EXPECT_NE(h, 0);
    if (h) {
        EXPECT_EQ(Strevo_ChannelPlay(h), 1);
        scope_.Forget(h);
        EXPECT_EQ(Strevo_StreamFree(h), 1);
    }
    ASSERT_EQ(std::rename(path.c_str(), src.c_str()), 0);
}

TEST_F(ChannelTest, FreedHandleFailsEverywhere) {
    const int32_t h = scope_.Open(Clip(test::SideBySideClip()), STREVO_RENDERER_OWN);
    ASSERT_NE(h, 0);
    SetLastError(ErrorParameter);
    EXPECT_EQ(Strevo_StreamFree(h), 1);
    EXPECT_EQ(GetLastError(), ErrorParameter);  // left as it was
    scope_.Forget(h);
    SetLastError(ErrorNone);
    EXPECT_EQ(Strevo_StreamFree(h), 0);
    EXPECT_EQ(GetLastError(), ErrorHandle);
    // Each entry makes one call with the freed handle and checks its neutral result. Wrapping them
    // as functions without a result lets calls that return nothing share the loop, which checks
    // the error they all have to set.
    const std::vector<std::function<void()>> calls = {
        [&] { EXPECT_EQ(Strevo_ChannelPlay(h), 0); },
        [&] { EXPECT_EQ(Strevo_ChannelPause(h), 0); },
        [&] { EXPECT_EQ(Strevo_ChannelStop(h), 0); },
        [&] { EXPECT_EQ(Strevo_ChannelGetState(h), 0); },
        [&] { EXPECT_EQ(Strevo_ChannelHasEnded(h), 0); },
        [&] { EXPECT_EQ(Strevo_ChannelGetLength(h, 0), 0.0); },
        [&] { EXPECT_EQ(Strevo_ChannelGetPosition(h, 0), 0.0); },
        [&] { EXPECT_EQ(Strevo_ChannelSetPosition(h, 1.0, 0), 0); },
        [&] { EXPECT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 0); },
        [&] { EXPECT_EQ(Strevo_ChannelSetDDrawCallback(h, &OnFrame, 0), 0); },
        [&] { Strevo_ChannelSetWindow(h, 0, 5); },
        [&] { Strevo_ChannelResizeWindow(h, 0, 0, 0, 1, 1); },
        [&] { Strevo_ChannelSetAttribute(h, 1, 50.0f); },
        [&] {
            StrevoChannelInfo info;
            // The zero height below shows that the call clears the record even for a bad handle
            // and does not leave the caller's old bytes in it.
            std::memset(&info, 0x5A, sizeof info);
            Strevo_ChannelGetInfo(h, &info);
            EXPECT_EQ(info.height, 0);
        },
        [&] { EXPECT_EQ(Strevo_ChannelStreamsCount(h), 0); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        // Cleared before every entry; otherwise the error set by the first call would satisfy the
        // check for all later ones.
        SetLastError(ErrorNone);
        calls[i]();
        EXPECT_EQ(GetLastError(), ErrorHandle) << "call " << i;
    }
}

// Shutting the library down does not discard the channel. Until the next init its handle only
// yields 0 with ErrorInit; afterwards the same number answers again, here as stopped.
TEST_F(ChannelTest, FreeAfterLibraryFreeWaitsForInit) {
    const int32_t h = scope_.Open(Clip(test::FlatClip()), STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    ASSERT_EQ(Strevo_Free(), 1);
    EXPECT_EQ(Strevo_ChannelGetState(h), 0);
    EXPECT_EQ(GetLastError(), ErrorInit);
    // The suite initialises the library only once, so it has to be running again for the tests
    // that follow.
    ASSERT_EQ(Strevo_Init(0, 0), 1);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_STOPPED);
}

// Exports called from two threads at once on different channels, with attribute and window
// changes on a channel whose frames are being presented.
TEST_F(ChannelTest, TwoThreadsOnDifferentChannels) {
    // Both clips are made before the threads start, so the workers only open files and never
    // create them. The renderer kind is also set just once here, since both threads share it.
    const std::string sbs = Clip(test::SideBySideClip());
    const std::string flat = Clip(LongFlatClip());
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    std::atomic<int> failures{0};
    test::TestWindow windowA(64, 48), windowB(96, 64);
    const StrevoWindow windows[] = {windowA.Id(), windowB.Id()};
    // Each round opens, plays, changes and frees a channel of its own. A failed open is counted
    // and skipped with continue, so the thread still goes through its remaining rounds.
    auto worker = [&](const std::string &path, int rounds) {
        for (int i = 0; i < rounds; ++i) {
            const int32_t h = Strevo_StreamCreateFile(path.c_str(), 0, 0, 0);
            if (!h) {
                ++failures;
                ADD_FAILURE() << "open failed: " << path << " round " << i;
                continue;
            }
            Strevo_ChannelPlay(h);
            for (int k = 0; k < 10; ++k) {
                // The remainder by 6 runs through modes and views 0 to 5, rebuilding the record
                // while frames arrive. The window alternates as well, and both threads draw on the
                // same pair.
                Strevo_ChannelSetAttribute(h, 5, static_cast<float>(k % 6));
                Strevo_ChannelSetAttribute(h, 7, static_cast<float>(k % 6));
                Strevo_ChannelSetAttribute(h, 8, static_cast<float>(k % 2));
                Strevo_ChannelSetWindow(h, 0, windows[k % 2]);
                Strevo_ChannelGetPosition(h, 2);
            }
            Strevo_ChannelSetPosition(h, 0.1, 0);
            Strevo_ChannelPause(h);
            if (Strevo_StreamFree(h) != 1) ++failures;
        }
    };
    std::thread a(worker, sbs, 5);
    std::thread b(worker, flat, 5);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

// Runs 100 cycles with each of kinds 6 and 7, on a clip with sound and picture. Each channel is
// freed while playing, straight after a seek and without a stop, so teardown has to cope with a
// pipeline that is still busy.
TEST_F(ChannelTest, RepeatedOpenPlaySeekFreeCycles) {
    const std::string path = Clip(test::AudioVideoClip());
    for (int i = 0; i < 200; ++i) {
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, static_cast<uint32_t>(i % 2 ? 7 : 6));
        const int32_t h = Strevo_StreamCreateFile(path.c_str(), 0, 0, 0);
        ASSERT_NE(h, 0) << "cycle " << i;
        EXPECT_EQ(Strevo_ChannelPlay(h), 1);
        EXPECT_EQ(Strevo_ChannelSetPosition(h, 100, STREVO_MODE_MILLISECONDS), 1);
        EXPECT_EQ(Strevo_StreamFree(h), 1);
    }
}

// The A-law decoder is ranked out for this test's process (see CMakeLists.txt).
TEST_F(ChannelTest, NoDecoderForAudioStillPlaysTheVideo) {
    ClipSpec spec = test::SideBySideClip();
    // The changed specification gets a name of its own, so it is not mistaken for the silent
    // side-by-side clip.
    spec.name = "sbs_alaw";
    spec.audio = true;
    spec.audioEncoder = "alawenc";
    const int32_t h = scope_.Open(Clip(spec), STREVO_RENDERER_OWN);
    ASSERT_NE(h, 0);
    // The file does contain an audio stream; the graph reports only audio that it can decode.
    EXPECT_FALSE(Find(h)->graph->HasAudio());
    FrameLog log;
    g_log = &log;
    ASSERT_EQ(Strevo_ChannelSetDDrawCallback(h, &OnFrame, 0), 1);
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_TRUE(WaitFor([&] { return Find(h)->graph->ReachedEndOfStream(); }, 5000));
    Strevo_StreamFree(h);
    scope_.Forget(h);
    // All 10 pictures arrived and the end was reached, so the undecodable stream neither fails the
    // open nor holds up the video.
    EXPECT_EQ(log.frames, 10);
    g_log = nullptr;
}

}  // namespace
}  // namespace strevo
