// Pair channels: two files of one scene from two cameras, read back from a window through the
// side-by-side display output. The bar that moves with the scene's time sits kViewShift pixels
// further right in the right view when both views show the same moment.
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <gst/audio/audio.h>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "audio_level.h"
#include "channel_helpers.h"
#include "core_window_test.h"
#include "media_fixtures.h"
#include "pair_clips.h"
#include "strevo.h"
#include "api/library_state.h"
#include "base/gst_ref.h"
#include "x11_readback.h"

namespace strevo {
namespace {

using test::CameraSpec;

// The window is two views wide, so the side-by-side display output shows each view at its size.
constexpr uint16_t kWindowWidth = 2 * test::kViewWidth, kWindowHeight = test::kViewHeight;

// Where the bar is in each half of a shown picture: the 4 columns brightest on average.
struct Bars {
    int left = -1, right = -1;
    int Gap() const { return right - left; }
};

Bars FindBars(const std::vector<uint32_t> &picture, int w, int h) {
    auto find = [&](int x0, int x1) {
        std::vector<double> column(static_cast<size_t>(x1 - x0), 0.0);
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x) column[static_cast<size_t>(x - x0)] += (picture[static_cast<size_t>(y) * w + x] >> 8) & 0xFF;
        int best = -1;
        double bestSum = 0;
        for (int x = 0; x + 4 <= x1 - x0; ++x) {
            const double sum = column[x] + column[x + 1] + column[x + 2] + column[x + 3];
            if (sum > bestSum) bestSum = sum, best = x;
        }
        // A bar is brighter than anything of the scene (at most 150) in every row.
        return bestSum / (4.0 * h) > 200 ? best : -1;
    };
    return {find(0, w / 2), find(w / 2, w)};
}

// The bars of the picture shown now; both -1 when there is none.
Bars ShownBars(int32_t h) {
    int32_t w = 0, ht = 0;
    if (Strevo_ChannelGetShownPicture(h, nullptr, 0, &w, &ht) != 1 || w <= 0 || ht <= 0) return {};
    std::vector<uint32_t> picture(static_cast<size_t>(w) * ht);
    if (Strevo_ChannelGetShownPicture(h, picture.data(), static_cast<uint32_t>(picture.size() * 4), nullptr, nullptr) != 1)
        return {};
    return FindBars(picture, w, ht);
}

// Waits until the shown bars are `gap` apart (within tolerance); returns the last bars seen.
Bars WaitForGap(int32_t h, int gap, int tolerance, int timeoutMs = 4000) {
    Bars seen;
    test::WaitFor(
        [&] {
            seen = ShownBars(h);
            return seen.left >= 0 && seen.right >= 0 && std::abs(seen.Gap() - gap) <= tolerance;
        },
        timeoutMs);
    return seen;
}

int OpenDescriptors() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

class PairChannel : public test::CoreWindowTest<> {
protected:
    void SetUp() override {
        test::CoreWindowTest<>::SetUp();
        left_ = test::MakeCamera(test::LeftCamera());
        right_ = test::MakeCamera(test::RightCamera());
        ASSERT_FALSE(left_.empty());
        ASSERT_FALSE(right_.empty());
    }
    void TearDown() override {
        for (int32_t h : handles_) Strevo_StreamFree(h);
        test::CoreWindowTest<>::TearDown();
    }
    // Opens a pair with the own renderer into window, on the side-by-side display output.
    int32_t Open(const std::string &left, const std::string &right, xcb_window_t window) {
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
        const int32_t h = Strevo_StreamCreateFilePair(left.c_str(), right.c_str(), 0, window, 0);
        if (!h) return 0;
        handles_.push_back(h);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_SIDE_BY_SIDE_HALF);
        return h;
    }
    void Free(int32_t h) {
        Strevo_StreamFree(h);
        std::erase(handles_, h);
    }

    std::string left_, right_;
    std::vector<int32_t> handles_;
};

// The gap between the bars when the right view runs `late` seconds behind the left one (its bar
// is where the left one was `late` ago).
int GapWhenLate(double late) { return test::kViewShift - static_cast<int>(std::lround(late * test::kBarSpeed)); }

