// Render cost per frame through the public API: a 3 s full-width side-by-side H.264 clip
// (3840 x 1080, two 1920-wide views) played to its end with renderer kind 6 (no picture shown,
// the reference), kind 7 (red/cyan anaglyph composed and drawn into an X11 window on $DISPLAY)
// and kinds 3, 4 and 5 (the frame as it is, letterboxed into the window by ximagesink, or by
// glimagesink for 4 and 5).
// The process CPU time spent while the clip plays, divided by its frames, is the
// "cpu_ms_per_frame" counter; the ratio of each kind to kind 6 is printed after the timings (of
// the means when run with --benchmark_repetitions=N).
// The X server's work for us (uploads, scaling into the window) is counted too: the benchmark
// starts an Xvfb of its own as a child and reads its CPU time from /proc/<pid>/stat before and
// after each run ("server_ms_per_frame"; "total_ms_per_frame" adds both); with no Xvfb installed
// it draws on $DISPLAY and counts the process alone. Kind 7 is also measured into a 960x540 window,
// where its picture is composed at the size shown. Nothing of a GPU's is counted, but on a display
// without one the GL kinds render with Mesa's llvmpipe on the CPU, inside this process.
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
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The Xvfb this benchmark started (0: none, $DISPLAY is someone else's).
pid_t g_server = 0;

// CPU seconds (user + system) the process pid has spent, from /proc/<pid>/stat; 0 without it.
double ProcessCpuSecondsOf(pid_t pid) {
    if (pid <= 0) return 0.0;
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line)) return 0.0;
    // Fields after the command name in parentheses: state is field 3, utime 14, stime 15.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Starts Xvfb on a free display and points $DISPLAY at it; false (nothing changed) without Xvfb.
