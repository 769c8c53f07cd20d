// Control storms: seeded random sequences of the channel exports, from one thread per container and
// from several threads at once while another thread opens and frees channels. Every call must
// return within its bound; a watchdog ends the process naming the call that did not. The two-seek
// case runs in fresh processes, as a hang there depends on a process's first seconds.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "storm_clips.h"
#include "strevo.h"
#include "test_window.h"

namespace strevo {
namespace {

using Clock = std::chrono::steady_clock;

// No control call takes longer than this, whatever came before it.
constexpr auto kCallBound = std::chrono::seconds(20);

// How long each storm runs; STREVO_STORM_SECONDS changes it (a sanitized build runs shorter).
int StormSeconds() {
    const char *s = std::getenv("STREVO_STORM_SECONDS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : 60;
}

// One watched thread: the call it is in and since when. The watchdog ends the process when a call
// outlives kCallBound, which a hung call otherwise never lets a test see.
struct Watched {
    std::atomic<const char *> call{nullptr};
    std::atomic<int64_t> since{0};
};

class Watchdog {
public:
    explicit Watchdog(std::vector<Watched> &threads) : threads_(threads), thread_([this] { Run(); }) {}
    ~Watchdog() {
        stop_ = true;
        thread_.join();
    }

private:
    void Run() {
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (size_t i = 0; i < threads_.size(); ++i) {
                const char *call = threads_[i].call.load();
                if (call && Clock::duration(Clock::now().time_since_epoch().count() - threads_[i].since) > kCallBound) {
                    std::fprintf(stderr, "storm thread %zu: %s did not return within %lld s\n", i, call,
                                 static_cast<long long>(kCallBound.count()));
                    std::fflush(stderr);
                    std::abort();
                }
            }
        }
    }
    std::vector<Watched> &threads_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

template <class F>
void Call(Watched &w, const char *name, F f) {
    w.since = Clock::now().time_since_epoch().count();
    w.call = name;
    f();
    w.call = nullptr;
}

std::atomic<int> g_frames{0};
void STREVO_CALL CountFrame(uint8_t *, int32_t, uint32_t, uint32_t, uint32_t) { ++g_frames; }

// One random control call on channel h (which may be stale).
void RandomCall(std::mt19937 &rng, Watched &w, int32_t h, StrevoWindow window) {
    switch (rng() % 22) {
    case 0: Call(w, "Play", [&] { Strevo_ChannelPlay(h); }); break;
    case 1: Call(w, "Pause", [&] { Strevo_ChannelPause(h); }); break;
    case 2: Call(w, "Stop", [&] { Strevo_ChannelStop(h); }); break;
    case 3:
    case 4: {
        const double at = static_cast<double>(rng() % 2600);
        Call(w, "SetPosition", [&] { Strevo_ChannelSetPosition(h, at, STREVO_MODE_MILLISECONDS); });
        break;
    }
    case 5: {
        const float rate = 0.25f * static_cast<float>(1 + rng() % 8);
        Call(w, "SetAttribute(rate)", [&] { Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_RATE, rate); });
        break;
    }
    case 6: Call(w, "GetPosition", [&] { Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS); }); break;
    case 7: Call(w, "GetLength", [&] { Strevo_ChannelGetLength(h, STREVO_MODE_SECONDS); }); break;
    case 8: {
        const int32_t mode = static_cast<int32_t>(rng() % 6);
        Call(w, "SetAttribute(mode)", [&] { Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, static_cast<float>(mode)); });
        break;
    }
    case 9: {
        const int32_t view = static_cast<int32_t>(rng() % 6);
        Call(w, "SetAttribute(view)", [&] { Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(view)); });
        break;
    }
    case 10: Call(w, "SetAttribute(grayscale)", [&] { Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_GRAYSCALE, static_cast<float>(rng() % 2)); }); break;
    case 11: Call(w, "SetWindow", [&] { Strevo_ChannelSetWindow(h, 0, window); }); break;
    case 12: {
        const bool on = rng() % 2;
        Call(w, "SetDDrawCallback", [&] { Strevo_ChannelSetDDrawCallback(h, on ? &CountFrame : nullptr, 0); });
        break;
    }
    case 13: Call(w, "SetAttribute(volume)", [&] { Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_VOLUME, static_cast<float>(rng() % 101)); }); break;
    case 14: {
        StrevoChannelInfo info;
        Call(w, "GetInfo", [&] { Strevo_ChannelGetInfo(h, &info); });
        break;
    }
    case 15: {
        // Display outputs, values outside them too.
        const int32_t output = static_cast<int32_t>(rng() % 9) - 1;
        Call(w, "SetAttribute(display)", [&] {
            Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, static_cast<float>(output));
        });
        break;
    }
    case 16: {
        // The depth settings (parallax, vertical shift, alignment, subtitle depth), values outside
        // their ranges too.
        const int32_t attribute = STREVO_ATTRIB_PARALLAX + static_cast<int32_t>(rng() % 4);
        const float value = static_cast<float>(static_cast<int32_t>(rng() % 2001) - 1000) / (rng() % 2 ? 1.0f : 300.0f);
        Call(w, "SetAttribute(depth)", [&] { Strevo_ChannelSetAttribute(h, attribute, value); });
        break;
    }
    case 17: {
        // A new picture (only picture channels take one), of any size, bad ones too.
        static const std::vector<uint8_t> pixels(size_t{129} * 600, 0x5A);
        const int32_t width = static_cast<int32_t>(rng() % 130), height = static_cast<int32_t>(rng() % 130);
        const int32_t pitch = rng() % 8 ? 4 * width + static_cast<int32_t>(rng() % 2) * 16 : -4;
        Call(w, "SetPicture", [&] { Strevo_ChannelSetPicture(h, pixels.data(), width, height, pitch); });
        break;
    }
    case 18: {
        // The display's crosstalk: percentages in and around its range, NaN and infinities.
        const float values[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f};
        const float value = rng() % 4 == 0 ? values[rng() % 4] : static_cast<float>(static_cast<int32_t>(rng() % 81) - 20) / 2.0f;
        Call(w, "SetAttribute(crosstalk)", [&] { Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_CROSSTALK, value); });
        break;
    }
    case 19: {
        // Several attributes in one turn: any attribute number, values in and out of range, NaN,
        // batches up to one past the bound, negative counts and null arrays.
        const int32_t count = static_cast<int32_t>(rng() % (STREVO_MAX_ATTRIBUTES + 3)) - 1;
        std::vector<int32_t> attributes(static_cast<size_t>(std::max(count, 0)));
        std::vector<float> values(attributes.size());
        for (size_t i = 0; i < attributes.size(); ++i) {
            attributes[i] = static_cast<int32_t>(rng() % 28) - 1;
            values[i] = rng() % 16 == 0 ? std::nanf("") : static_cast<float>(static_cast<int32_t>(rng() % 21) - 5);
        }
        const bool nullArrays = rng() % 10 == 0;
        Call(w, "SetAttributes", [&] {
            Strevo_ChannelSetAttributes(h, nullArrays ? nullptr : attributes.data(), nullArrays ? nullptr : values.data(),
                                        count);
        });
        break;
    }
    case 20: {
        // A sphere's projection and view direction (values beyond their ranges, NaN and
        // infinities), or what Core found and the picture's natural size read back.
        const float odd[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f};
        const int32_t attribute = STREVO_ATTRIB_PROJECTION + static_cast<int32_t>(rng() % 4);
        const float value = rng() % 5 == 0 ? odd[rng() % 4] : static_cast<float>(static_cast<int32_t>(rng() % 801) - 400);
        switch (rng() % 3) {
        case 0: Call(w, "SetAttribute(sphere)", [&] { Strevo_ChannelSetAttribute(h, attribute, value); }); break;
        case 1: {
            int32_t source = 0;
            Call(w, "GetProjection", [&] { Strevo_ChannelGetProjection(h, rng() % 4 ? &source : nullptr); });
            break;
        }
        default: {
            int32_t width = 0, height = 0;
            Call(w, "GetNaturalSize", [&] { Strevo_ChannelGetNaturalSize(h, &width, rng() % 4 ? &height : nullptr); });
            break;
        }
        }
        break;
    }
    default:
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 40));
        break;
    }
}