// An offset set by hand lines the views up at once, also while paused; without it the right view
// runs 0.4 s ahead; negative offsets and the limits work the same way.
TEST_F(PairChannel, OffsetSetByHandLinesTheViewsUp) {
    test::X11TestWindow window(conn_, kWindowWidth, kWindowHeight);
    ASSERT_TRUE(window.exposed());
    const int32_t h = Open(left_, right_, window.id());
    ASSERT_NE(h, 0);
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 1000, STREVO_MODE_MILLISECONDS), 1);
    struct Case {
        float offset;
        float inUse;
        int gap;  // expected gap between the bars at left time 1 s
    } cases[] = {
        {0.0f, 0.0f, GapWhenLate(-0.4)},     // the right file shows scene time 1.4 s
        {400.0f, 400.0f, GapWhenLate(0.0)},  // the same moment
        {200.0f, 200.0f, GapWhenLate(-0.2)},
        {600.0f, 600.0f, GapWhenLate(0.2)},
        {NAN, 600.0f, GapWhenLate(0.2)},     // ignored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_OFFSET, c.offset);
        float inUse = -1, confidence = -1;
        ASSERT_EQ(Strevo_ChannelGetPairOffset(h, &inUse, &confidence), 1);
        EXPECT_FLOAT_EQ(inUse, c.inUse);
        EXPECT_EQ(confidence, 0.0f) << "no measure was made";
        const Bars bars = WaitForGap(h, c.gap, 1);
        EXPECT_NEAR(bars.Gap(), c.gap, 1) << "left bar " << bars.left << ", right bar " << bars.right;
        EXPECT_NEAR(bars.left, test::BarX(1.0), 2) << "the left view stays where the channel stands";
    }
    float inUse = 0;
    for (const float beyond : {1e6f, -1e6f}) {
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_OFFSET, beyond);
        ASSERT_EQ(Strevo_ChannelGetPairOffset(h, &inUse, nullptr), 1);
        EXPECT_FLOAT_EQ(inUse, std::copysign(60000.0f, beyond));
    }
}

// The measure from the soundtracks finds the 0.4 s within a frame, applies it, and the views show
// the same moment.
TEST_F(PairChannel, MeasuredOffsetLinesTheViewsUp) {
    test::X11TestWindow window(conn_, kWindowWidth, kWindowHeight);
    ASSERT_TRUE(window.exposed());
    const int32_t h = Open(left_, right_, window.id());
    ASSERT_NE(h, 0);
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 1500, STREVO_MODE_MILLISECONDS), 1);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_SYNC, 1);
    float offset = 0, confidence = 0;
    ASSERT_TRUE(test::WaitFor(
        [&] { return Strevo_ChannelGetPairOffset(h, &offset, &confidence) == 1 && confidence > 0; }, 30000));
    EXPECT_NEAR(offset, 400.0f, 40.0f);
    EXPECT_GT(confidence, 0.5f);
    const Bars bars = WaitForGap(h, test::kViewShift, 2);
    EXPECT_NEAR(bars.Gap(), test::kViewShift, 2) << "left bar " << bars.left << ", right bar " << bars.right;

    // 0 leaves the offset as it is.
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_OFFSET, 100.0f);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_SYNC, 0);
    ASSERT_EQ(Strevo_ChannelGetPairOffset(h, &offset, nullptr), 1);
    EXPECT_FLOAT_EQ(offset, 100.0f);
}

// A measure with nothing to go by ends, and says so, rather than staying "not yet": -1 when a side
// has no sound, a weak likeness when the two sounds are of different scenes; the offset set stays.
TEST_F(PairChannel, MeasureThatFindsNothingSaysSo) {
    CameraSpec mute = test::RightCamera();
    mute.name = "pair_right_mute";
    mute.audio = false;
    CameraSpec elsewhere = test::RightCamera();
    elsewhere.name = "pair_right_elsewhere";
    elsewhere.start = 500.0;  // its sound is of another moment, minutes away
    const std::string muteRight = test::MakeCamera(mute), otherRight = test::MakeCamera(elsewhere);
    ASSERT_FALSE(muteRight.empty());
    ASSERT_FALSE(otherRight.empty());
    struct Case {
        const char *name;
        std::string left, right;
        bool nothingToCompare;
    } cases[] = {
        {"right without sound", left_, muteRight, true},
        {"left without sound", muteRight, right_, true},
        {"sound of another moment", left_, otherRight, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t h = Open(c.left, c.right, 0);
        ASSERT_NE(h, 0);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_OFFSET, 123.0f);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_SYNC, 1);
        float offset = 0, confidence = 0;
        ASSERT_TRUE(test::WaitFor(
            [&] { return Strevo_ChannelGetPairOffset(h, &offset, &confidence) == 1 && confidence != 0.0f; }, 30000))
            << "the measure never ended";
        if (c.nothingToCompare)
            EXPECT_EQ(confidence, -1.0f);
        else
            EXPECT_TRUE(confidence == -1.0f || (confidence > 0.0f && confidence < 0.15f)) << confidence;
        EXPECT_FLOAT_EQ(offset, 123.0f) << "a measure that found nothing leaves the offset as set";
        Free(h);
    }
}

