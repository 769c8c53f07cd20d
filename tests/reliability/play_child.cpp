// One damaged input played as an application would, in a process of its own: open, play, seek to
// the middle and past the end, pause, free; then a good clip must still open and play. Every call
// must return within kCallBound, or the process ends with status 6 naming the call.
//
//   reliability_child KIND PATH GOOD [--delete-after-open] [--grow-from SOURCE]
//
// Exit status: 0 done; 2 usage; 5 the good clip did not play afterwards; 6 a call did not return.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "strevo.h"
#include "test_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kCallBound = std::chrono::seconds(20);

std::atomic<const char *> g_call{nullptr};
std::atomic<int64_t> g_since{0};

int64_t Now() { return Clock::now().time_since_epoch().count(); }

// Watches the call in progress; a call that outlives its bound ends the process.
void Watchdog() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const char *call = g_call.load();
        if (call && Clock::duration(Now() - g_since.load()) > kCallBound) {
            std::fprintf(stderr, "reliability_child: %s did not return within %lld s\n", call,
                         static_cast<long long>(kCallBound.count()));
            std::fflush(stderr);
            _exit(6);
        }
    }
}

template <class F>
auto Call(const char *name, F f) {
    g_since = Now();
    g_call = name;
    auto result = f();
    g_call = nullptr;
    return result;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Appends the rest of source to path in ten steps while the file plays.
void Grow(const std::string &source, const std::string &path) {
    std::ifstream in(source, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    size_t done = static_cast<size_t>(st.st_size);
    const size_t step = all.size() / 10 + 1;
    while (done < all.size()) {
        Sleep(60);
        const size_t n = std::min(step, all.size() - done);
        std::ofstream(path, std::ios::binary | std::ios::app).write(all.data() + done, static_cast<std::streamsize>(n));
        done += n;
    }
}

void Exercise(int32_t h) {
    Call("Strevo_ChannelPlay", [&] { return Strevo_ChannelPlay(h); });
    Sleep(300);
    const double length = Call("Strevo_ChannelGetLength", [&] { return Strevo_ChannelGetLength(h, STREVO_MODE_MILLISECONDS); });
    Call("Strevo_ChannelSetPosition(middle)",
         [&] { return Strevo_ChannelSetPosition(h, length > 0 ? length / 2 : 1000, STREVO_MODE_MILLISECONDS); });
    Sleep(200);
    Call("Strevo_ChannelSetPosition(past the end)",
         [&] { return Strevo_ChannelSetPosition(h, length + 5000, STREVO_MODE_MILLISECONDS); });
    Sleep(300);
    Call("Strevo_ChannelPause", [&] { return Strevo_ChannelPause(h); });
    Call("Strevo_ChannelGetPosition", [&] { return Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS); });
    Call("Strevo_ChannelSetPosition(start)", [&] { return Strevo_ChannelSetPosition(h, 0, STREVO_MODE_MILLISECONDS); });
    Call("Strevo_ChannelPlay(again)", [&] { return Strevo_ChannelPlay(h); });
    Sleep(200);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) return 2;
    const int32_t kind = std::atoi(argv[1]);
    const std::string path = argv[2], good = argv[3];
    bool deleteAfterOpen = false;
    std::string growFrom;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--delete-after-open") == 0) deleteAfterOpen = true;
        else if (std::strcmp(argv[i], "--grow-from") == 0 && i + 1 < argc) growFrom = argv[++i];
    }
    std::thread(Watchdog).detach();
    strevo::test::TestWindow window(320, 240);
    Call("Strevo_Init", [&] { return Strevo_Init(window.Id(), 0); });
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, static_cast<uint32_t>(kind));

    std::thread grower;
    if (!growFrom.empty()) grower = std::thread(Grow, growFrom, path);
    const int32_t h = Call("Strevo_StreamCreateFile", [&] { return Strevo_StreamCreateFile(path.c_str(), 0, 0, 0); });
    if (h) {
        if (deleteAfterOpen) std::remove(path.c_str());
        Exercise(h);
        Call("Strevo_StreamFree", [&] { return Strevo_StreamFree(h); });
    }
    if (grower.joinable()) grower.join();
    std::printf("damaged input %s: %s\n", path.c_str(), h ? "opened" : "refused");

    // A good clip plays afterwards.
    const int32_t g = Call("Strevo_StreamCreateFile(good)", [&] { return Strevo_StreamCreateFile(good.c_str(), 0, 0, 0); });
    if (!g) return 5;
    Call("Strevo_ChannelPlay(good)", [&] { return Strevo_ChannelPlay(g); });
    double position = 0;
    for (int i = 0; i < 100 && position <= 0; ++i) {
        Sleep(20);
        position = Call("Strevo_ChannelGetPosition(good)", [&] { return Strevo_ChannelGetPosition(g, STREVO_MODE_MILLISECONDS); });
    }
    Call("Strevo_StreamFree(good)", [&] { return Strevo_StreamFree(g); });
    Call("Strevo_Free", [] { return Strevo_Free(); });
    return position > 0 ? 0 : 5;
}
