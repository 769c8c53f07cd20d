// Presentation into real X11 windows: row order, stretching, both upload paths, a window that goes
// away and comes back, and rebuilds racing the streaming thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


#include "platform/presentation_x11.h"
#include "support/x11_readback.h"

namespace strevo {
namespace {

using test::ConnectTestDisplay;
using test::ReadWindow;
using test::X11TestWindow;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A picture of four quadrants in memory order: first rows red | green, last rows blue | white.
std::vector<uint8_t> QuadrantPicture(int32_t w, int32_t h) {
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const bool right = x >= w / 2, lower = y >= h / 2;
            const uint32_t rgb = lower ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
            uint8_t *px = &p[(size_t(y) * size_t(w) + size_t(x)) * 4];
            px[0] = uint8_t(rgb), px[1] = uint8_t(rgb >> 8), px[2] = uint8_t(rgb >> 16), px[3] = 255;
        }
    }
    return p;
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", v);
    return buf;
}

// Checks that the window shows the quadrant picture over its whole area: the centre of each
// quadrant and a pixel next to each corner. topDown 0 shows the memory's first rows at the bottom.
void ExpectQuadrants(const test::X11Image &img, int32_t topDown) {
    const uint32_t top[2] = {topDown ? kRed : kBlue, topDown ? kGreen : kWhite};
    const uint32_t bottom[2] = {topDown ? kBlue : kRed, topDown ? kWhite : kGreen};
    const int32_t w = img.width, h = img.height;
    struct Probe {
        int32_t x, y;
        uint32_t want;
    } probes[] = {
        {w / 4, h / 4, top[0]},         {3 * w / 4, h / 4, top[1]},
        {w / 4, 3 * h / 4, bottom[0]},  {3 * w / 4, 3 * h / 4, bottom[1]},
        {1, 1, top[0]},                 {w - 2, 1, top[1]},
        {1, h - 2, bottom[0]},          {w - 2, h - 2, bottom[1]},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(Hex(img.At(p.x, p.y)), Hex(p.want)) << "at " << p.x << "," << p.y;
}

class PresentationX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set";
        conn_ = ConnectTestDisplay();
        ASSERT_NE(conn_, nullptr) << "cannot connect to " << std::getenv("DISPLAY");
    }
    void TearDown() override {
        SetPresentationShmAllowed(true);
        if (conn_) xcb_disconnect(conn_);
    }
    static std::unique_ptr<OwnRendererSettings> Record(xcb_window_t window, int32_t w, int32_t h,
                                                       int32_t topDown) {
        auto r = std::make_unique<OwnRendererSettings>();
        r->window = window;
        r->width = w;
        r->height = h;
        r->topDown = topDown;
        return r;
    }
    xcb_connection_t *conn_ = nullptr;
};

struct StretchCase {
    const char *name;
    int32_t topDown;
    uint16_t windowWidth, windowHeight;
    bool shm;
};

class PresentationStretch : public PresentationX11,
                            public ::testing::WithParamInterface<StretchCase> {};

TEST_P(PresentationStretch, FillsTheWindowInRowOrder) {
    const StretchCase &c = GetParam();
    SetPresentationShmAllowed(c.shm);
    X11TestWindow window(conn_, c.windowWidth, c.windowHeight);
    ASSERT_TRUE(window.exposed());
    const int32_t pw = 64, ph = 48;
    auto record = Record(window.id(), pw, ph, c.topDown);
    ASSERT_EQ(CreatePresentationSurfaces(*record), 1);
    EXPECT_EQ(PresentationUsesShm(*record), c.shm);
    const auto picture = QuadrantPicture(pw, ph);
    ASSERT_EQ(PresentPicture(*record, picture.data()), PresentOutcome::Shown);
    auto img = ReadWindow(conn_, window.id());
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width, c.windowWidth);
    ExpectQuadrants(*img, c.topDown);
}