// Seeks, frame steps, playing and the end of the shorter file keep both views on one clock.
TEST_F(PairChannel, SeekStepPlayAndEndKeepTheViewsInStep) {
    CameraSpec longer = test::RightCamera();
    longer.name = "pair_right_longer";
    longer.seconds = 3.6;
    const std::string right = test::MakeCamera(longer);
    ASSERT_FALSE(right.empty());
    test::X11TestWindow window(conn_, kWindowWidth, kWindowHeight);
    ASSERT_TRUE(window.exposed());
    const int32_t h = Open(left_, right, window.id());
    ASSERT_NE(h, 0);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_OFFSET, 400.0f);
    EXPECT_NEAR(Strevo_ChannelGetLength(h, STREVO_MODE_MILLISECONDS), 3600.0, 50.0) << "the longer file's length";

    for (const int ms : {2000, 500, 2800}) {
        SCOPED_TRACE(ms);
        ASSERT_EQ(Strevo_ChannelSetPosition(h, ms, STREVO_MODE_MILLISECONDS), 1);
        const Bars bars = WaitForGap(h, test::kViewShift, 1);
        EXPECT_NEAR(bars.Gap(), test::kViewShift, 1);
        EXPECT_NEAR(bars.left, test::BarX(ms / 1000.0), 2);
    }
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 1000, STREVO_MODE_MILLISECONDS), 1);
    ASSERT_EQ(Strevo_ChannelStepFrames(h, 5), 1);
    Bars bars = WaitForGap(h, test::kViewShift, 1);
    EXPECT_NEAR(bars.Gap(), test::kViewShift, 1);
    EXPECT_NEAR(bars.left, test::BarX(1.2), 2) << "five frames on";

    // Played while the channel runs: the views stay together.
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        bars = ShownBars(h);
        EXPECT_NEAR(bars.Gap(), test::kViewShift, 3) << "while playing, sample " << i;
    }
    ASSERT_EQ(Strevo_ChannelPause(h), 1);

    // Past the left file's end (3 s) its last picture stays while the right one goes on.
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 3300, STREVO_MODE_MILLISECONDS), 1);
    bars = WaitForGap(h, GapWhenLate(-0.34), 3);
    EXPECT_NEAR(bars.left, test::BarX(2.96), 2) << "the left file's last picture";
    EXPECT_NEAR(bars.right, test::BarX(3.3) + test::kViewShift, 2);
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_TRUE(test::WaitFor([&] { return Strevo_ChannelHasEnded(h) == 1; }, 5000))
        << "ends with the longer file; stands at " << Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS) << " ms";
}

// A right file of another size and frame rate is scaled to the left picture and paired by time.
TEST_F(PairChannel, OtherSizeAndFrameRate) {
    struct Case {
        const char *name;
        int width, height, fps;
    } cases[] = {
        {"pair_right_large_30", 384, 144, 30},
        {"pair_right_small_50", 128, 48, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CameraSpec spec = test::RightCamera();
        spec.name = c.name;
        spec.width = c.width, spec.height = c.height, spec.fps = c.fps;
        const std::string right = test::MakeCamera(spec);
        ASSERT_FALSE(right.empty());
        test::X11TestWindow window(conn_, kWindowWidth, kWindowHeight);
        ASSERT_TRUE(window.exposed());
        const int32_t h = Open(left_, right, window.id());
        ASSERT_NE(h, 0);
        StrevoChannelInfo info{};
        Strevo_ChannelGetInfo(h, &info);
        EXPECT_EQ(info.width, 2 * test::kViewWidth);
        EXPECT_EQ(info.height, test::kViewHeight);
        EXPECT_NEAR(info.frameRate, 25.0f, 0.01f) << "the left file's rate";
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_OFFSET, 400.0f);
        for (const int ms : {1000, 1520, 2240}) {
            ASSERT_EQ(Strevo_ChannelSetPosition(h, ms, STREVO_MODE_MILLISECONDS), 1);
            // The right picture of the moment: at most one of its frames behind (2 px at 30 fps),
            // plus a pixel of scaling.
            const Bars bars = WaitForGap(h, test::kViewShift, 3);
            EXPECT_NEAR(bars.Gap(), test::kViewShift, 3) << ms << " ms";
        }
        Free(h);
    }
}

