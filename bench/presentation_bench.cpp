// Presentation cost per frame on the X server of $DISPLAY: the SHM upload and the PutImage upload,
// each stretched over a window, against a plain copy of the same picture measured in the same run.
// Prints each path's ratio to the copy after the timings.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <time.h>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>


#include "platform/presentation_x11.h"
#include "platform/x11_window.h"

namespace {

using strevo::OwnRendererSettings;

struct Window {
    xcb_connection_t *conn = nullptr;
    xcb_window_t id = 0;
    Window(uint16_t w, uint16_t h) {
        // The server may refuse a connection made right after another closed: retry briefly.
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (conn) xcb_disconnect(conn);
            conn = xcb_connect(nullptr, nullptr);
            if (!xcb_connection_has_error(conn)) break;
            usleep(1000u << attempt);
        }
        if (xcb_connection_has_error(conn)) return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        id = xcb_generate_id(conn);
        const uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(conn, id);
        free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    }
    ~Window() { xcb_disconnect(conn); }
};

// Picture sizes: a small stream and a full-HD one; the window is 1280 x 720 in both.
void Args(benchmark::internal::Benchmark *b) { b->Arg(640)->Arg(1920)->Unit(benchmark::kMicrosecond); }

int32_t HeightOf(int32_t width) { return width * 9 / 16; }

void BM_CopyReference(benchmark::State &state) {
    const int32_t w = int32_t(state.range(0)), h = HeightOf(w);
    std::vector<uint8_t> picture(size_t(w) * h * 4, 0x55), surface(picture.size());
    for (auto _ : state) {
        std::memcpy(surface.data(), picture.data(), picture.size());
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyReference)->Apply(Args);

void Present(benchmark::State &state, bool shm) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("DISPLAY is not set");
        return;
    }
    const int32_t w = int32_t(state.range(0)), h = HeightOf(w);
    Window window(1280, 720);
    if (!window.id) {
        state.SkipWithError("no X server");
        return;
    }
    strevo::SetPresentationShmAllowed(shm);
    OwnRendererSettings record;
    record.window = window.id;
    record.width = w;
    record.height = h;
    if (!strevo::CreatePresentationSurfaces(record)) {
        state.SkipWithError("no surfaces");
        return;
    }
    std::vector<uint8_t> picture(size_t(w) * h * 4, 0x80);
    for (auto _ : state) {
        if (strevo::PresentPicture(record, picture.data()) != strevo::PresentOutcome::Shown) {
            state.SkipWithError("a frame was not shown");
            break;
        }
    }
    strevo::SetPresentationShmAllowed(true);
}
void BM_PresentShm(benchmark::State &state) { Present(state, true); }
void BM_PresentPutImage(benchmark::State &state) { Present(state, false); }
BENCHMARK(BM_PresentShm)->Apply(Args);
BENCHMARK(BM_PresentPutImage)->Apply(Args);