// A random call on a pair channel: the pair's offset (values beyond its limits and NaN too), a
// measure of it started or left alone, the offset read back, or any other channel call.
void RandomPairCall(std::mt19937 &rng, Watched &w, int32_t h, StrevoWindow window) {
    switch (rng() % 8) {
    case 0: {
        const float ms = rng() % 10 ? static_cast<float>(static_cast<int32_t>(rng() % 140001) - 70000) / (rng() % 2 ? 1.0f : 100.0f)
                                    : std::numeric_limits<float>::quiet_NaN();
        Call(w, "SetAttribute(pair offset)", [&] { Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_OFFSET, ms); });
        break;
    }
    case 1: {
        const float v = static_cast<float>(rng() % 3);
        Call(w, "SetAttribute(pair sync)", [&] { Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_SYNC, v); });
        break;
    }
    case 2: {
        float offset = 0, confidence = 0;
        Call(w, "GetPairOffset", [&] {
            if (Strevo_ChannelGetPairOffset(h, &offset, &confidence) == 1 &&
                (!(std::fabs(offset) <= 60000.0f) || (confidence < 0.0f && confidence != -1.0f) || confidence > 1.0f))
                std::fprintf(stderr, "pair offset %f, confidence %f out of range\n", offset, confidence);
        });
        break;
    }
    default:
        RandomCall(rng, w, h, window);
        break;
    }
}