// A missing, unreadable or video-less file on either side is refused, and leaves no descriptor.
TEST_F(PairChannel, BrokenSidesAreRefused) {
    CameraSpec sound = test::RightCamera();
    sound.name = "pair_sound_only";
    sound.video = false;
    const std::string soundOnly = test::MakeCamera(sound);
    ASSERT_FALSE(soundOnly.empty());
    const std::string garbage = test::CorruptedCopy(left_, "pair_garbage.mkv", 0);
    const std::string cut = test::TruncatedCopy(left_, "pair_cut.mkv", 300);
    const std::string missing = test::FixtureDir() + "/no_such_camera.mkv";
    struct Case {
        const char *name;
        std::string left, right;
    } cases[] = {
        {"missing left", missing, right_}, {"missing right", left_, missing},
        {"garbage left", garbage, right_}, {"garbage right", left_, garbage},
        {"cut right", left_, cut},         {"sound-only right", left_, soundOnly},
        {"sound-only left", soundOnly, right_}, {"a folder", test::FixtureDir(), right_},
    };
    // Warm up: the first open loads plugins and starts GStreamer's threads.
    {
        const int32_t h = Open(left_, right_, 0);
        ASSERT_NE(h, 0);
        Free(h);
    }
    const int before = OpenDescriptors();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(c.left, c.right, 0), 0);
    }
    EXPECT_EQ(Strevo_StreamCreateFilePair(nullptr, right_.c_str(), 0, 0, 0), 0);
    EXPECT_EQ(Strevo_StreamCreateFilePair(left_.c_str(), nullptr, 0, 0, 0), 0);
    EXPECT_EQ(OpenDescriptors(), before);
}

