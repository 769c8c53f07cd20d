// Render cost per frame through the public API: a 3 s full-width side-by-side H.264 clip
// (3840 x 1080, two 1920-wide views) played to its end with renderer kind 6 (no picture shown,
// the reference) and kind 7 (red/cyan anaglyph composed and drawn into an X11 window on $DISPLAY).
// The process CPU time spent while the clip plays, divided by its frames, is the
// "cpu_ms_per_frame" counter; the ratio kind 7 / kind 6 is printed after the timings (of the
// means when run with --benchmark_repetitions=N).
// The X server's own work (the upload into the window) runs in its process and is not counted.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <time.h>
#include <unistd.h>

#include "strevo.h"
#include "test_window.h"

namespace {

constexpr int kWidth = 3840, kHeight = 1080, kFps = 25, kFrames = 75;

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Encodes the clip once into a temporary folder: a scrolling test picture, so the decoder does
// the work it does on real footage. Returns "" when GStreamer failed or took over 120 s.
const std::string &Clip() {
    static const std::string path = [] {
        static char dir[] = "/tmp/strevo_render_bench_XXXXXX";
        if (!mkdtemp(dir)) return std::string();
        const std::string file = std::string(dir) + "/sbs_3840x1080.mkv";
        std::atexit([] {
            std::remove((std::string(dir) + "/sbs_3840x1080.mkv").c_str());
            rmdir(dir);
        });
        const std::string launch =
            "videotestsrc pattern=smpte horizontal-speed=16 num-buffers=" + std::to_string(kFrames) +
            " ! video/x-raw,format=I420,width=" + std::to_string(kWidth) +
            ",height=" + std::to_string(kHeight) + ",framerate=" + std::to_string(kFps) +
            "/1 ! x264enc speed-preset=ultrafast key-int-max=" + std::to_string(kFps) +
            " bitrate=12000 ! h264parse ! matroskamux ! filesink location=" + file;
        GError *error = nullptr;
        GstElement *pipeline = gst_parse_launch(launch.c_str(), &error);
        if (!pipeline) {
            std::fprintf(stderr, "clip pipeline: %s\n", error ? error->message : "?");
            g_clear_error(&error);
            return std::string();
        }
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus *bus = gst_element_get_bus(pipeline);
        GstMessage *msg = gst_bus_timed_pop_filtered(
            bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
        if (msg) gst_message_unref(msg);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return ok ? file : std::string();
    }();
    return path;
}

// Renderer kind -> CPU ms per frame of each run (several with --benchmark_repetitions).
std::map<int, std::vector<double>> g_cpuPerFrame;

// Set when a run could not measure: the smoke test fails on it rather than passing silently.
bool g_failed = false;

void Fail(benchmark::State &state, const char *why) {
    g_failed = true;
    state.SkipWithError(why);
}

double Mean(const std::vector<double> &v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

// One full-HD window for the whole run. The server may refuse a connection made right after
// another closed (xvfb-run's start-up check), so the first one is retried briefly.
strevo::test::TestWindow &Window() {
    static std::unique_ptr<strevo::test::TestWindow> window = [] {
        auto w = std::make_unique<strevo::test::TestWindow>(1920, 1080);
        for (int attempt = 0; w->Id() == 0 && attempt < 6; ++attempt) {
            usleep(1000u << (attempt + 4));
            w = std::make_unique<strevo::test::TestWindow>(1920, 1080);
        }
        return w;
    }();
    return *window;
}

void BM_PlayClip(benchmark::State &state) {
    const int kind = int(state.range(0));
    const std::string &path = Clip();
    if (path.empty()) {
        Fail(state, "could not make the clip");
        return;
    }
    const uint32_t windowId = kind == STREVO_RENDERER_OWN ? Window().Id() : 0;
    if (kind == STREVO_RENDERER_OWN && windowId == 0) {
        Fail(state, "no X display");
        return;
    }
    for (auto _ : state) {
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, uint32_t(kind));
        const int32_t h = Strevo_StreamCreateFile(path.c_str(), 0, StrevoWindow(windowId), 0);
        if (h == 0) {
            Fail(state, "the clip did not open");
            break;
        }
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN);
        const double length = Strevo_ChannelGetLength(h, STREVO_MODE_SECONDS);
        const double lastFrame = length - 1.5 / kFps;

        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        bool ended = false;
        if (length > 0 && Strevo_ChannelPlay(h) == 1) {
            // Bounded: the clip plays in real time, so twice its length plus slack is plenty.
            const auto deadline = wallStart + std::chrono::duration<double>(2 * length + 10);
            while (std::chrono::steady_clock::now() < deadline) {
                if (Strevo_ChannelGetPosition(h, STREVO_MODE_SECONDS) >= lastFrame) {
                    ended = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        Strevo_StreamFree(h);
        if (!ended) {
            Fail(state, "the clip did not play to its end");
            break;
        }
        state.SetIterationTime(wall);
        // The frames the channel reports it played, which is the clip's frame count.
        const double frames = std::round(length * kFps);
        const double perFrame = cpu * 1000.0 / frames;
        state.counters["cpu_ms_per_frame"] = perFrame;
        state.counters["frames"] = frames;
        g_cpuPerFrame[kind].push_back(perFrame);
    }
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
}
// Kind 6 first: it is the reference of the ratio.
BENCHMARK(BM_PlayClip)
    ->ArgName("kind")
    ->Arg(STREVO_RENDERER_NULL)
    ->Arg(STREVO_RENDERER_OWN)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    if (Strevo_Init(0, 0) != 1) {
        std::fprintf(stderr, "Strevo_Init failed\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    const double ref = Mean(g_cpuPerFrame[STREVO_RENDERER_NULL]);
    const double own = Mean(g_cpuPerFrame[STREVO_RENDERER_OWN]);
    if (ref > 0 && own > 0)
        std::printf("cpu_ms_per_frame kind 6: %.2f, kind 7: %.2f (mean of %zu and %zu runs)\n"
                    "ratio cpu_ms_per_frame kind 7 (red/cyan into a window) / kind 6: %.2f\n",
                    ref, own, g_cpuPerFrame[STREVO_RENDERER_NULL].size(),
                    g_cpuPerFrame[STREVO_RENDERER_OWN].size(), own / ref);
    Strevo_Free();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
