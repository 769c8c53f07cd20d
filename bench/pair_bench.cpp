// Two cameras' files played as a pair against the same pictures from one side-by-side file (both
// decodes included, CPU time of the whole process, null renderer), and the time to measure the
// right file's offset from the two soundtracks. The ratios are printed after the timings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "graph/file_pair.h"
#include "graph/pairs/pair_clips.h"
#include "strevo.h"

namespace {

using strevo::test::CameraSpec;

struct Clips {
    std::string left, right, sideBySide;
};

const Clips &MakeClips() {
    static const Clips clips = [] {
        Clips c;
        CameraSpec left{"bench_pair_left_360"}, right{"bench_pair_right_360", 0.4}, both{"bench_pair_sbs_360"};
        right.right = true;
        both.sideBySide = true;
        // 640x360 views, stored at their size (the scene is scaled up from its own).
        for (CameraSpec *s : {&left, &right, &both}) s->seconds = 4.0, s->width = 640, s->height = 360;
        c.left = strevo::test::MakeCamera(left);
        c.right = strevo::test::MakeCamera(right);
        c.sideBySide = strevo::test::MakeCamera(both);
        return c;
    }();
    return clips;
}

std::map<std::string, double> g_cpu;  // CPU seconds per play, by benchmark

// Plays the channel to its end with the null renderer, at four times the speed.
void PlayToEnd(benchmark::State &state, bool pair) {
    const Clips &c = MakeClips();
    if (c.left.empty() || c.right.empty() || c.sideBySide.empty()) {
        state.SkipWithError("clips could not be made");
        return;
    }
    Strevo_Init(0, 0);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_NULL);
    for (auto _ : state) {
        const int32_t h = pair ? Strevo_StreamCreateFilePair(c.left.c_str(), c.right.c_str(), 0, 0, 0)
                               : Strevo_StreamCreateFile(c.sideBySide.c_str(), 0, 0, 0);
        if (!h) {
            state.SkipWithError("open failed");
            break;
        }
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_RATE, 4.0f);
        Strevo_ChannelPlay(h);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Strevo_ChannelHasEnded(h) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Strevo_StreamFree(h);
    }
}

void BM_PlaySideBySideFile(benchmark::State &state) { PlayToEnd(state, false); }
void BM_PlayPair(benchmark::State &state) { PlayToEnd(state, true); }

// Decoding both soundtracks to mono 8 kHz and correlating them, as attribute 24 does.
void BM_MeasureOffset(benchmark::State &state) {
    const Clips &c = MakeClips();
    gst_init(nullptr, nullptr);
    const std::string left = "file://" + c.left, right = "file://" + c.right;
    double found = 0;
    for (auto _ : state) {
        const auto a = strevo::DecodeMonoAudio(left, strevo::kPairSyncRate, strevo::kPairSyncReadSeconds, [] { return false; });
        const auto b = strevo::DecodeMonoAudio(right, strevo::kPairSyncRate, strevo::kPairSyncReadSeconds, [] { return false; });
        found = strevo::MeasureAudioOffset(a, b, strevo::kPairSyncRate, strevo::kPairSyncMaxLagSeconds).seconds;
    }
    state.counters["offset_ms"] = found * 1000.0;
}

BENCHMARK(BM_PlaySideBySideFile)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlayPair)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MeasureOffset)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.iterations > 0) g_cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double file = g_cpu["BM_PlaySideBySideFile/iterations:3/process_time/real_time"];
    const double pair = g_cpu["BM_PlayPair/iterations:3/process_time/real_time"];
    if (file > 0 && pair > 0) std::printf("pair / side-by-side file, CPU time: %.2fx (target at most 1.3x)\n", pair / file);
    benchmark::Shutdown();
    return 0;
}