// What a file channel does, a pair does: state, position, length, layout, streams (the right
// file's sound can be chosen), the frame callback with both pictures side by side, and free.
TEST_F(PairChannel, BehavesAsAFileChannel) {
    test::X11TestWindow window(conn_, kWindowWidth, kWindowHeight);
    ASSERT_TRUE(window.exposed());
    const int32_t h = Open(left_, right_, window.id());
    ASSERT_NE(h, 0);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_STOPPED);
    int32_t source = -1;
    EXPECT_EQ(Strevo_ChannelGetStereoLayout(h, &source), STREVO_LAYOUT_SIDE_BY_SIDE_LEFT);
    EXPECT_EQ(source, STREVO_LAYOUT_SOURCE_METADATA);
    EXPECT_NEAR(Strevo_ChannelGetLength(h, STREVO_MODE_MILLISECONDS), 3000.0, 50.0);

    // One picture stream made of both, the left file's sound playing, the right file's listed.
    ASSERT_EQ(Strevo_ChannelStreamsCount(h), 3);
    int video = -1, leftSound = -1, rightSound = -1;
    for (int32_t i = 0; i < 3; ++i) {
        StrevoStreamInfo info{};
        ASSERT_EQ(Strevo_ChannelGetStream(h, i, &info), 1);
        const std::string name = info.name ? info.name : "";
        if (info.kind == 1) video = i;
        if (info.kind == 2) (name.rfind("Left", 0) == 0 ? leftSound : rightSound) = i;
    }
    ASSERT_GE(video, 0);
    ASSERT_GE(leftSound, 0);
    ASSERT_GE(rightSound, 0);
    auto enabled = [&](int32_t i) {
        StrevoStreamInfo info{};
        Strevo_ChannelGetStream(h, i, &info);
        return info.enabled;
    };
    EXPECT_TRUE(enabled(video));
    EXPECT_TRUE(enabled(leftSound));
    EXPECT_FALSE(enabled(rightSound));
    // The right file's sound is chosen like any other stream, and the left one again.
    EXPECT_EQ(Strevo_ChannelEnableStream(h, rightSound), 1);
    EXPECT_TRUE(enabled(rightSound));
    EXPECT_FALSE(enabled(leftSound));
    EXPECT_TRUE(enabled(video));
    EXPECT_EQ(Strevo_ChannelEnableStream(h, leftSound), 1);
    EXPECT_TRUE(enabled(leftSound));
    EXPECT_FALSE(enabled(rightSound));

    const auto played = std::chrono::steady_clock::now();
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_PLAYING);
    EXPECT_TRUE(test::WaitFor([&] { return Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS) >= 300; }, 3000));
    // The position follows the clock: the right file's sound, mixed in as silence, never puts the
    // channel ahead of the pictures shown.
    const double position = Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS);
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - played).count();
    EXPECT_LE(position, elapsed + 300.0) << "after " << elapsed << " ms of play";
    ASSERT_EQ(Strevo_ChannelPause(h), 1);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_PAUSED);

    // Other channels have no pair offset; a freed pair neither.
    float offset = 1;
    EXPECT_EQ(Strevo_ChannelGetPairOffset(h + 1000, &offset, nullptr), 0);
    test::ChannelScope scope;
    const int32_t file = scope.Open(left_, STREVO_RENDERER_OWN, 0);
    ASSERT_NE(file, 0);
    EXPECT_EQ(Strevo_ChannelGetPairOffset(file, &offset, nullptr), 0);
    Strevo_ChannelSetAttribute(file, STREVO_ATTRIB_PAIR_OFFSET, 400.0f);  // ignored
    EXPECT_EQ(Strevo_ChannelGetState(file), STREVO_STATE_STOPPED);
    Free(h);
    EXPECT_EQ(Strevo_ChannelGetPairOffset(h, &offset, nullptr), 0);
}

// Loudness of the sound reaching the audio chain (the pair's mixer output).
struct Loudness {
    std::atomic<double> rms{-1.0};
};

GstPadProbeReturn MeasureLoudness(GstPad *pad, GstPadProbeInfo *info, gpointer data) {
    auto *loudness = static_cast<Loudness *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMini<GstCaps> caps(gst_pad_get_current_caps(pad));
    GstAudioInfo format;
    if (!buffer || !caps || !gst_audio_info_from_caps(&format, caps.get())) return GST_PAD_PROBE_OK;
    const GstAudioFormat f = GST_AUDIO_INFO_FORMAT(&format);
    if (f != GST_AUDIO_FORMAT_F32LE && f != GST_AUDIO_FORMAT_S16LE) return GST_PAD_PROBE_OK;
    if (const std::optional<double> rms = test::BufferRms(buffer, f == GST_AUDIO_FORMAT_F32LE)) loudness->rms = *rms;
    return GST_PAD_PROBE_OK;
}

