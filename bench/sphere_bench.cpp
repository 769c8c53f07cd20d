// The sphere remap against FFmpeg's v360 filter, both on one thread, in the same run: a 1920x1080
// flat view of a 3840x1920 equirectangular picture (bilinear) per frame, and the cost of a new view
// direction (our plan; v360 builds its whole table again for it, here a new filter graph that
// remaps one frame, less the frame itself). Prints the ratios after the timings.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pipeline/kernels.h"
#include "pipeline/sphere_remap.h"
#include "v360_reference.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace strevo {
namespace {

constexpr int kSw = 3840, kSh = 1920, kW = 1920, kH = 1080;

const std::vector<uint8_t> &Picture() {
    static const std::vector<uint8_t> p = test::SphereScene(kSw, kSh);
    return p;
}

void OurFrame(benchmark::State &state) {
    CSphereRemap remap;
    std::vector<uint8_t> out(size_t{4} * kW * kH);
    if (!remap.Plan({1, 30.0f, 20.0f, 90.0f}, kSw, kSh, kW, kH)) {
        state.SkipWithError("no plan");
        return;
    }
    for (auto _ : state) {
        remap.Remap(Picture().data(), 4 * kSw, out.data(), 4 * kW);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void OurViewChange(benchmark::State &state) {
    CSphereRemap remap;
    float yaw = 0.0f;
    for (auto _ : state) {
        yaw = yaw > 170.0f ? -170.0f : yaw + 5.0f;  // a new direction every time, seam and poles included
        benchmark::DoNotOptimize(remap.Plan({1, yaw, yaw / 2.0f, 90.0f}, kSw, kSh, kW, kH));
    }
    state.counters["exact_cells"] = remap.ExactCells();
}

// v360 in this process: buffer -> v360 -> buffersink, one thread, on planar GBRA (one of its own
// formats: packed BGRA would add two conversions to its time).
struct V360Graph {
    AVFilterGraph *graph = nullptr;
    AVFilterContext *src = nullptr, *sink = nullptr;
    bool ok = false;
    explicit V360Graph(double yaw) {
        graph = avfilter_graph_alloc();
        graph->nb_threads = 1;
        AVFilterContext *v360 = nullptr;
        const std::string args = "video_size=" + std::to_string(kSw) + "x" + std::to_string(kSh) +
                                 ":pix_fmt=" + std::to_string(AV_PIX_FMT_GBRAP) + ":time_base=1/25:pixel_aspect=1/1";
        char options[200];
        std::snprintf(options, sizeof options, "input=e:output=flat:yaw=%f:pitch=20:h_fov=90:v_fov=%f:w=%d:h=%d:interp=linear",
                      yaw, test::VerticalFieldOfView(90, kW, kH), kW, kH);
        ok = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr, graph) >= 0 &&
             avfilter_graph_create_filter(&v360, avfilter_get_by_name("v360"), "v360", options, nullptr, graph) >= 0 &&
             avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) >= 0 &&
             avfilter_link(src, 0, v360, 0) >= 0 && avfilter_link(v360, 0, sink, 0) >= 0 &&
             avfilter_graph_config(graph, nullptr) >= 0;
    }
    ~V360Graph() { avfilter_graph_free(&graph); }
    bool Run(AVFrame *in, AVFrame *out) {
        if (av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
        if (av_buffersink_get_frame(sink, out) < 0) return false;
        benchmark::DoNotOptimize(out->data[0]);
        av_frame_unref(out);
        return true;
    }
};

AVFrame *InputFrame() {
    AVFrame *in = av_frame_alloc();
    in->format = AV_PIX_FMT_GBRAP;
    in->width = kSw;
    in->height = kSh;
    if (av_frame_get_buffer(in, 64) < 0) return in;
    // The same pixels in v360's own planar layout (planes G, B, R, A), so no conversion is timed.
    const int plane[4] = {1, 0, 2, 3};  // BGRA byte -> plane
    for (int y = 0; y < kSh; ++y)
        for (int x = 0; x < kSw; ++x)
            for (int c = 0; c < 4; ++c)
                in->data[plane[c]][static_cast<size_t>(y) * in->linesize[plane[c]] + x] = Picture()[size_t{4} * (size_t{kSw} * y + x) + c];
    return in;
}

void V360Frame(benchmark::State &state) {
    V360Graph g(30);
    AVFrame *in = InputFrame(), *out = av_frame_alloc();
    if (!g.ok) state.SkipWithError("libavfilter graph could not be made");
    int64_t pts = 0;
    for (auto _ : state) {
        in->pts = pts++;
        if (g.ok && !g.Run(in, out)) {
            state.SkipWithError("v360 refused the frame");
            break;
        }
    }
    av_frame_free(&in);
    av_frame_free(&out);
}

// A new direction in v360: a graph configured for it and its first frame (the table is built on it).
void V360ViewChangeAndFrame(benchmark::State &state) {
    AVFrame *in = InputFrame(), *out = av_frame_alloc();
    double yaw = 0;
    for (auto _ : state) {
        yaw += 5;
        V360Graph g(yaw);
        in->pts = 0;
        if (!g.ok || !g.Run(in, out)) {
            state.SkipWithError("v360 failed");
            break;
        }
    }
    av_frame_free(&in);
    av_frame_free(&out);
}

class TimesReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (!r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace
}  // namespace strevo

int main(int argc, char **argv) {
    using namespace strevo;
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("sphere/remap-frame/3840x1920-to-1920x1080", OurFrame)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("v360/frame/3840x1920-to-1920x1080/1-thread", V360Frame)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sphere/view-change/1920x1080", OurViewChange)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("v360/view-change-and-frame/1920x1080", V360ViewChangeAndFrame)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto time = [&](const char *name) {
        const auto it = reporter.times.find(name);
        return it == reporter.times.end() ? -1.0 : it->second;
    };
    const double ours = time("sphere/remap-frame/3840x1920-to-1920x1080");
    const double v360 = time("v360/frame/3840x1920-to-1920x1080/1-thread");
    const double change = time("sphere/view-change/1920x1080");
    const double v360Change = time("v360/view-change-and-frame/1920x1080/iterations:3");
    std::printf("\nSphere remap, same run (%s routines):\n", KernelsFor(DetectedSimdLevel())->name);
    if (ours > 0 && v360 > 0)
        std::printf("  per frame: %.2f ms, v360 bilinear %.2f ms: ratio %.2f (target 0.50)%s\n", ours * 1e3, v360 * 1e3,
                    ours / v360, ours / v360 <= 0.5 ? "" : "  (over)");
    if (change > 0)
        std::printf("  view change: %.2f ms (target under 5 ms)%s\n", change * 1e3, change * 1e3 < 5.0 ? "" : "  (over)");
    if (v360Change > 0 && v360 > 0)
        std::printf("  v360 view change: %.0f ms (new table and its first frame, less a frame)\n",
                    (v360Change - v360) * 1e3);
    benchmark::Shutdown();
    return 0;
}
