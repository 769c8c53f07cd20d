// Clips of one scene filmed by two cameras, made at test time: the same textured scene seen 12
// pixels apart, a bright bar that moves across it with the scene's time (so the bar's place tells
// which moment a view shows), and a soundtrack of noise bursts that is the same for both cameras.
// A camera that started later holds the scene from a later scene time on.
#pragma once

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media_fixtures.h"
#include "stereo_pairs.h"

namespace strevo::test {

// The scene's view size; a camera may store it at another size (scaled).
inline constexpr int kViewWidth = 256, kViewHeight = 96;
inline constexpr int kViewShift = 12;        // the right view's bar lies this far right of the left's
inline constexpr double kBarSpeed = 60.0;    // pixels a second
inline constexpr int kSoundRate = 16000;

// Where the bar's left edge is, in the left view, at scene time t.
inline int BarX(double t) { return 10 + static_cast<int>(std::floor(t * kBarSpeed)) % 230; }

struct CameraSpec {
    const char *name;
    double start = 0.0;     // scene time of the first picture and sample
    double seconds = 3.0;
    bool right = false;     // the right camera: the bar kViewShift pixels further right
    int width = kViewWidth, height = kViewHeight;
    int fps = 25;
    bool video = true;
    bool audio = true;
    // Both views in one picture, left then right (each width wide): what a side-by-side 3D file of
    // the same scene holds.
    bool sideBySide = false;
    // Above 0: the sound is a steady 1 kHz tone of this amplitude (0-1) instead of the scene's,
    // so a test can tell which camera's sound it hears by its loudness.
    double tone = 0.0;
};

// Mono sound of the scene at sample n: 50 ms bursts of noise in a pattern that never repeats.
inline int16_t SceneSound(int64_t n) {
    const uint64_t block = static_cast<uint64_t>(n / 800);
    uint64_t h = block * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    if ((h & 3) != 0) return 0;
    uint64_t s = static_cast<uint64_t>(n) * 0xD1B54A32D192ED03ull;
    s ^= s >> 31;
    s *= 0x94D049BB133111EBull;
    s ^= s >> 29;
    return static_cast<int16_t>(static_cast<int64_t>(s % 20001) - 10000);
}

// Makes the camera's file (Matroska, lossless H.264 and raw sound) once; "" on failure.
inline std::string MakeCamera(const CameraSpec &c) {
    const std::string path = FixtureDir() + "/" + c.name + ".mkv";
    if (FILE *f = fopen(path.c_str(), "rb")) {
        fclose(f);
        return path;
    }
    gst_init(nullptr, nullptr);
    std::string description = "matroskamux name=mux ! filesink name=out ";
    if (c.video)
        description += "appsrc name=v format=time ! x264enc pass=quant quantizer=0 speed-preset=ultrafast "
                       "key-int-max=5 ! h264parse ! mux.video_%u ";
    if (c.audio) description += "appsrc name=a format=time ! mux.audio_%u ";
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    if (error) g_error_free(error);
    if (!pipeline) return {};
    GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", path.c_str(), nullptr);
    gst_object_unref(out);
    GstElement *v = gst_bin_get_by_name(GST_BIN(pipeline), "v");
    GstElement *a = gst_bin_get_by_name(GST_BIN(pipeline), "a");
    if (v) {
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, c.width * (c.sideBySide ? 2 : 1),
                                            "height", G_TYPE_INT, c.height, "framerate", GST_TYPE_FRACTION, c.fps, 1,
                                            nullptr);
        g_object_set(v, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    if (a) {
        GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                            "interleaved", "channels", G_TYPE_INT, 1, "rate", G_TYPE_INT, kSoundRate,
                                            nullptr);
        g_object_set(a, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    const int32_t margin = 20, sw = kViewWidth + 2 * margin;
    static const std::vector<uint8_t> scene = Scene(sw, kViewHeight + 2 * margin, 7);
    if (v) {
        const int frames = static_cast<int>(std::lround(c.seconds * c.fps));
        const int stored = c.width * (c.sideBySide ? 2 : 1);
        const size_t ySize = static_cast<size_t>(stored) * c.height;
        const size_t cw = static_cast<size_t>((stored + 1) / 2), ch = static_cast<size_t>((c.height + 1) / 2);
        for (int i = 0; i < frames; ++i) {
            const double t = c.start + static_cast<double>(i) / c.fps;
            const int barLeft = BarX(t);
            GstBuffer *buffer = gst_buffer_new_allocate(nullptr, ySize + 2 * cw * ch, nullptr);
            GstMapInfo map;
            gst_buffer_map(buffer, &map, GST_MAP_WRITE);
            for (int y = 0; y < c.height; ++y)
                for (int xs = 0; xs < stored; ++xs) {
                    const bool right = c.sideBySide ? xs >= c.width : c.right;
                    const int x = xs % c.width;
                    const int bar = barLeft + (right ? kViewShift : 0);
                    // The view's pixel under this stored pixel (another stored size scales it).
                    const int vx = x * kViewWidth / c.width, vy = y * kViewHeight / c.height;
                    const int sx = vx + margin - (right ? kViewShift : 0);
                    uint8_t value = static_cast<uint8_t>(scene[static_cast<size_t>(vy + margin) * sw + sx] * 150 / 255);
                    if (vx >= bar && vx < bar + 4) value = 255;
                    map.data[static_cast<size_t>(y) * stored + xs] = value;
                }
            std::fill(map.data + ySize, map.data + map.size, 128);
            gst_buffer_unmap(buffer, &map);
            GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(i, GST_SECOND, c.fps);
            GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, c.fps);
            gst_app_src_push_buffer(GST_APP_SRC(v), buffer);
        }
        gst_app_src_end_of_stream(GST_APP_SRC(v));
    }
    if (a) {
        const int64_t first = std::llround(c.start * kSoundRate);
        const int64_t total = std::llround(c.seconds * kSoundRate);
        for (int64_t at = 0; at < total; at += kSoundRate / 25) {
            const int64_t n = std::min<int64_t>(kSoundRate / 25, total - at);
            GstBuffer *buffer = gst_buffer_new_allocate(nullptr, static_cast<size_t>(n) * 2, nullptr);
            GstMapInfo map;
            gst_buffer_map(buffer, &map, GST_MAP_WRITE);
            auto *s = reinterpret_cast<int16_t *>(map.data);
            for (int64_t k = 0; k < n; ++k)
                s[k] = c.tone > 0 ? static_cast<int16_t>(std::lround(32767.0 * c.tone *
                                                                     std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(at + k) / kSoundRate)))
                                  : SceneSound(first + at + k);
            gst_buffer_unmap(buffer, &map);
            GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(static_cast<guint64>(at), GST_SECOND, kSoundRate);
            GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(static_cast<guint64>(n), GST_SECOND, kSoundRate);
            gst_app_src_push_buffer(GST_APP_SRC(a), buffer);
        }
        gst_app_src_end_of_stream(GST_APP_SRC(a));
    }
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                  GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done && !ok) {
        GError *failure = nullptr;
        gst_message_parse_error(done, &failure, nullptr);
        fprintf(stderr, "making %s failed: %s\n", c.name, failure ? failure->message : "?");
        if (failure) g_error_free(failure);
    }
    if (done) gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (v) gst_object_unref(v);
    if (a) gst_object_unref(a);
    gst_object_unref(pipeline);
    if (!ok) {
        remove(path.c_str());
        return {};
    }
    return path;
}

// The scene's two cameras as the tests use them: the right one started 0.4 s later.
inline CameraSpec LeftCamera() { return {"pair_left"}; }
inline CameraSpec RightCamera() {
    CameraSpec c{"pair_right", 0.4};
    c.right = true;
    return c;
}

}  // namespace strevo::test