// The right file's sound is chosen from the streams and heard instead of the left one's (a loud
// tone on the right, a quiet one on the left), through seeks, pause, frame steps, a rate change
// and a storm of seeks, none of which hangs; and back to the left sound.
TEST_F(PairChannel, RightSoundCanBeChosen) {
    CameraSpec quiet = test::LeftCamera();
    quiet.name = "pair_left_quiet_tone";
    quiet.tone = 0.05;
    CameraSpec loud = test::RightCamera();
    loud.name = "pair_right_loud_tone";
    loud.tone = 0.5;
    const std::string left = test::MakeCamera(quiet), right = test::MakeCamera(loud);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    test::X11TestWindow window(conn_, kWindowWidth, kWindowHeight);
    ASSERT_TRUE(window.exposed());
    const int32_t h = Open(left, right, window.id());
    ASSERT_NE(h, 0);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_OFFSET, 400.0f);
    int leftSound = -1, rightSound = -1;
    for (int32_t i = 0; i < Strevo_ChannelStreamsCount(h); ++i) {
        StrevoStreamInfo info{};
        ASSERT_EQ(Strevo_ChannelGetStream(h, i, &info), 1);
        if (info.kind == 2) (std::string(info.name ? info.name : "").rfind("Left", 0) == 0 ? leftSound : rightSound) = i;
    }
    ASSERT_GE(leftSound, 0);
    ASSERT_GE(rightSound, 0);

    ChannelRef channel = FindChannel(h);
    ASSERT_TRUE(channel);
    GstRef<GstElement> chain(gst_bin_get_by_name(channel->graph->Bin(), "Audio Renderer"));
    ASSERT_TRUE(chain) << "the pair's sound has no audio chain";
    GstRef<GstPad> input(gst_element_get_static_pad(chain.get(), "sink"));
    Loudness loudness;
    const gulong probe = gst_pad_add_probe(input.get(), GST_PAD_PROBE_TYPE_BUFFER, MeasureLoudness, &loudness, nullptr);
    // The rms of the tone heard: 0.5 / sqrt(2) on the right, 0.05 / sqrt(2) on the left.
    auto hears = [&](bool rightOne) {
        return test::WaitFor(
            [&] {
                const double rms = loudness.rms.load();
                return rightOne ? rms > 0.25 && rms < 0.45 : rms > 0.02 && rms < 0.05;
            },
            3000);
    };

    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_TRUE(hears(false)) << "the left sound plays first; rms " << loudness.rms.load();
    ASSERT_EQ(Strevo_ChannelEnableStream(h, rightSound), 1);
    EXPECT_TRUE(hears(true)) << "rms " << loudness.rms.load();

    // Seek while playing, pause, step, play at another rate: the chosen sound stays, the channel
    // moves on.
    using Clock = std::chrono::steady_clock;
    auto bounded = [](auto call) {
        const auto start = Clock::now();
        const int32_t result = call();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        return result;
    };
    EXPECT_EQ(bounded([&] { return Strevo_ChannelSetPosition(h, 1000, STREVO_MODE_MILLISECONDS); }), 1);
    loudness.rms = -1.0;
    EXPECT_TRUE(hears(true)) << "after a seek; rms " << loudness.rms.load();
    EXPECT_EQ(bounded([&] { return Strevo_ChannelPause(h); }), 1);
    EXPECT_EQ(bounded([&] { return Strevo_ChannelStepFrames(h, 3); }), 1);
    const Bars bars = WaitForGap(h, test::kViewShift, 2);
    EXPECT_NEAR(bars.Gap(), test::kViewShift, 2) << "the pictures stay in step";
    uint32_t seed = 7;
    for (int i = 0; i < 20; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int ms = static_cast<int>(seed >> 16) % 3000;
        EXPECT_EQ(bounded([&] { return Strevo_ChannelSetPosition(h, ms, STREVO_MODE_MILLISECONDS); }), 1) << ms;
        if (i % 5 == 4) {
            EXPECT_EQ(bounded([&] { return i % 10 == 4 ? Strevo_ChannelPlay(h) : Strevo_ChannelPause(h); }), 1);
        }
    }
    EXPECT_EQ(bounded([&] { return Strevo_ChannelSetPosition(h, 500, STREVO_MODE_MILLISECONDS); }), 1);
    bounded([&] {
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_RATE, 1.5f);
        return 1;
    });
    EXPECT_EQ(bounded([&] { return Strevo_ChannelPlay(h); }), 1);
    loudness.rms = -1.0;
    EXPECT_TRUE(hears(true)) << "after the storm, faster; rms " << loudness.rms.load();
    const double before = Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS);
    EXPECT_TRUE(test::WaitFor([&] { return Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS) > before + 300; }, 3000))
        << "the channel plays on from " << before << " ms";

    ASSERT_EQ(Strevo_ChannelEnableStream(h, leftSound), 1);
    EXPECT_TRUE(hears(false)) << "back to the left sound; rms " << loudness.rms.load();
    gst_pad_remove_probe(input.get(), probe);
}

// Freed while its offset is being measured: the measure gives up, nothing waits for it.
TEST_F(PairChannel, FreeDuringMeasure) {
    for (int i = 0; i < 3; ++i) {
        const int32_t h = Open(left_, right_, 0);
        ASSERT_NE(h, 0);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_SYNC, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * i));
        const auto start = std::chrono::steady_clock::now();
        Free(h);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
}

}  // namespace
}  // namespace strevo