const StretchCase kStretchCases[] = {
    {"TopDownSameSize", 1, 64, 48, true},
    {"BottomUpSameSize", 0, 64, 48, true},
    {"TopDownLarger", 1, 301, 177, true},
    {"BottomUpLarger", 0, 301, 177, true},
    {"TopDownSmaller", 1, 33, 25, true},
    {"BottomUpSmallerOtherAspect", 0, 20, 90, true},
    {"PutImageTopDownLarger", 1, 250, 140, false},
    {"PutImageBottomUpSmaller", 0, 40, 30, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, PresentationStretch, ::testing::ValuesIn(kStretchCases),
                         [](const auto &tc) { return std::string(tc.param.name); });

// The window's size is read for every frame: a resized window is filled again.
TEST_F(PresentationX11, FollowsWindowResize) {
    X11TestWindow window(conn_, 80, 60);
    ASSERT_TRUE(window.exposed());
    auto record = Record(window.id(), 16, 12, 1);
    ASSERT_EQ(CreatePresentationSurfaces(*record), 1);
    const auto picture = QuadrantPicture(16, 12);
    ASSERT_EQ(PresentPicture(*record, picture.data()), PresentOutcome::Shown);
    window.Resize(320, 100);
    ASSERT_EQ(PresentPicture(*record, picture.data()), PresentOutcome::Shown);
    auto img = ReadWindow(conn_, window.id());
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width, 320);
    ASSERT_EQ(img->height, 100);
    ExpectQuadrants(*img, 1);
}

// A picture composed straight into the surface memory is shown as it is: with MIT-SHM the server
// composites from the shared segment itself, without SHM the memory is sent by PutImage.
TEST_F(PresentationX11, PictureComposedInTheSurfaceMemory) {
    for (bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "shared memory" : "PutImage");
        SetPresentationShmAllowed(shm);
        X11TestWindow window(conn_, 120, 90);
        ASSERT_TRUE(window.exposed());
        auto record = Record(window.id(), 40, 30, 1);
        ASSERT_EQ(CreatePresentationSurfaces(*record), 1);
        EXPECT_EQ(PresentationSharesPixmap(*record), shm);  // Xvfb shares pixmaps
        uint8_t *memory = PresentationMemory(*record);
        ASSERT_NE(memory, nullptr);
        const auto picture = QuadrantPicture(40, 30);
        for (int frame = 0; frame < 3; ++frame) {
            // Another picture first, then the quadrants: each frame shows what the memory holds now.
            std::memset(memory, frame == 2 ? 0 : 0x80, picture.size());
            if (frame == 2) std::memcpy(memory, picture.data(), picture.size());
            ASSERT_EQ(PresentPicture(*record, memory), PresentOutcome::Shown);
        }
        auto img = ReadWindow(conn_, window.id());
        ASSERT_TRUE(img);
        ExpectQuadrants(*img, 1);
        // Bottom-up records get no memory to compose into: their rows are turned when copied.
        record->topDown = 0;
        EXPECT_EQ(PresentationMemory(*record), nullptr);
    }
}

// A picture too big for one PutImage request is sent in chunks; every chunk lands in place.
TEST_F(PresentationX11, PutImageChunksLargePicture) {
    SetPresentationShmAllowed(false);
    X11TestWindow window(conn_, 64, 64);
    ASSERT_TRUE(window.exposed());
    // 4 * 2100 * 2100 bytes is more than the 16 MiB a BIG-REQUESTS request may carry.
    const int32_t side = 2100;
    auto record = Record(window.id(), side, side, 0);
    ASSERT_EQ(CreatePresentationSurfaces(*record), 1);
    ASSERT_FALSE(PresentationUsesShm(*record));
    const auto picture = QuadrantPicture(side, side);
    ASSERT_EQ(PresentPicture(*record, picture.data()), PresentOutcome::Shown);
    auto img = ReadWindow(conn_, window.id());
    ASSERT_TRUE(img);
    ExpectQuadrants(*img, 0);
}