// CPU seconds the X server of $DISPLAY has used (user + system), read from /proc; negative when the
// server is not a process of this machine that /proc shows (its command line names the display).
double ServerCpuSeconds() {
    const char *display = std::getenv("DISPLAY");
    if (!display) return -1.0;
    const std::string wanted = std::string(display).substr(0, std::string(display).find('.'));
    static long server = -1;
    if (server < 0) {
        DIR *proc = opendir("/proc");
        if (!proc) return -1.0;
        while (dirent *e = readdir(proc)) {
            const long pid = std::strtol(e->d_name, nullptr, 10);
            if (pid <= 0) continue;
            FILE *f = std::fopen(("/proc/" + std::string(e->d_name) + "/cmdline").c_str(), "rb");
            if (!f) continue;
            char buf[4096];
            const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            std::vector<std::string> args;
            for (size_t i = 0; i < n; i += std::strlen(buf + i) + 1) {
                buf[n] = 0;
                args.emplace_back(buf + i);
            }
            if (args.empty() || args[0].find('X') == std::string::npos) continue;
            for (const std::string &a : args)
                if (a == wanted) server = pid;
            if (server > 0) break;
        }
        closedir(proc);
        if (server < 0) return -1.0;
    }
    FILE *f = std::fopen(("/proc/" + std::to_string(server) + "/stat").c_str(), "r");
    if (!f) return -1.0;
    char line[1024] = {0};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char *rest = read ? std::strrchr(line, ')') : nullptr;
    if (!rest) return -1.0;
    unsigned long utime = 0, stime = 0;
    // Fields after the command: state, then 10 numbers, then utime and stime.
    if (std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1.0;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// What the GL kinds ask before each picture they draw: whether the caller's window still exists.
// 0 reads the destroy notices the server has sent (no request), 1 asks the server (a round trip).
// cpu_us_per_check counts this process and the X server.
void BM_WindowGoneCheck(benchmark::State &state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("DISPLAY is not set");
        return;
    }
    Window window(320, 180);
    strevo::X11WindowWatch watch;
    if (!window.id || !watch.Watch(window.id)) {
        state.SkipWithError("no X server");
        return;
    }
    const bool roundTrip = state.range(0) != 0;
    const double server0 = ServerCpuSeconds(), process0 = ProcessCpuSeconds();
    for (auto _ : state) {
        const bool gone = roundTrip ? watch.GoneNow() : watch.Gone();
        benchmark::DoNotOptimize(gone);
    }
    const double server1 = ServerCpuSeconds(), process1 = ProcessCpuSeconds();
    const double server = server0 >= 0 && server1 >= 0 ? server1 - server0 : 0.0;
    state.counters["cpu_us_per_check"] =
        benchmark::Counter((process1 - process0 + server) * 1e6 / double(state.iterations()));
    state.counters["server_counted"] = server0 >= 0 ? 1 : 0;
}
BENCHMARK(BM_WindowGoneCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What knowing the window's place costs a frame of an interleaved display output: a look at the
// event queue while nothing moved (arg 0), and the round trip after a move (arg 1: the placement
// is forgotten before every call, as a ConfigureNotify would make it).
void BM_WindowPlacement(benchmark::State &state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("DISPLAY is not set");
        return;
    }
    Window window(640, 360);
    OwnRendererSettings record;
    record.window = window.id;
    record.width = 640;
    record.height = 360;
    if (!window.id || !strevo::CreatePresentationSurfaces(record)) {
        state.SkipWithError("no surfaces");
        return;
    }
    strevo::PixelRect at;
    for (auto _ : state) {
        if (state.range(0) == 1) strevo::ForgetWindowPlacement(record);
        if (!strevo::TrackedWindowPlacement(record, &at)) {
            state.SkipWithError("no placement");
            break;
        }
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_WindowPlacement)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Keeps every run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred || run.iterations <= 0) continue;
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            const auto cpu = run.counters.find("cpu_us_per_check");
            if (cpu != run.counters.end()) checkCpu_[run.benchmark_name()] = cpu->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        for (const char *size : {"640", "1920"}) {
            const auto ref = times_.find(std::string("BM_CopyReference/") + size);
            if (ref == times_.end() || ref->second <= 0) continue;
            for (const char *path : {"BM_PresentShm/", "BM_PresentPutImage/"}) {
                const auto it = times_.find(path + std::string(size));
                if (it != times_.end())
                    std::printf("ratio %s%s / copy: %.1f\n", path, size, it->second / ref->second);
            }
        }
        // The window check against the picture it guards: a 1920-wide SHM present.
        const auto notice = checkCpu_.find("BM_WindowGoneCheck/0"), ask = checkCpu_.find("BM_WindowGoneCheck/1");
        const auto present = times_.find("BM_PresentShm/1920");
        if (notice != checkCpu_.end() && ask != checkCpu_.end() && notice->second > 0)
            std::printf("ratio window check, round trip / notice (CPU with the X server): %.1f\n",
                        ask->second / notice->second);
        if (ask != checkCpu_.end() && present != times_.end() && present->second > 0)
            std::printf("ratio window check round trip / SHM present 1920 (time): %.3f\n",
                        times_.at("BM_WindowGoneCheck/1") / present->second);
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> checkCpu_;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
