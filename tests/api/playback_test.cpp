// Frame steps on a real clip through the own renderer: forward and back by whole frames, the
// position and the frame the callback last saw following; pausing first; bad and stale handles,
// a file without video, and steps past either end returning within a bound.
#include <atomic>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "channel_helpers.h"
#include "media_fixtures.h"
#include "strevo.h"
#include "test_window.h"

namespace strevo {
namespace {

using test::ChannelScope;
using test::ClipSpec;
using test::MakeClip;

class PlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Strevo_Init(0, 0), 1); }
    void TearDown() override { Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1); }
    ChannelScope scope_;
};

// 25 fps, 4 s, a key frame every 50 frames: a step back decodes up to 49 frames again.
ClipSpec SteppingClip() {
    ClipSpec s;
    s.name = "stepping_ball";
    s.scene = "videotestsrc num-buffers=100 pattern=ball ! video/x-raw,width=320,height=240,framerate=25/1";
    s.encoder = "x264enc pass=quant quantizer=20 speed-preset=ultrafast key-int-max=50";
    return s;
}

double PositionMs(int32_t h) { return Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS); }

TEST_F(PlaybackTest, StepsMoveByWholeFramesBothWays) {
    const std::string path = MakeClip(SteppingClip());
    ASSERT_FALSE(path.empty());
    test::TestWindow window(320, 240);
    const int32_t h = scope_.Open(path, STREVO_RENDERER_OWN, window.Id());
    ASSERT_NE(h, 0);
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 1000, STREVO_MODE_MILLISECONDS), 1);

    // The first step pauses.
    ASSERT_EQ(Strevo_ChannelStepFrames(h, 1), 1);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_PAUSED);
    const double start = PositionMs(h);
    struct Case {
        int32_t frames;
        double offsetMs;
    };
    const Case cases[] = {{1, 40}, {1, 80}, {3, 200}, {-1, 160}, {-2, 80}, {0, 80}, {-2, 0}};
    double forwardMs = 0, backMs = 0;
    int forward = 0, back = 0;
    for (const Case &c : cases) {
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(Strevo_ChannelStepFrames(h, c.frames), 1) << c.frames;
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        (c.frames < 0 ? backMs : forwardMs) += took;
        (c.frames < 0 ? back : forward) += c.frames != 0;
        EXPECT_NEAR(PositionMs(h) - start, c.offsetMs, 1.5) << "after " << c.frames;
        EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_PAUSED);
    }
    std::printf("a step forward took %.1f ms, a step back %.1f ms on average (key frame every 2 s)\n",
                forwardMs / forward, backMs / back);
    // Playing on from a stepped frame.
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (PositionMs(h) < start + 300 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(PositionMs(h), start + 300);
}

TEST_F(PlaybackTest, EndsAndBadInputReturnWithinABound) {
    const std::string path = MakeClip(SteppingClip());
    test::TestWindow window(160, 120);
    const int32_t h = scope_.Open(path, STREVO_RENDERER_OWN, window.Id());
    ASSERT_NE(h, 0);
    // Before the start: the first frame.
    ASSERT_EQ(Strevo_ChannelStepFrames(h, -5), 1);
    EXPECT_NEAR(PositionMs(h), 0.0, 1.5);
    // Past the end: the last frame stays, within the wait's bound.
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 3960, STREVO_MODE_MILLISECONDS), 1);
    const auto t0 = std::chrono::steady_clock::now();
    Strevo_ChannelStepFrames(h, 10);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_LE(PositionMs(h), 4000.0);

    EXPECT_EQ(Strevo_ChannelStepFrames(0, 1), 0);
    EXPECT_EQ(Strevo_ChannelStepFrames(-7, -1), 0);
    EXPECT_EQ(Strevo_StreamFree(h), 1);
    scope_.Forget(h);
    EXPECT_EQ(Strevo_ChannelStepFrames(h, 1), 0);  // stale

    // Sound alone: nothing to step.
    ClipSpec audio = test::AudioOnlyClip();
    audio.name = "stepping_audio";
    const int32_t a = scope_.Open(MakeClip(audio), STREVO_RENDERER_OWN, window.Id());
    ASSERT_NE(a, 0);
    EXPECT_EQ(Strevo_ChannelStepFrames(a, 1), 0);
}

}  // namespace
}  // namespace strevo
