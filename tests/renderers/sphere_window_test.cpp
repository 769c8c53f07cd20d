// Attributes 19-22 through kind 7 into real X11 windows: the picture read back from the window
// equals FFmpeg's v360 run on the very frame the renderer converted (each view of it), for every
// projection, in mode 0 and with one eye and red/cyan of a left/right film, at a view across the
// 360 seam and near a pole; the rows display output and parallax still apply to remapped views.
// Values the attributes ignore (NaN, projections outside 0..3, an infinite yaw) change nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "channel_helpers.h"
#include "core_window_test.h"
#include "media_fixtures.h"
#include "pipeline/sphere_remap.h"
#include "strevo.h"
#include "v360_reference.h"
#include "x11_readback.h"

namespace strevo {
namespace {

constexpr int kWw = 240, kWh = 136;       // the window
constexpr double kMaxMeanDifference = 3.0;  // levels per colour channel over pixels inside the film

std::mutex g_lock;
std::vector<uint8_t> g_frame;  // the last converted frame the callback saw (BGRx)
size_t g_bytes = 0;

void STREVO_CALL KeepFrame(uint8_t *frame, int32_t, uint32_t, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_frame.assign(frame, frame + g_bytes);
}

struct SphereCase {
    const char *name;
    int32_t mode, view;
    int projection;
    float yaw, pitch, fov;
    int32_t output = 0;    // attribute 14
    int32_t parallax = 0;  // attribute 15
};

std::ostream &operator<<(std::ostream &os, const SphereCase &c) { return os << c.name; }

// A film of two views side by side (mode 1) or one picture (mode 0) of the smooth scene the
// pipeline tests use, the right view turned a quarter around, so every direction and each eye
// looks different while no edge is sharper than bilinear sampling keeps within a few levels.
test::ClipSpec Clip(const SphereCase &c, int *w, int *h, std::string *rawFile) {
    const int view = c.projection == 1 ? 384 : 192;
    const bool stereo = c.mode == STREVO_MODE_LEFT_RIGHT;
    *w = stereo ? 2 * view : view;
    *h = 192;
    static std::string names[2], scenes[2];
    std::string &name = names[stereo], &scene = scenes[stereo];
    name = "sphere-scene-" + std::to_string(*w) + "x" + std::to_string(*h);
    const std::string raw = "/tmp/strevo-" + name + "-" + std::to_string(::getpid()) + ".bgra";
    const std::vector<uint8_t> one = test::SphereScene(view, *h);
    std::vector<uint8_t> frame(size_t{4} * *w * *h);
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x) {
            const int vx = x % view, shifted = x >= view ? (vx + view / 4) % view : vx;
            std::memcpy(&frame[size_t{4} * (static_cast<size_t>(y) * *w + x)],
                        &one[size_t{4} * (static_cast<size_t>(y) * view + shifted)], 4);
        }
    std::ofstream out(raw, std::ios::binary);
    for (int i = 0; i < 10; ++i) out.write(reinterpret_cast<const char *>(frame.data()), static_cast<std::streamsize>(frame.size()));
    out.close();
    *rawFile = raw;
    scene = "filesrc location=" + raw + " ! rawvideoparse format=bgra width=" + std::to_string(*w) +
            " height=" + std::to_string(*h) + " framerate=25/1 ! videoconvert";
    test::ClipSpec s;
    s.name = name.c_str();
    s.scene = scene;
    return s;
}

// v360's view of each of the frame's views (one in mode 0), at the size each view has in the window.
std::vector<std::vector<uint8_t>> ReferenceViews(const std::vector<uint8_t> &frame, int W, int H, const SphereCase &c) {
    std::vector<std::vector<uint8_t>> views;
    const int n = c.mode == STREVO_MODE_LEFT_RIGHT ? 2 : 1, vw = W / n;
    for (int i = 0; i < n; ++i) {
        std::vector<uint8_t> picture(size_t{4} * vw * H);
        for (int y = 0; y < H; ++y)
            std::memcpy(&picture[size_t{4} * vw * y], &frame[size_t{4} * (static_cast<size_t>(W) * y + i * vw)],
                        size_t{4} * vw);
        for (size_t p = 3; p < picture.size(); p += 4) picture[p] = 255;
        views.push_back(test::FfmpegV360(picture, vw, H, c.projection, c.yaw, c.pitch, c.fov, kWw, kWh));
    }
    return views;
}

// The window's pixel (x, y) at screen position (sx, sy) as the case composes the reference views;
// false where the pixel shows black (outside the film, or uncovered by parallax).
bool Expected(const SphereCase &c, const std::vector<std::vector<uint8_t>> &v, int vw, int H, int x, int y, int sy,
              uint8_t out[3]) {
    auto at = [&](int view, int px, float *inside) -> const uint8_t * {
        float u, w;
        *inside = 0;
        if (px < 0 || px >= kWw) return nullptr;
        if (!CSphereRemap::SourcePoint({c.projection, c.yaw, c.pitch, c.fov}, vw, H, kWw, kWh, static_cast<float>(px),
                                       static_cast<float>(y), &u, &w))
            return nullptr;
        *inside = 1;
        return &v[view][size_t{4} * (static_cast<size_t>(y) * kWw + px)];
    };
    float in0 = 0, in1 = 0;
    if (c.mode == STREVO_MODE_FLAT || c.view == STREVO_VIEW_FIRST) {
        const uint8_t *p = at(0, x, &in0);
        if (!p) return false;
        std::memcpy(out, p, 3);
        return true;
    }
    if (c.output == STREVO_DISPLAY_ROWS) {
        const uint8_t *p = at(sy % 2, x, &in0);
        if (!p) return false;
        std::memcpy(out, p, 3);
        return true;
    }
    // Red/cyan: red from the left view, green and blue from the right, each moved by the parallax.
    const int left = x + c.parallax / 2, right = x - (c.parallax - c.parallax / 2);
    const uint8_t *l = at(0, left, &in0), *r = at(1, right, &in1);
    if (!l || !r) return false;
    out[0] = r[0];
    out[1] = r[1];
    out[2] = l[2];
    return true;
}

class SphereWindow : public test::CoreWindowTest<::testing::TestWithParam<SphereCase>> {
protected:
    void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }
};

