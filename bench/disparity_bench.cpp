// What measuring a stereo pair's disparity costs per picture, and under a subtitle once a cue,
// against copying the picture's luma (the least any look at a picture costs).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pipeline/disparity.h"
#include "stereo_pairs.h"

namespace {

using strevo::DisparityMeter;
using strevo::DisparityRange;

// A side-by-side frame's two views (view width x height each), 12 pixels in front, 2 rows off.
struct Frame {
    int32_t w, h;
    strevo::test::Pair pair;
};

const Frame &FrameOf(int32_t w, int32_t h) {
    static std::map<std::pair<int32_t, int32_t>, Frame> frames;
    auto it = frames.find({w, h});
    if (it == frames.end()) {
        const int32_t m = 64, sw = w + 2 * m;
        const std::vector<uint8_t> scene = strevo::test::Scene(sw, h + 2 * m, 5);
        it = frames.emplace(std::make_pair(w, h),
                            Frame{w, h, strevo::test::Cut(scene, sw, w, h, m, [](int32_t) { return -12; }, 2)})
                 .first;
    }
    return it->second;
}

// The whole picture (range 2 = 0), or once a cue the part two lines of subtitles cover (1): 60% of
// the width, a tenth of the height near the bottom.
void BM_Measure(benchmark::State &state) {
    const Frame &f = FrameOf(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const bool underSubtitle = state.range(2) == 1;
    const int32_t x0 = underSubtitle ? f.w / 5 : 0, x1 = underSubtitle ? f.w * 4 / 5 : f.w;
    const int32_t y0 = underSubtitle ? f.h * 85 / 100 : 0, y1 = underSubtitle ? f.h * 95 / 100 : f.h;
    DisparityMeter meter;
    DisparityRange r;
    for (auto _ : state) {
        const bool ok = meter.MeasureArea(strevo::test::Plane(f.pair.left, f.w, f.h),
                                          strevo::test::Plane(f.pair.right, f.w, f.h), x0, y0, x1, y1, &r);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(r);
    }
    state.counters["nearest"] = r.nearest;
    state.counters["vertical"] = r.vertical;
}

void BM_CopyLuma(benchmark::State &state) {
    const Frame &f = FrameOf(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    std::vector<uint8_t> out(f.pair.left.size() * 2);
    for (auto _ : state) {
        std::memcpy(out.data(), f.pair.left.data(), f.pair.left.size());
        std::memcpy(out.data() + f.pair.left.size(), f.pair.right.data(), f.pair.right.size());
        benchmark::ClobberMemory();
    }
}

// 1080p side by side (960 x 1080 views) and 3840 x 1080 (full-size views).
BENCHMARK(BM_Measure)
    ->Args({960, 1080, 0})
    ->Args({1920, 1080, 0})
    ->Args({960, 1080, 1})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyLuma)->Args({960, 1080})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// Prints each measure's cost as a multiple of copying the same luma, from this run's timings.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char *size : {"960/1080", "1920/1080"}) {
            const double measure = times_["BM_Measure/" + std::string(size) + "/0"];
            const double copy = times_["BM_CopyLuma/" + std::string(size)];
            if (measure > 0 && copy > 0)
                std::printf("views %s: measuring %.2f ms a picture, %.1fx copying its luma\n", size, measure,
                            measure / copy);
            const double subtitle = times_["BM_Measure/" + std::string(size) + "/1"];
            if (subtitle > 0 && copy > 0)
                std::printf("views %s: measuring under a subtitle %.2f ms once a cue, %.1fx copying the luma\n", size,
                            subtitle, subtitle / copy);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
