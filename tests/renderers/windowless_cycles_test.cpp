// Open/free cycles with renderer kinds 3 to 5 give back what they took, as kinds 6 and 7 do:
// open descriptors, threads, SysV shared-memory segments of this process and resident memory,
// counted from /proc after a warm-up (GStreamer's and Mesa's one-time set-up stays, by design).
// Runs in a process of its own, so no other test's channels disturb the counts.
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "channel_helpers.h"
#include "media_fixtures.h"
#include "strevo.h"
#include "x11_readback.h"

namespace strevo {
namespace {

int CountEntries(const char *dir) {
    DIR *d = opendir(dir);
    if (!d) return -1;
    int n = 0;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - (std::string(dir) == "/proc/self/fd" ? 1 : 0);  // the one readdir holds
}

// SysV shared-memory segments this process created that still exist.
int CountShmSegments() {
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);  // header
    int n = 0;
    const long self = static_cast<long>(getpid());
    while (std::getline(in, line)) {
        std::istringstream f(line);
        long key, id, perms, size, cpid;
        if (f >> key >> id >> perms >> size >> cpid && cpid == self) ++n;
    }
    return n;
}

long ResidentKiB() {
    // Memory freed but still held by the allocator is not in use: give it back first.
    malloc_trim(0);
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Counts {
    int fds, threads, shm;
    long rssKiB;
};

Counts Measure() { return {CountEntries("/proc/self/fd"), CountEntries("/proc/self/task"), CountShmSegments(), ResidentKiB()}; }

struct CycleCase {
    const char *label;
    int32_t kind;
};

class WindowlessCyclesTest : public ::testing::TestWithParam<CycleCase> {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Strevo_Init(0, 0), 1); }
};

void Cycle(const std::string &path, int32_t kind, xcb_window_t window) {
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, static_cast<uint32_t>(kind));
    const int32_t h = Strevo_StreamCreateFile(path.c_str(), 0, window, 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_EQ(Strevo_ChannelSetPosition(h, 200, STREVO_MODE_MILLISECONDS), 1);
    Strevo_ChannelResizeWindow(h, 0, 0, 0, 100, 60);
    EXPECT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 1);
    EXPECT_EQ(Strevo_StreamFree(h), 1);
}

TEST_P(WindowlessCyclesTest, OpenFreeCyclesGiveEverythingBack) {
    const CycleCase &c = GetParam();
    xcb_connection_t *conn = test::ConnectTestDisplay();
    ASSERT_NE(conn, nullptr);
    {
        test::ClipSpec spec = test::AudioVideoClip();
        spec.width = 128;
        spec.height = 72;
        spec.frames = 25;
        spec.name = "cycles_sbs_audio";
        const std::string path = test::MakeClip(spec);
        ASSERT_FALSE(path.empty());
        test::X11TestWindow window(conn, 160, 120);
        // Warm-up: GStreamer's registry and caches, and with GL the driver's per-thread arenas
        // and caches, are set up once per process.
        for (int i = 0; i < 10; ++i) Cycle(path, c.kind, window.id());
        // Threads of the last channel may still be ending.
        Counts before{};
        test::WaitFor(
            [&] {
                const Counts a = Measure();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                before = Measure();
                return a.threads == before.threads && a.fds == before.fds;
            },
            5000);
        constexpr int kCycles = 20;
        for (int i = 0; i < kCycles; ++i) Cycle(path, c.kind, window.id());
        Counts after{};
        const bool settled = test::WaitFor(
            [&] {
                after = Measure();
                return after.fds <= before.fds && after.threads <= before.threads &&
                       after.shm <= before.shm;
            },
            10000);
        EXPECT_TRUE(settled) << "descriptors " << before.fds << " -> " << after.fds
                             << ", threads " << before.threads << " -> " << after.threads
                             << ", SysV segments " << before.shm << " -> " << after.shm;
        // Memory: what a channel takes comes back. A leak of one channel's pictures would add
        // megabytes per cycle; what is left is allocator and driver noise of a few megabytes.
        const long growth = after.rssKiB - before.rssKiB;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers hold freed memory back (quarantine, shadow): RSS tells nothing there.
        (void)growth;
#else
        EXPECT_LT(growth, 16 * 1024) << "RSS " << before.rssKiB << " KiB -> " << after.rssKiB
                                     << " KiB over " << kCycles << " cycles";
#endif
        std::printf("[ kind %d ] fds %d->%d threads %d->%d shm %d->%d rss %ld->%ld KiB\n", c.kind,
                    before.fds, after.fds, before.threads, after.threads, before.shm, after.shm,
                    before.rssKiB, after.rssKiB);
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
    }
    xcb_disconnect(conn);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowlessCyclesTest,
                         ::testing::Values(CycleCase{"vmr7", 3}, CycleCase{"vmr9", 4},
                                           CycleCase{"evr", 5}, CycleCase{"null", 6},
                                           CycleCase{"own", 7}),
                         [](const auto &p) { return std::string(p.param.label); });

}  // namespace
}  // namespace strevo