const SphereCase kCases[] = {
    {"flat_equirect_across_seam", STREVO_MODE_FLAT, 0, 1, 180, 10, 100},
    {"flat_equirect_near_pole", STREVO_MODE_FLAT, 0, 1, -40, 84, 90},
    {"flat_half_off_axis", STREVO_MODE_FLAT, 0, 2, 50, -15, 90},
    {"flat_fisheye_near_pole", STREVO_MODE_FLAT, 0, 3, 20, -80, 70},
    {"one_eye_equirect_across_seam", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_FIRST, 1, -175, 0, 90},
    {"one_eye_half_near_pole", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_FIRST, 2, 10, 85, 90},
    {"one_eye_fisheye", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_FIRST, 3, -30, 20, 120},
    {"red_cyan_equirect_near_pole", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, 1, 60, -82, 90},
    {"red_cyan_half_across_edge", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, 2, -80, 5, 90},
    {"red_cyan_fisheye", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, 3, 15, 30, 90},
    {"red_cyan_equirect_parallax", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, 1, 180, 0, 90, 0, 10},
    {"rows_output_equirect", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, 1, 170, 20, 90, STREVO_DISPLAY_ROWS},
};

TEST_P(SphereWindow, EqualsV360OfTheConvertedFrame) {
    const SphereCase &c = GetParam();
    int W = 0, H = 0;
    std::string raw;
    const std::string path = test::MakeClip(Clip(c, &W, &H, &raw));
    std::remove(raw.c_str());  // the clip is made: its raw frames are not needed
    ASSERT_FALSE(path.empty());
    test::X11TestWindow window(conn_, kWw, kWh);
    ASSERT_TRUE(window.exposed());
    const uint32_t place[] = {50, 31};  // an odd screen line: the rows output starts with the right view
    xcb_configure_window(conn_, window.id(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    Sync();

    test::ChannelScope scope;
    const int32_t h = scope.Open(path, STREVO_RENDERER_OWN, window.id());
    ASSERT_NE(h, 0);
    // The projection first, before the mode: it is kept across mode and view changes.
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PROJECTION, static_cast<float>(c.projection));
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_YAW, c.yaw);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PITCH, c.pitch);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_FIELD_OF_VIEW, c.fov);
    // Values to ignore leave the view as it is.
    for (int32_t attribute : {STREVO_ATTRIB_PROJECTION, STREVO_ATTRIB_YAW, STREVO_ATTRIB_PITCH, STREVO_ATTRIB_FIELD_OF_VIEW})
        Strevo_ChannelSetAttribute(h, attribute, std::nanf(""));
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PROJECTION, 7.0f);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_YAW, std::numeric_limits<float>::infinity());
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_bytes = size_t{4} * W * H;
        g_frame.clear();
    }
    ASSERT_EQ(Strevo_ChannelSetDDrawCallback(h, &KeepFrame, 0), 1);
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 80, STREVO_MODE_MILLISECONDS), 1);
    std::vector<uint8_t> frame;
    test::WaitFor([&] {
        std::lock_guard<std::mutex> lock(g_lock);
        frame = g_frame;
        return !frame.empty();
    }, 3000);
    Strevo_ChannelSetDDrawCallback(h, nullptr, 0);
    ASSERT_FALSE(frame.empty());
    const auto refs = ReferenceViews(frame, W, H, c);
    for (const auto &r : refs) ASSERT_FALSE(r.empty()) << "ffmpeg's v360 did not run";

    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, static_cast<float>(c.mode));
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(c.view));
    if (c.output) Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, static_cast<float>(c.output));
    if (c.parallax) Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PARALLAX, static_cast<float>(c.parallax));
    ASSERT_EQ(Strevo_ChannelSetPosition(h, 80, STREVO_MODE_MILLISECONDS), 1);

    const int vw = c.mode == STREVO_MODE_LEFT_RIGHT ? W / 2 : W;
    double mean = 1e9;
    int64_t inside = 0, notBlack = 0;
    test::WaitFor([&] {
        const std::optional<test::X11Image> image = test::ReadWindow(conn_, window.id());
        if (!image || image->width != kWw || image->height != kWh) return false;
        double sum = 0.0;
        inside = notBlack = 0;
        for (int y = 0; y < kWh; ++y)
            for (int x = 0; x < kWw; ++x) {
                const uint32_t p = image->At(x, y);
                uint8_t e[3];
                if (!Expected(c, refs, vw, H, x, y, static_cast<int>(place[1]) + y, e)) {
                    // Outside the film, or uncovered: black (a pixel whose neighbour is inside
                    // may blend; count only clear cases).
                    if ((p & 0xFFFFFF) > 0x101010 && c.parallax == 0) ++notBlack;
                    continue;
                }
                ++inside;
                for (int ch = 0; ch < 3; ++ch) sum += std::abs(static_cast<int>((p >> (8 * ch)) & 0xFF) - e[ch]);
            }
        mean = inside ? sum / (3.0 * static_cast<double>(inside)) : 1e9;
        return mean <= kMaxMeanDifference && notBlack == 0;
    }, 4000);
    EXPECT_GT(inside, int64_t{kWw} * kWh / 4);
    EXPECT_LE(mean, kMaxMeanDifference);
    EXPECT_EQ(notBlack, 0);
}

INSTANTIATE_TEST_SUITE_P(Views, SphereWindow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SphereCase> &p) { return std::string(p.param.name); });

}  // namespace
}  // namespace strevo