TEST_F(PresentationX11, RefusesWhatCannotBePresented) {
    X11TestWindow window(conn_, 32, 32);
    ASSERT_TRUE(window.exposed());
    const xcb_window_t unused = xcb_generate_id(conn_);  // an id no window has
    struct Case {
        const char *name;
        StrevoWindow window;
        int32_t w, h;
    } cases[] = {
        {"no window", 0, 16, 16},
        {"no such window", unused, 16, 16},
        {"id beyond 32 bits", StrevoWindow(window.id()) | (StrevoWindow(1) << 40), 16, 16},
        {"zero width", window.id(), 0, 16},
        {"negative height", window.id(), 16, -4},
        {"wider than X allows", window.id(), 40000, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (sizeof(StrevoWindow) < 8 && std::strcmp(c.name, "id beyond 32 bits") == 0) continue;
        // Surfaces of an earlier build are released even when the new build fails.
        auto record = Record(window.id(), 8, 8, 1);
        ASSERT_EQ(CreatePresentationSurfaces(*record), 1);
        record->window = c.window;
        record->width = c.w;
        record->height = c.h;
        EXPECT_EQ(CreatePresentationSurfaces(*record), 0);
        EXPECT_EQ(record->surfaces, nullptr);
        const uint8_t pixel[4] = {};
        EXPECT_EQ(PresentPicture(*record, pixel), PresentOutcome::Dropped);
        PresentFrame(*record, pixel);  // the plain entry point drops it too
    }
    // A null picture is dropped without touching the surfaces.
    auto record = Record(window.id(), 8, 8, 1);
    ASSERT_EQ(CreatePresentationSurfaces(*record), 1);
    EXPECT_EQ(PresentPicture(*record, nullptr), PresentOutcome::Dropped);
    EXPECT_NE(record->surfaces, nullptr);
}

// The window goes away while frames are presented: the frame is dropped, the record ends without
// surfaces, and a new window brings presentation back.
TEST_F(PresentationX11, WindowDestroyedThenNewWindow) {
    for (bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "shm" : "putimage");
        SetPresentationShmAllowed(shm);
        auto first = std::make_unique<X11TestWindow>(conn_, 90, 70);
        ASSERT_TRUE(first->exposed());
        auto record = Record(first->id(), 32, 24, 1);
        ASSERT_EQ(CreatePresentationSurfaces(*record), 1);
        const auto picture = QuadrantPicture(32, 24);
        ASSERT_EQ(PresentPicture(*record, picture.data()), PresentOutcome::Shown);

        first->Destroy();
        EXPECT_EQ(PresentPicture(*record, picture.data()), PresentOutcome::Lost);
        EXPECT_EQ(PresentPicture(*record, picture.data()), PresentOutcome::Dropped);
        EXPECT_EQ(record->surfaces, nullptr);
        EXPECT_EQ(PresentPicture(*record, picture.data()), PresentOutcome::Dropped);

        X11TestWindow second(conn_, 120, 80);
        ASSERT_TRUE(second.exposed());
        record->window = second.id();
        ASSERT_EQ(CreatePresentationSurfaces(*record), 1);
        ASSERT_EQ(PresentPicture(*record, picture.data()), PresentOutcome::Shown);
        auto img = ReadWindow(conn_, second.id());
        ASSERT_TRUE(img);
        ExpectQuadrants(*img, 1);
    }
}

// The streaming thread presents while the application thread replaces the record (new size, row
// order and window) under the lock that guards it, as the own renderer does.
TEST_F(PresentationX11, PresentsWhileTheRecordIsRebuilt) {
    X11TestWindow a(conn_, 100, 80), b(conn_, 70, 50);
    ASSERT_TRUE(a.exposed() && b.exposed());
    std::mutex settingsLock;
    auto record = Record(a.id(), 24, 16, 1);
    ASSERT_EQ(CreatePresentationSurfaces(*record), 1);

    std::atomic<bool> stop{false};
    std::atomic<int> shown{0};
    std::thread streaming([&] {
        std::vector<uint8_t> picture;
        while (!stop.load()) {
            {
                std::lock_guard<std::mutex> lock(settingsLock);
                if (record->surfaces) {
                    picture = QuadrantPicture(record->width, record->height);
                    if (PresentPicture(*record, picture.data()) == PresentOutcome::Shown) ++shown;
                }
            }
            std::this_thread::yield();
        }
    });
    int rebuilt = 0;
    for (int i = 0; i < 40; ++i) {
        std::lock_guard<std::mutex> lock(settingsLock);
        record = Record(i % 2 ? b.id() : a.id(), 24 + 2 * i, 16 + i, i % 2);
        rebuilt += CreatePresentationSurfaces(*record);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown.load() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    streaming.join();
    EXPECT_EQ(rebuilt, 40);
    EXPECT_GE(shown.load(), 5);

    std::lock_guard<std::mutex> lock(settingsLock);
    const auto picture = QuadrantPicture(record->width, record->height);
    ASSERT_EQ(PresentPicture(*record, picture.data()), PresentOutcome::Shown);
    auto img = ReadWindow(conn_, b.id());
    ASSERT_TRUE(img);
    ExpectQuadrants(*img, record->topDown);
}

}  // namespace
}  // namespace strevo