class ControlStorm : public ::testing::TestWithParam<test::ClipSpec> {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

// One thread, one channel: random calls, the channel opened again every 150 calls with the null
// and the own renderer in turn.
TEST_P(ControlStorm, OneThreadSeededSequenceNeverHangs) {
    const std::string clip = test::MakeClip(GetParam());
    ASSERT_FALSE(clip.empty());
    test::TestWindow window(320, 240);
    ASSERT_EQ(Strevo_Init(window.Id(), 0), 1);
    std::vector<Watched> watched(1);
    Watchdog dog(watched);
    std::mt19937 rng(20261216u + static_cast<uint32_t>(clip.size()));
    const auto end = Clock::now() + std::chrono::seconds(StormSeconds());
    int calls = 0, opens = 0;
    while (Clock::now() < end) {
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, opens % 2 ? STREVO_RENDERER_OWN : STREVO_RENDERER_NULL);
        int32_t h = 0;
        Call(watched[0], "StreamCreateFile", [&] { h = Strevo_StreamCreateFile(clip.c_str(), 0, 0, 0); });
        ASSERT_NE(h, 0) << "open " << opens;
        ++opens;
        for (int i = 0; i < 150 && Clock::now() < end; ++i, ++calls) RandomCall(rng, watched[0], h, window.Id());
        Call(watched[0], "StreamFree", [&] { EXPECT_EQ(Strevo_StreamFree(h), 1); });
    }
    Strevo_Free();
    std::printf("%s: %d calls on %d channels\n", GetParam().name, calls, opens);
    EXPECT_GT(calls, 100);
}

INSTANTIATE_TEST_SUITE_P(Containers, ControlStorm,
                         ::testing::Values(test::StormMp4(), test::StormMkv(), test::StormWebm()),
                         [](const auto &info) { return std::string(info.param.extension); });

