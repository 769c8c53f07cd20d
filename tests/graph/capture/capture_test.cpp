// Capture devices and capture channels through the exports, on the test device provider (two
// test-pattern cameras and a microphone) and a real X11 window.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "api/library_state.h"
#include "strevo.h"
#include "support/test_devices.h"
#include "support/x11_readback.h"

namespace strevo {
namespace {

struct Listed {
    std::string name;
    StrevoGuid classId;
    uint32_t user;
};
std::vector<Listed> listed;

void STREVO_CALL Collect(const char *name, StrevoGuid classId, uint32_t user) {
    listed.push_back({name ? name : "<null>", classId, user});
}

// The 1-based number of the named device in a listing of the class (no nameless devices listed);
// 0 when it is not listed.
int32_t NumberOf(int32_t deviceClass, const std::string &name) {
    listed.clear();
    Strevo_CaptureGetDevices(deviceClass, Collect, 0);
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i].name == name) return int32_t(i) + 1;
    return 0;
}

// The pattern property of the channel's video device element, -1 when there is none.
int32_t DevicePattern(int32_t handle) {
    Channel *channel = FindChannel(handle).get();  // the registry keeps it
    if (!channel || !channel->graph) return -1;
    GstElement *device = gst_bin_get_by_name(channel->graph->Bin(), "Video Capture Device");
    if (!device) return -1;
    gint pattern = -1;
    g_object_get(device, "pattern", &pattern, nullptr);
    gst_object_unref(device);
    return pattern;
}

bool IsZero(const StrevoGuid &g) {
    const auto *b = reinterpret_cast<const uint8_t *>(&g);
    for (size_t i = 0; i < sizeof g; ++i)
        if (b[i]) return false;
    return true;
}

class Capture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        ASSERT_EQ(strevo_test_devices_register(), 1);
    }
    void SetUp() override {
        strevo_test_devices_set_nameless(0);
        ASSERT_EQ(Strevo_Init(0, 0), 1);
        listed.clear();
    }
    void TearDown() override {
        strevo_test_devices_set_nameless(0);
        Strevo_Free();
    }
};

TEST_F(Capture, ListsVideoDevicesInOrderWithTheUserValue) {
    const int32_t count = Strevo_CaptureGetDevices(STREVO_DEVICE_VIDEO, Collect, 7);
    EXPECT_EQ(GetLastError(), STREVO_ERROR_NONE);
    ASSERT_GE(count, 2);
    ASSERT_EQ(listed.size(), size_t(count));
    // Our two cameras, A before B, next to each other (a real webcam may be listed too).
    size_t a = listed.size();
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i].name == "Strevo Test Camera A") a = i;
    ASSERT_LT(a + 1, listed.size());
    EXPECT_EQ(listed[a + 1].name, "Strevo Test Camera B");
    for (const Listed &l : listed) {
        EXPECT_EQ(l.user, 7u);
        EXPECT_TRUE(IsZero(l.classId));
    }

    // Without a callback: the same count, no calls.
    listed.clear();
    EXPECT_EQ(Strevo_CaptureGetDevices(STREVO_DEVICE_VIDEO, nullptr, 7), count);
    EXPECT_TRUE(listed.empty());

    // The audio class lists the microphone and no camera.
    const int32_t audio = Strevo_CaptureGetDevices(STREVO_DEVICE_AUDIO, Collect, 9);
    ASSERT_GE(audio, 1);
    bool microphone = false;
    for (const Listed &l : listed) {
        microphone = microphone || l.name == "Strevo Test Microphone";
        EXPECT_NE(l.name, "Strevo Test Camera A");
    }
    EXPECT_TRUE(microphone);
}

TEST_F(Capture, ListingFailures) {
    struct Case {
        const char *name;
        int32_t deviceClass;
    } cases[] = {{"one below audio", 65637}, {"zero", 0}, {"negative", -65664}, {"video + 1", 65665}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        listed.clear();
        EXPECT_EQ(Strevo_CaptureGetDevices(c.deviceClass, Collect, 1), 0);
        EXPECT_EQ(GetLastError(), STREVO_ERROR_PARAMETER);
        EXPECT_TRUE(listed.empty());
    }
    Strevo_Free();
    EXPECT_EQ(Strevo_CaptureGetDevices(STREVO_DEVICE_VIDEO, Collect, 1), 0);
    EXPECT_EQ(GetLastError(), STREVO_ERROR_INIT);
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(Strevo_CaptureCreate(-1, 1, 0, 0, 0), 0);
    EXPECT_EQ(GetLastError(), STREVO_ERROR_INIT);
}