bool StartOwnServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
    for (int display = 90 + getpid() % 50; display < 200; ++display) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
        const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
        struct stat st {};
        if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) continue;
        const std::string name = ":" + std::to_string(display);
        const pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                  "-noreset", static_cast<char *>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {  // up to 10 s for its socket
            if (stat(socket.c_str(), &st) == 0) {
                setenv("DISPLAY", name.c_str(), 1);
                g_server = pid;
                return true;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // it did not start (display taken)
            usleep(100000);
        }
        if (g_server == 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    return false;
}

void StopOwnServer() {
    if (g_server <= 0) return;
    kill(g_server, SIGTERM);
    waitpid(g_server, nullptr, 0);
    g_server = 0;
}

// (Renderer kind, window width) -> ms per frame of each run (several with --benchmark_repetitions):
// of this process, and of this process and the X server together.
std::map<std::pair<int, int>, std::vector<double>> g_cpuPerFrame, g_totalPerFrame;

// The filter names of the channel being measured.
std::vector<std::string> g_filters;
void STREVO_CALL CollectFilter(int32_t, const char *name, int32_t, int32_t) {
    g_filters.emplace_back(name ? name : "");
}
bool HasFilter(const char *name) {
    for (const std::string &f : g_filters)
        if (f == name) return true;
    return false;
}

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

// One window of each width (16:9) for the whole run. The server may refuse a connection made
// right after another closed (xvfb-run's start-up check), so the first one is retried briefly.
strevo::test::TestWindow &Window(int width) {
    static std::map<int, std::unique_ptr<strevo::test::TestWindow>> windows;
    auto &w = windows[width];
    if (!w) {
        w = std::make_unique<strevo::test::TestWindow>(width, width * 9 / 16);
        for (int attempt = 0; w->Id() == 0 && attempt < 6; ++attempt) {
            usleep(1000u << (attempt + 4));
            w = std::make_unique<strevo::test::TestWindow>(width, width * 9 / 16);
        }
    }
    return *w;
}

void BM_PlayClip(benchmark::State &state) {
    const int kind = int(state.range(0));
    const int windowWidth = int(state.range(1));
    const std::string &path = Clip();
    if (path.empty()) {
        Fail(state, "could not make the clip");
        return;
    }
    const bool drawn = kind != STREVO_RENDERER_NULL;
    const uint32_t windowId = drawn ? Window(windowWidth).Id() : 0;
    if (drawn && windowId == 0) {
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
        // A demanding kind that fell back to kind 3 would measure kind 3.
        g_filters.clear();
        Strevo_ChannelGetConnectedFilters(h, &CollectFilter, 0);
        if (kind > STREVO_RENDERER_VMR7_WINDOWLESS && kind < STREVO_RENDERER_NULL &&
            HasFilter("VMR7 Windowless")) {
            Strevo_StreamFree(h);
            Fail(state, "the kind fell back to kind 3 (no GL on this display?)");
            break;
        }
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN);
        const double length = Strevo_ChannelGetLength(h, STREVO_MODE_SECONDS);
        const double lastFrame = length - 1.5 / kFps;

        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        const double serverStart = ProcessCpuSecondsOf(g_server);
        bool ended = false;
        if (length > 0 && Strevo_ChannelPlay(h) == 1) {
            // Bounded: the clip plays in real time, so twice its length plus slack is plenty.
            // A sink that falls behind has its last frames dropped, and the position then stays at
            // the last one shown: the end is also a position that stopped after the clip's length.
            const auto deadline = wallStart + std::chrono::duration<double>(2 * length + 10);
            double lastPosition = -1.0;
            auto lastMove = wallStart;
            while (std::chrono::steady_clock::now() < deadline) {
                const auto now = std::chrono::steady_clock::now();
                const double position = Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS) / 1000.0;
                if (position != lastPosition) {
                    lastPosition = position;
                    lastMove = now;
                }
                const bool stopped = now - lastMove > std::chrono::milliseconds(500) &&
                                     now - wallStart > std::chrono::duration<double>(length);
                if (position >= lastFrame || stopped) {
                    ended = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const double server = ProcessCpuSecondsOf(g_server) - serverStart;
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
        state.counters["server_ms_per_frame"] = server * 1000.0 / frames;
        state.counters["total_ms_per_frame"] = (cpu + server) * 1000.0 / frames;
        state.counters["frames"] = frames;
        g_cpuPerFrame[{kind, windowWidth}].push_back(perFrame);
        g_totalPerFrame[{kind, windowWidth}].push_back((cpu + server) * 1000.0 / frames);
    }
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
}
// Kind 6 first: it is the reference of the ratio.
BENCHMARK(BM_PlayClip)
    ->ArgNames({"kind", "window"})
    ->Args({STREVO_RENDERER_NULL, 0})
    ->Args({STREVO_RENDERER_OWN, 1920})
    ->Args({STREVO_RENDERER_OWN, 960})
    ->Args({STREVO_RENDERER_VMR7_WINDOWLESS, 1920})
    ->Args({STREVO_RENDERER_VMR9_WINDOWLESS, 1920})
    ->Args({STREVO_RENDERER_EVR, 1920})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // The X server's CPU is counted only for a server of our own; GStreamer starts after it.
    const bool ownServer = StartOwnServer();
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    if (Strevo_Init(0, 0) != 1) {
        std::fprintf(stderr, "Strevo_Init failed\n");
        StopOwnServer();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    const double ref = Mean(g_cpuPerFrame[{STREVO_RENDERER_NULL, 0}]);
    const double refTotal = Mean(g_totalPerFrame[{STREVO_RENDERER_NULL, 0}]);
    if (ref > 0) {
        std::printf("cpu_ms_per_frame kind 6: %.2f (mean of %zu runs)%s\n", ref,
                    g_cpuPerFrame[{STREVO_RENDERER_NULL, 0}].size(),
                    ownServer ? "; X server counted: an Xvfb of our own" : "; X server not counted (no Xvfb)");
        const struct {
            int kind, width;
            const char *what;
        } rows[] = {{STREVO_RENDERER_OWN, 1920, "red/cyan into 1920x1080"},
                    {STREVO_RENDERER_OWN, 960, "red/cyan into 960x540, composed at that size"},
                    {STREVO_RENDERER_VMR7_WINDOWLESS, 1920, "ximagesink, letterboxed"},
                    {STREVO_RENDERER_VMR9_WINDOWLESS, 1920, "glimagesink, letterboxed"},
                    {STREVO_RENDERER_EVR, 1920, "glimagesink, letterboxed"}};
        for (const auto &r : rows) {
            const double v = Mean(g_cpuPerFrame[{r.kind, r.width}]);
            const double total = Mean(g_totalPerFrame[{r.kind, r.width}]);
            if (v > 0)
                std::printf("ratio kind %d (%s) / kind 6: process %.2f (%.2f ms), process + X server %.2f "
                            "(%.2f ms), %zu runs\n",
                            r.kind, r.what, v / ref, v, refTotal > 0 ? total / refTotal : 0.0, total,
                            g_cpuPerFrame[{r.kind, r.width}].size());
        }
    }
    Strevo_Free();
    benchmark::Shutdown();
    StopOwnServer();
    return g_failed ? 1 : 0;
}