// Two channels driven by two threads each and a picture channel by a fifth, while a sixth thread
// opens and frees channels (files and pictures) of its own and calls on handles it has just freed.
TEST(ControlStormThreads, TwoChannelsFourThreadsAndAnOpener) {
    gst_init(nullptr, nullptr);
    const std::string clip = test::MakeClip(test::StormMkv());
    const std::string other = test::MakeClip(test::StormWebm());
    ASSERT_FALSE(clip.empty());
    ASSERT_FALSE(other.empty());
    test::TestWindow windowA(320, 240), windowB(200, 150);
    ASSERT_EQ(Strevo_Init(windowA.Id(), 0), 1);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    const int32_t a = Strevo_StreamCreateFile(clip.c_str(), 0, windowA.Id(), 0);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_NULL);
    const int32_t b = Strevo_StreamCreateFile(other.c_str(), 0, 0, 0);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    const std::vector<uint32_t> picture(size_t{96} * 54, 0xFF3366CCu);
    const int32_t c = Strevo_StreamCreatePicture(picture.data(), 96, 54, 4 * 96, windowB.Id(), 0);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    ASSERT_NE(c, 0);

    std::vector<Watched> watched(6);
    Watchdog dog(watched);
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0}, opens{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(1000u + static_cast<uint32_t>(t));
            const int32_t h = t < 2 ? a : b;
            const StrevoWindow window = rng() % 2 ? windowA.Id() : windowB.Id();
            while (!stop) {
                RandomCall(rng, watched[static_cast<size_t>(t)], h, window);
                ++calls;
            }
        });
    }
    // A picture channel of its own thread.
    threads.emplace_back([&] {
        std::mt19937 rng(2000u);
        while (!stop) {
            RandomCall(rng, watched[5], c, windowB.Id());
            ++calls;
        }
    });
    threads.emplace_back([&] {
        std::mt19937 rng(77);
        while (!stop) {
            Strevo_SetConfig(STREVO_CONFIG_RENDERER, rng() % 2 ? STREVO_RENDERER_OWN : STREVO_RENDERER_NULL);
            int32_t h = 0;
            if (rng() % 3 == 0)
                Call(watched[4], "StreamCreatePicture", [&] {
                    h = Strevo_StreamCreatePicture(picture.data(), 96, 54, 4 * 96, windowB.Id(), 0);
                });
            else
                Call(watched[4], "StreamCreateFile", [&] { h = Strevo_StreamCreateFile(other.c_str(), 0, windowB.Id(), 0); });
            if (!h) continue;
            ++opens;
            for (int i = 0; i < 5; ++i) RandomCall(rng, watched[4], h, windowB.Id());
            Call(watched[4], "StreamFree", [&] { Strevo_StreamFree(h); });
            // The handle is stale now: every call on it fails cleanly.
            RandomCall(rng, watched[4], h, windowB.Id());
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(StormSeconds()));
    stop = true;
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(Strevo_StreamFree(a), 1);
    EXPECT_EQ(Strevo_StreamFree(b), 1);
    EXPECT_EQ(Strevo_StreamFree(c), 1);
    Strevo_Free();
    std::printf("%d calls, %d channels opened and freed meanwhile\n", calls.load(), opens.load());
    EXPECT_GT(calls.load(), 100);
    EXPECT_GT(opens.load(), 2);
}

// A pair channel driven by two threads while a third opens pairs, starts measuring their offset
// and frees them at any moment (also while the measure runs), and calls on the freed handles.
TEST(ControlStormThreads, PairsTwoThreadsAndAnOpener) {
    gst_init(nullptr, nullptr);
    const std::string left = test::MakeClip(test::StormMkv());
    const std::string right = test::MakeClip(test::StormWebm());
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    test::TestWindow windowA(320, 240), windowB(200, 150);
    ASSERT_EQ(Strevo_Init(windowA.Id(), 0), 1);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    const int32_t a = Strevo_StreamCreateFilePair(left.c_str(), right.c_str(), 0, windowA.Id(), 0);
    ASSERT_NE(a, 0);

    std::vector<Watched> watched(3);
    Watchdog dog(watched);
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0}, opens{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(3000u + static_cast<uint32_t>(t));
            while (!stop) {
                RandomPairCall(rng, watched[static_cast<size_t>(t)], a, windowA.Id());
                ++calls;
            }
        });
    }
    threads.emplace_back([&] {
        std::mt19937 rng(99);
        while (!stop) {
            Strevo_SetConfig(STREVO_CONFIG_RENDERER, rng() % 2 ? STREVO_RENDERER_OWN : STREVO_RENDERER_NULL);
            int32_t h = 0;
            const bool swapped = rng() % 2;
            Call(watched[2], "StreamCreateFilePair", [&] {
                h = Strevo_StreamCreateFilePair((swapped ? right : left).c_str(), (swapped ? left : right).c_str(), 0,
                                                windowB.Id(), 0);
            });
            if (!h) continue;
            ++opens;
            if (rng() % 2) Call(watched[2], "SetAttribute(pair sync)", [&] { Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_SYNC, 1); });
            for (int i = 0; i < 5; ++i) RandomPairCall(rng, watched[2], h, windowB.Id());
            Call(watched[2], "StreamFree", [&] { Strevo_StreamFree(h); });
            RandomPairCall(rng, watched[2], h, windowB.Id());
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(std::max(10, StormSeconds() / 2)));
    stop = true;
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(Strevo_StreamFree(a), 1);
    Strevo_Free();
    std::printf("%d calls on a pair, %d pairs opened and freed meanwhile\n", calls.load(), opens.load());
    EXPECT_GT(calls.load(), 100);
    EXPECT_GT(opens.load(), 2);
}

// Open a stopped two-second clip, seek to 1.83 s and then to 0.5 s: in fresh processes, with the
// null and the own renderer, in MP4 and Matroska.
TEST(TwoSeeks, ReturnInFreshProcesses) {
    gst_init(nullptr, nullptr);
    for (const test::ClipSpec &spec : {test::StormMp4(), test::StormMkv()}) {
        const std::string clip = test::MakeClip(spec);
        ASSERT_FALSE(clip.empty());
        for (int32_t kind : {6, 7}) {
            for (int run = 0; run < 5; ++run) {
                const test::ChildEnd end =
                    test::RunChild({STREVO_TWO_SEEKS_CHILD, std::to_string(kind), clip}, std::chrono::seconds(60));
                EXPECT_TRUE(end.Clean()) << spec.name << " kind " << kind << " run " << run << ": " << end.Describe();
            }
        }
    }
}

}  // namespace
}  // namespace strevo