TEST_F(Capture, NamelessDeviceIsCountedNotReportedAndShiftsNumbers) {
    const int32_t before = Strevo_CaptureGetDevices(STREVO_DEVICE_VIDEO, nullptr, 0);
    strevo_test_devices_set_nameless(1);
    listed.clear();
    const int32_t after = Strevo_CaptureGetDevices(STREVO_DEVICE_VIDEO, Collect, 0);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(listed.size(), size_t(before));  // the nameless one is not reported
    for (const Listed &l : listed) EXPECT_FALSE(l.name.empty());

    // It still takes a number: it sits between A and B, so B is A + 2 now.
    size_t a = listed.size();
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i].name == "Strevo Test Camera A") a = i;
    ASSERT_LT(a, listed.size());
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_NULL);
    const int32_t handle = Strevo_CaptureCreate(-1, int32_t(a) + 3, 0, 0, 0);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(DevicePattern(handle), 17);  // camera B's solid colour
    Strevo_StreamFree(handle);
    const int32_t first = Strevo_CaptureCreate(-1, int32_t(a) + 1, 0, 0, 0);
    ASSERT_NE(first, 0);
    EXPECT_EQ(DevicePattern(first), 0);  // camera A's bars
    Strevo_StreamFree(first);
}

TEST_F(Capture, CreateFailures) {
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_NULL);
    SetLastError(STREVO_ERROR_NOT_SEEKABLE);  // a marker the failures below must leave alone
    const int32_t videoCount = Strevo_CaptureGetDevices(STREVO_DEVICE_VIDEO, nullptr, 0);
    const int32_t audioCount = Strevo_CaptureGetDevices(STREVO_DEVICE_AUDIO, nullptr, 0);
    SetLastError(STREVO_ERROR_NOT_SEEKABLE);
    struct Case {
        const char *name;
        int32_t audio, video;
    } cases[] = {
        {"both zero", 0, 0},
        {"video past the last", -1, videoCount + 1},
        {"audio past the last", audioCount + 1, 0},
        {"both past the last", audioCount + 1, videoCount + 1},
        {"nothing wanted", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Strevo_CaptureCreate(c.audio, c.video, 0, 0, 0), 0);
        EXPECT_EQ(GetLastError(), STREVO_ERROR_NOT_SEEKABLE);
    }
    // No handle was used up: the next channel gets the number after the last one made.
    const int32_t a = NumberOf(STREVO_DEVICE_VIDEO, "Strevo Test Camera A");
    ASSERT_GT(a, 0);
    const int32_t first = Strevo_CaptureCreate(-1, a, 0, 0, 0);
    ASSERT_NE(first, 0);
    EXPECT_EQ(Strevo_ChannelGetState(first), STREVO_STATE_STOPPED);
    EXPECT_EQ(Strevo_CaptureCreate(-1, videoCount + 1, 0, 0, 0), 0);
    const int32_t second = Strevo_CaptureCreate(-1, a, 0, 0, 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Strevo_StreamFree(first), 1);
    EXPECT_EQ(Strevo_StreamFree(second), 1);
}

// The names of the channel's elements, in listing order.
std::vector<std::string> filterNames;
void STREVO_CALL CollectFilter(int32_t zero, const char *name, int32_t hasPages, int32_t zero2) {
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(zero2, 0);
    EXPECT_EQ(hasPages, 0);
    filterNames.emplace_back(name);
}

bool Contains(const std::vector<std::string> &v, const std::string &s) {
    for (const auto &x : v)
        if (x == s) return true;
    return false;
}

