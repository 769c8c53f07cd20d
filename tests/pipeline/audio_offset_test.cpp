// The offset between two recordings of one scene from their sound.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/audio_offset.h"

namespace strevo {
namespace {

constexpr int kRate = 8000;

// A scene's sound: bursts of noise 50 ms long at irregular times, seeded.
std::vector<float> SceneSound(double seconds, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> s(static_cast<size_t>(seconds * kRate), 0.0f);
    for (size_t at = 0; at < s.size(); at += 400)
        if (rng() % 3 == 0)
            for (size_t k = at; k < std::min(s.size(), at + 400); ++k) s[k] = noise(rng);
    return s;
}

// The part of the scene a camera recorded: from scene second `start` for `seconds`, with its own
// microphone's level and hiss.
std::vector<float> Record(const std::vector<float> &scene, double start, double seconds, float gain, float hiss,
                          uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.0f, hiss);
    std::vector<float> out;
    const long first = std::lround(start * kRate);
    for (long i = 0; i < std::lround(seconds * kRate); ++i) {
        const long at = first + i;
        const float v = at >= 0 && at < static_cast<long>(scene.size()) ? scene[static_cast<size_t>(at)] : 0.0f;
        out.push_back(gain * v + (hiss > 0 ? n(rng) : 0.0f));
    }
    return out;
}

TEST(AudioOffset, FindsHowMuchLaterTheRightRecordingStarted) {
    const std::vector<float> scene = SceneSound(40, 3);
    struct Case {
        const char *name;
        double leftStart, rightStart, seconds;
        float gain, hiss;
        double expected;  // seconds
    } cases[] = {
        {"right 0.4 s later", 5.0, 5.4, 20, 1.0f, 0.0f, 0.4},
        {"right 2.25 s earlier", 5.0, 2.75, 20, 0.5f, 0.0f, -2.25},
        {"same start", 5.0, 5.0, 20, 1.0f, 0.0f, 0.0},
        {"near the limit", 0.0, 9.5, 25, 1.0f, 0.0f, 9.5},
        {"quiet, hissing microphone", 1.0, 1.7, 15, 0.2f, 0.1f, 0.7},
        {"short recordings", 5.0, 5.3, 1.5, 1.0f, 0.0f, 0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto left = Record(scene, c.leftStart, c.seconds, 1.0f, 0.0f, 1);
        const auto right = Record(scene, c.rightStart, c.seconds, c.gain, c.hiss, 2);
        const AudioOffset found = MeasureAudioOffset(left, right, kRate, 10.0);
        EXPECT_NEAR(found.seconds, c.expected, 1.0 / kRate);
        EXPECT_GT(found.confidence, kAudioOffsetSureAbove);
    }
}

// Unrelated sounds, silence and lags beyond the search range are not taken as a measure.
TEST(AudioOffset, IsNotSureWithoutACommonSound) {
    const std::vector<float> a = SceneSound(20, 5), b = SceneSound(20, 6);
    EXPECT_LT(MeasureAudioOffset(a, b, kRate, 10.0).confidence, kAudioOffsetSureAbove) << "unrelated";
    const std::vector<float> silence(20 * kRate, 0.0f);
    EXPECT_EQ(MeasureAudioOffset(a, silence, kRate, 10.0).confidence, 0.0);
    EXPECT_EQ(MeasureAudioOffset({}, a, kRate, 10.0).confidence, 0.0);
    EXPECT_EQ(MeasureAudioOffset(std::vector<float>(10, 1.0f), a, kRate, 10.0).confidence, 0.0) << "too short";
    // The true lag (12 s) lies outside +-10 s: nothing in range matches.
    const std::vector<float> scene = SceneSound(40, 9);
    const auto left = Record(scene, 14, 20, 1.0f, 0.0f, 1), right = Record(scene, 2, 20, 1.0f, 0.0f, 2);
    EXPECT_LT(MeasureAudioOffset(left, right, kRate, 10.0).confidence, kAudioOffsetSureAbove);
    // A steady tone fits every period equally well: not sure.
    std::vector<float> tone(10 * kRate);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / kRate));
    std::vector<float> later(tone.begin() + 3000, tone.end());
    EXPECT_LT(MeasureAudioOffset(tone, later, kRate, 10.0).confidence, kAudioOffsetSureAbove);
}

}  // namespace
}  // namespace strevo