TEST_F(Capture, GraphHoldsDeviceTeeAndRenderer) {
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_NULL);
    const int32_t a = NumberOf(STREVO_DEVICE_VIDEO, "Strevo Test Camera A");
    const int32_t mic = NumberOf(STREVO_DEVICE_AUDIO, "Strevo Test Microphone");
    ASSERT_GT(a, 0);
    ASSERT_GT(mic, 0);

    const int32_t video = Strevo_CaptureCreate(-1, a, 0, 0, 0);
    ASSERT_NE(video, 0);
    filterNames.clear();
    EXPECT_GE(Strevo_ChannelGetConnectedFilters(video, CollectFilter, 0), 3);
    EXPECT_TRUE(Contains(filterNames, "Video Capture Device"));
    EXPECT_TRUE(Contains(filterNames, "Infinite TEE"));
    EXPECT_TRUE(Contains(filterNames, "NULL Video Renderer"));
    EXPECT_FALSE(Contains(filterNames, "Audio Capture Device"));
    ASSERT_EQ(Strevo_ChannelPlay(video), 1);
    EXPECT_EQ(Strevo_StreamFree(video), 1);

    const int32_t both = Strevo_CaptureCreate(mic, a, 0, 0, 0);
    ASSERT_NE(both, 0);
    filterNames.clear();
    Strevo_ChannelGetConnectedFilters(both, CollectFilter, 0);
    EXPECT_TRUE(Contains(filterNames, "Video Capture Device"));
    EXPECT_TRUE(Contains(filterNames, "Audio Capture Device"));
    EXPECT_EQ(Strevo_StreamFree(both), 1);

    const int32_t audioOnly = Strevo_CaptureCreate(mic, 0, 0, 0, 0);
    ASSERT_NE(audioOnly, 0);
    filterNames.clear();
    Strevo_ChannelGetConnectedFilters(audioOnly, CollectFilter, 0);
    EXPECT_TRUE(Contains(filterNames, "Audio Capture Device"));
    EXPECT_FALSE(Contains(filterNames, "Infinite TEE"));
    ASSERT_EQ(Strevo_ChannelPlay(audioOnly), 1);
    EXPECT_EQ(Strevo_StreamFree(audioOnly), 1);
}

// Distance of two 0xRRGGBB colours: the largest channel difference.
int ColourDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) {
        const int x = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        d = std::max(d, std::abs(x));
    }
    return d;
}

struct PatternCase {
    const char *camera;
    // Expected colours at sample points, as fractions of the window's size.
    struct Sample {
        double x, y;
        uint32_t rgb;
    } samples[4];
};

class CapturePicture : public Capture, public ::testing::WithParamInterface<PatternCase> {};

// Kind 7 shows the device's own picture in the channel's window.
TEST_P(CapturePicture, OwnRendererShowsTheDevicePattern) {
    const PatternCase &c = GetParam();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set";
    xcb_connection_t *conn = test::ConnectTestDisplay();
    ASSERT_NE(conn, nullptr);
    {
        test::X11TestWindow window(conn, 280, 210);
        ASSERT_TRUE(window.exposed());
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
        Strevo_SetConfig(STREVO_CONFIG_WINDOW, window.id());
        const int32_t number = NumberOf(STREVO_DEVICE_VIDEO, c.camera);
        ASSERT_GT(number, 0);
        const int32_t handle = Strevo_CaptureCreate(-1, number, 0, 0, 0);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(Strevo_ChannelPlay(handle), 1);

        // Frames arrive at the camera's pace; wait, bounded, until the picture is there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int worst = 255;
        while (std::chrono::steady_clock::now() < deadline) {
            auto img = test::ReadWindow(conn, window.id());
            if (img) {
                worst = 0;
                for (const auto &s : c.samples) {
                    const uint32_t got =
                        img->At(int32_t(s.x * img->width), int32_t(s.y * img->height));
                    worst = std::max(worst, ColourDistance(got, s.rgb));
                }
                if (worst <= 40) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_LE(worst, 40) << "the window does not show " << c.camera;
        EXPECT_EQ(Strevo_StreamFree(handle), 1);
    }
    xcb_disconnect(conn);
}

std::atomic<int> g_cameraFrames{0};
void STREVO_CALL CountCameraFrame(uint8_t *, int32_t, uint32_t, uint32_t, uint32_t) { ++g_cameraFrames; }

// What the caller sets on a capture channel before it plays, before any frame came, holds for the
// first frame: the frame callback, the 3D mode, view and grayscale, another window; and the
// information record follows the first frame.
TEST_F(Capture, SettingsGivenBeforePlayHoldForTheFirstFrame) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set";
    const int32_t b = NumberOf(STREVO_DEVICE_VIDEO, "Strevo Test Camera B");
    ASSERT_GT(b, 0);
    xcb_connection_t *conn = test::ConnectTestDisplay();
    ASSERT_NE(conn, nullptr);
    {
        test::X11TestWindow first(conn, 160, 120), second(conn, 200, 150);
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
        Strevo_SetConfig(STREVO_CONFIG_WINDOW, first.id());

        // The frame callback set before Play sees the frames.
        g_cameraFrames = 0;
        int32_t handle = Strevo_CaptureCreate(-1, b, 0, 0, 0);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(Strevo_ChannelSetDDrawCallback(handle, &CountCameraFrame, 0), 1);
        ASSERT_EQ(Strevo_ChannelPlay(handle), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (g_cameraFrames < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_GE(g_cameraFrames.load(), 3);
        StrevoChannelInfo info{};
        Strevo_ChannelGetInfo(handle, &info);
        EXPECT_GT(info.width, 0);
        EXPECT_GT(info.height, 0);
        EXPECT_GT(info.frameRate, 0.0f);
        EXPECT_EQ(Strevo_StreamFree(handle), 1);

        // Mode, view, grayscale and window given before Play: the picture is the camera's colour
        // grayed for red/cyan glasses (green and blue take (0x20 + 0x60 + 0xC0) / 3 = 0x6A), in the second
        // window only.
        handle = Strevo_CaptureCreate(-1, b, 0, 0, 0);
        ASSERT_NE(handle, 0);
        Strevo_ChannelSetAttribute(handle, STREVO_ATTRIB_STEREO_MODE, 5);
        Strevo_ChannelSetAttribute(handle, STREVO_ATTRIB_STEREO_VIEW, 1);
        Strevo_ChannelSetAttribute(handle, STREVO_ATTRIB_GRAYSCALE, 1);
        Strevo_ChannelSetWindow(handle, 0, second.id());
        ASSERT_EQ(Strevo_ChannelPlay(handle), 1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int distance = 255;
        while (std::chrono::steady_clock::now() < until) {
            auto img = test::ReadWindow(conn, second.id());
            if (img) {
                distance = ColourDistance(img->At(100, 75), 0x206A6A);
                if (distance <= 8) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_LE(distance, 8) << "the second window does not show the gray picture";
        auto untouched = test::ReadWindow(conn, first.id());
        ASSERT_TRUE(untouched.has_value());
        EXPECT_GT(ColourDistance(untouched->At(80, 60), 0x206A6A), 40) << "the first window was drawn into";
        EXPECT_EQ(Strevo_StreamFree(handle), 1);
        Strevo_SetConfig(STREVO_CONFIG_WINDOW, 0);
    }
    xcb_disconnect(conn);
}

// A capture channel offers no streams: the stream calls give 0 without an error line.
TEST_F(Capture, StreamCallsOnACaptureChannelAreSilent) {
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_NULL);
    const int32_t a = NumberOf(STREVO_DEVICE_VIDEO, "Strevo Test Camera A");
    ASSERT_GT(a, 0);
    const int32_t handle = Strevo_CaptureCreate(-1, a, 0, 0, 0);
    ASSERT_NE(handle, 0);
    StrevoStreamInfo info{};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Strevo_ChannelStreamsCount(handle), 0);
    EXPECT_EQ(Strevo_ChannelGetStream(handle, 0, &info), 0);
    EXPECT_EQ(Strevo_ChannelEnableStream(handle, 0), 0);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("Error!"), std::string::npos) << printed;
    EXPECT_EQ(Strevo_StreamFree(handle), 1);
}

// SMPTE bars: seven bars across the upper part, white first; camera B is one colour.
const PatternCase kPatterns[] = {
    {"Strevo Test Camera A",
     {{0.5 / 7, 0.3, 0xFFFFFF}, {1.5 / 7, 0.3, 0xFFFF00}, {4.5 / 7, 0.3, 0xFF00FF},
      {6.5 / 7, 0.3, 0x0000FF}}},
    {"Strevo Test Camera B",
     {{0.1, 0.1, STREVO_TEST_CAMERA_B_RGB}, {0.9, 0.1, STREVO_TEST_CAMERA_B_RGB},
      {0.5, 0.5, STREVO_TEST_CAMERA_B_RGB}, {0.9, 0.9, STREVO_TEST_CAMERA_B_RGB}}},
};
INSTANTIATE_TEST_SUITE_P(Cameras, CapturePicture, ::testing::ValuesIn(kPatterns),
                         [](const auto &tc) {
                             return std::string(tc.param.camera).back() == 'A' ? "CameraA"
                                                                                : "CameraB";
                         });

}  // namespace
}  // namespace strevo
