// Kinds 3, 4 and 5 through the exports into real X11 windows: a 16:9 clip in a 4:3 window is
// letterboxed inside the caller's window, follows Strevo_ChannelResizeWindow and
// Strevo_ChannelSetWindow, comes back on Strevo_ChannelRepaint, and the channel reports the kind's
// graph name and the native size at 25 frames per second.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gst/video/video.h>
#include <gtest/gtest.h>

#include "api/library_state.h"
#include "channel_helpers.h"
#include "media_fixtures.h"
#include "renderers/mixer_output.h"
#include "renderers/renderer_factory.h"
#include "renderers/windowless_renderers.h"
#include "strevo.h"
#include "core_window_test.h"
#include "x11_readback.h"
#include "pixel_check.h"

namespace strevo {
namespace {

constexpr test::Rgb kFirst{200, 100, 50}, kSecond{10, 20, 240}, kBlack{0, 0, 0};

// 16:9, its two halves in two colours, 30 frames per second for 8 seconds.
test::ClipSpec WideClip() {
    test::ClipSpec s = test::SideBySideClip();
    s.name = "wide_sbs_30fps";
    s.width = 128;
    s.height = 72;
    s.fpsN = 30;
    s.frames = 240;
    return s;
}

// A point of a window and the colour expected there.
struct Probe {
    int x, y;
    test::Rgb colour;
};

// Reads the window until every probe matches (at most timeoutMs); the failure names each
// mismatching probe.
::testing::AssertionResult WindowShows(xcb_connection_t *conn, xcb_window_t window,
                                       const std::vector<Probe> &probes, int timeoutMs = 5000) {
    std::optional<test::X11Image> image;
    const bool ok = test::WaitFor(
        [&] {
            image = test::ReadWindow(conn, window);
            if (!image) return false;
            for (const Probe &p : probes)
                if (!test::NearMixerPath(image->At(p.x, p.y), p.colour)) return false;
            return true;
        },
        timeoutMs);
    if (ok) return ::testing::AssertionSuccess();
    if (!image) return ::testing::AssertionFailure() << "window could not be read";
    auto failure = ::testing::AssertionFailure();
    for (const Probe &p : probes)
        failure << "(" << p.x << "," << p.y << ") " << test::Describe(image->At(p.x, p.y)) << "; ";
    return failure;
}

std::vector<std::string> g_filters;
void STREVO_CALL CollectFilter(int32_t, const char *name, int32_t, int32_t) {
    g_filters.emplace_back(name ? name : "");
}

// Paints the whole window white from the test's own connection, over any child window in it.
void PaintWhite(xcb_connection_t *conn, xcb_window_t window, uint16_t w, uint16_t h) {
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const xcb_gcontext_t gc = xcb_generate_id(conn);
    const uint32_t values[] = {screen->white_pixel, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
    xcb_create_gc(conn, gc, window, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, values);
    const xcb_rectangle_t all{0, 0, w, h};
    xcb_poly_fill_rectangle(conn, window, gc, 1, &all);
    xcb_free_gc(conn, gc);
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

// The windows inside a window.
std::vector<xcb_window_t> Children(xcb_connection_t *conn, xcb_window_t window) {
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    if (!tree) return out;
    const xcb_window_t *c = xcb_query_tree_children(tree);
    out.assign(c, c + xcb_query_tree_children_length(tree));
    free(tree);
    return out;
}

struct KindCase {
    const char *label;
    int32_t kind;
    size_t childWindows;  // windows the sink makes inside the caller's (glimagesink draws in one)
};

class WindowlessWindowTest : public test::CoreWindowTest<::testing::TestWithParam<KindCase>> {
protected:
    void SetUp() override {
        CoreWindowTest::SetUp();
        Strevo_SetConfig(STREVO_CONFIG_MIXER_STREAMS, 1);
    }
};

TEST_P(WindowlessWindowTest, LetterboxedInTheCallersWindowAndFollowsIt) {
    const KindCase &c = GetParam();
    const std::string path = test::MakeClip(WideClip());
    ASSERT_FALSE(path.empty());
    test::X11TestWindow window(conn_, 160, 120), second(conn_, 200, 150);
    ASSERT_TRUE(window.exposed() && second.exposed());
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, c.kind, window.id());
    ASSERT_NE(h, 0);
    // No fallback: the kind itself attached.
    EXPECT_EQ(Library().rendererKind.load(), c.kind);
    ChannelRef channel = FindChannel(h);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->renderer, nullptr);
    EXPECT_EQ(channel->renderer->videoWindow, StrevoWindow{window.id()});

    g_filters.clear();
    Strevo_ChannelGetConnectedFilters(h, &CollectFilter, 0);
    EXPECT_NE(std::find(g_filters.begin(), g_filters.end(), RendererKindInfo(c.kind).name),
              g_filters.end());

    StrevoChannelInfo info{};
    Strevo_ChannelGetInfo(h, &info);
    EXPECT_EQ(info.width, 128);
    EXPECT_EQ(info.height, 72);
    EXPECT_EQ(info.frameRate, 25.0f);  // a 30 fps clip: these kinds report 25

    // 160x120 takes a 160x90 picture from y 15: the two halves side by side, dark bands above
    // and below.
    EXPECT_TRUE(WindowShows(conn_, window.id(),
                            {{40, 60, kFirst}, {120, 60, kSecond}, {80, 3, kBlack},
                             {80, 116, kBlack}, {40, 18, kFirst}, {120, 101, kSecond}}));
    // Drawn inside the caller's window, not in a window of the sink's own elsewhere.
    EXPECT_EQ(Children(conn_, window.id()).size(), c.childWindows);

    // While it plays: into the top-left 80x60, an 80x45 picture from y 7.
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    Strevo_ChannelResizeWindow(h, 0, 0, 0, 80, 60);
    EXPECT_TRUE(WindowShows(conn_, window.id(),
                            {{20, 30, kFirst}, {60, 30, kSecond}, {40, 3, kBlack},
                             {120, 90, kBlack}, {150, 30, kBlack}}));

    // Into another window, over its whole client area: 200x112 from y 19.
    Strevo_ChannelSetWindow(h, 0, second.id());
    EXPECT_EQ(channel->renderer->videoWindow, StrevoWindow{second.id()});
    EXPECT_EQ(Children(conn_, second.id()).size(), c.childWindows);
    EXPECT_TRUE(Children(conn_, window.id()).empty());
    EXPECT_TRUE(WindowShows(conn_, second.id(),
                            {{50, 75, kFirst}, {150, 75, kSecond}, {100, 8, kBlack},
                             {100, 140, kBlack}}));

    // Painted over while paused, the picture comes back on a repaint.
    ASSERT_EQ(Strevo_ChannelPause(h), 1);
    // Bounded, with room for slow sanitized runs.
    ASSERT_EQ(gst_element_get_state(channel->graph->Pipeline(), nullptr, nullptr, 30 * GST_SECOND),
              GST_STATE_CHANGE_SUCCESS);
    PaintWhite(conn_, second.id(), 200, 150);
    EXPECT_TRUE(WindowShows(conn_, second.id(), {{50, 75, {255, 255, 255}}}, 1000));
    EXPECT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 1);
    EXPECT_TRUE(WindowShows(conn_, second.id(), {{50, 75, kFirst}, {150, 75, kSecond}}));

    // And it plays to the end there.
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_TRUE(test::WaitFor([&] { return channel->graph->ReachedEndOfStream(); }, 15000));
}

// What the sink was given while the size changed under playback.
struct ShapeWatch {
    std::mutex lock;
    int pictures = 0, misshapen = 0;
    std::string first;  // the first misshapen picture, described
};

// The picture in a buffer the sink is about to draw: the whole 16:9 video letterboxed into the
// whole picture, black around it.
GstPadProbeReturn WatchShape(GstPad *pad, GstPadProbeInfo *info, gpointer data) {
    auto *watch = static_cast<ShapeWatch *>(data);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstVideoInfo vi;
    const bool known = caps && gst_video_info_from_caps(&vi, caps);
    if (caps) gst_caps_unref(caps);
    GstVideoFrame frame;
    if (!known || !gst_video_frame_map(&frame, &vi, GST_PAD_PROBE_INFO_BUFFER(info), GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    const int w = GST_VIDEO_INFO_WIDTH(&vi), h = GST_VIDEO_INFO_HEIGHT(&vi);
    const auto at = [&](int x, int y) {
        uint32_t pixel = 0;
        for (int c = 0; c < 3; ++c) {
            const auto *row = static_cast<const uint8_t *>(GST_VIDEO_FRAME_COMP_DATA(&frame, c)) +
                              y * GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
            pixel = (pixel << 8) | row[x * GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, c)];
        }
        return pixel;
    };
    const PixelRect video = LetterboxRect(PixelRect{0, 0, w, h}, DisplayAspect(128, 72, 1, 1));
    const int midY = (video.top + video.bottom) / 2, videoWidth = video.right - video.left;
    std::vector<Probe> probes = {{video.left + videoWidth / 4, midY, kFirst},
                                 {video.left + videoWidth * 3 / 4, midY, kSecond}};
    if (video.top >= 4) probes.push_back({w / 2, video.top / 2, kBlack});
    if (h - video.bottom >= 4) probes.push_back({w / 2, (video.bottom + h) / 2, kBlack});
    if (video.left >= 4) probes.push_back({video.left / 2, midY, kBlack});
    std::string wrong;
    for (const Probe &p : probes)
        if (!test::NearMixerPath(at(p.x, p.y), p.colour))
            wrong += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ") " + test::Describe(at(p.x, p.y)) + "; ";
    gst_video_frame_unmap(&frame);
    std::lock_guard<std::mutex> lock(watch->lock);
    ++watch->pictures;
    if (!wrong.empty() && watch->misshapen++ == 0)
        watch->first = std::to_string(w) + "x" + std::to_string(h) + " picture: " + wrong;
    return GST_PAD_PROBE_OK;
}

// A mixer that takes its time between choosing its inputs and composing them, as under load.
void SlowMixer(GstElement *, GstSegment *, guint64, guint64, guint64, GstStructure *, gpointer) {
    g_usleep(12000);
}

// The window changes size again and again while the video plays, on a mixer slowed down as under
// load: every picture the sink gets holds the whole video, letterboxed into the whole picture.
// (The streams' places in the mixer changed at once while pictures of the old size were still
// being composed: cut off, or partly black; a pause then kept one on the screen.)
TEST_P(WindowlessWindowTest, EveryPictureKeepsItsShapeWhileTheWindowChangesSize) {
    const KindCase &c = GetParam();
    test::ClipSpec spec = WideClip();
    spec.name = "wide_sbs_20s";
    spec.frames = 600;  // room for slow builds
    const std::string path = test::MakeClip(spec);
    ASSERT_FALSE(path.empty());
    test::X11TestWindow window(conn_, 160, 120);
    ASSERT_TRUE(window.exposed());
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, c.kind, window.id());
    ASSERT_NE(h, 0);
    ChannelRef channel = FindChannel(h);
    ASSERT_NE(channel, nullptr);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(channel->graph->Pipeline()), "Video Output");
    ASSERT_NE(sink, nullptr);
    GstPad *input = gst_element_get_static_pad(sink, "sink");
    GstElement *mixer = gst_bin_get_by_name(GST_BIN(channel->graph->Pipeline()), "Mixer");
    ASSERT_NE(mixer, nullptr);
    g_object_set(mixer, "emit-signals", TRUE, nullptr);
    g_signal_connect(mixer, "samples-selected", G_CALLBACK(&SlowMixer), nullptr);
    gst_object_unref(mixer);
    ShapeWatch watch;
    const gulong probe = gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_BUFFER, &WatchShape, &watch, nullptr);
    // Every picture is composed and reaches the sink, however late (a sanitized build draws
    // slowly): the sink's lateness reports do not reach the mixer, which would skip pictures.
    const gulong noQos = gst_pad_add_probe(
        input, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer) {
            GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
            return event && GST_EVENT_TYPE(event) == GST_EVENT_QOS ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);

    // 160x120 and 96x72: kind 3 composes window-sized pictures, the GL kinds the native 128x72
    // and a 96x54 one.
    const auto pictures = [&] {
        std::lock_guard<std::mutex> lock(watch.lock);
        return watch.pictures;
    };
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    ASSERT_TRUE(test::WaitFor([&] { return pictures() > 0; }, 10000));
    // 60 changes at 20 to 49 ms, against the 33 ms of a frame: they land anywhere in the mixer's
    // work. After every fifth, a picture has come (at once but in a sanitized build, which
    // composes little while the size keeps changing).
    int seen = pictures();
    for (int i = 0; i < 60; ++i) {
        const uint16_t w = i % 2 ? 96 : 160, ht = i % 2 ? 72 : 120;
        window.Resize(w, ht);
        Strevo_ChannelResizeWindow(h, 0, 0, 0, w, ht);
        g_usleep((20 + (i * 7) % 30) * 1000);
        if (i % 5 == 4) {
            test::WaitFor([&] { return pictures() > seen; }, 5000);
            seen = pictures();
        }
    }
    gst_pad_remove_probe(input, probe);
    gst_pad_remove_probe(input, noQos);
    gst_object_unref(input);
    gst_object_unref(sink);
    std::lock_guard<std::mutex> lock(watch.lock);
    EXPECT_GE(watch.pictures, 10);
    EXPECT_EQ(watch.misshapen, 0) << "of " << watch.pictures << "; first: " << watch.first;
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowlessWindowTest,
                         ::testing::Values(KindCase{"vmr7", STREVO_RENDERER_VMR7_WINDOWLESS, 0},
                                           KindCase{"vmr9", STREVO_RENDERER_VMR9_WINDOWLESS, 1},
                                           KindCase{"evr", STREVO_RENDERER_EVR, 1}),
                         [](const auto &p) { return std::string(p.param.label); });

// The caller destroys the window while video plays into it: the picture stops, the application
// lives on (a sink's request about the dead window would have ended it through Xlib's default
// error handler), playback goes on, and kind 3 draws again once given another window. The GL
// kinds lose their child window with the caller's; they play on unseen until the channel is freed.
TEST_P(WindowlessWindowTest, WindowDestroyedWhilePlaying) {
    const KindCase &c = GetParam();
    test::ClipSpec spec = WideClip();
    spec.name = "wide_sbs_long";
    spec.frames = 150;
    const std::string path = test::MakeClip(spec);
    test::X11TestWindow doomed(conn_, 160, 120), next(conn_, 160, 120);
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, c.kind, doomed.id());
    ASSERT_NE(h, 0);
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    ASSERT_TRUE(WindowShows(conn_, doomed.id(), {{40, 60, kFirst}}));
    doomed.Destroy();
    const double before = Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS);
    // Frames keep going to the sink, which now draws into nothing.
    EXPECT_TRUE(test::WaitFor(
        [&] { return Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS) > before + 400; },
        5000))
        << "position " << before << " ms -> " << Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS)
        << " ms";
    if (c.kind == STREVO_RENDERER_VMR7_WINDOWLESS) {
        Strevo_ChannelSetWindow(h, 0, next.id());
        EXPECT_TRUE(WindowShows(conn_, next.id(), {{40, 60, kFirst}, {120, 60, kSecond}}));
    } else {
        Strevo_ChannelSetWindow(h, 0, next.id());
        Strevo_ChannelResizeWindow(h, 0, 0, 0, 80, 60);
        EXPECT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 1);
    }
    EXPECT_EQ(Strevo_StreamFree(h), 1);
    scope.Forget(h);
}

// A paused picture follows its window in every kind that draws into the caller's window, as an
// application's resize and expose handlers drive it: a new rectangle inside the same window (the
// windowless kinds), the window itself made smaller and larger, and a repaint after the window was
// painted over. Kind 7 letterboxes the flat picture (keep aspect) like the windowless kinds.
class PausedPictureTest : public WindowlessWindowTest {};

TEST_P(PausedPictureTest, FollowsItsWindow) {
    const KindCase &c = GetParam();
    const bool own = c.kind == STREVO_RENDERER_OWN;
    const std::string path = test::MakeClip(WideClip());
    ASSERT_FALSE(path.empty());
    test::X11TestWindow window(conn_, 400, 300);
    ASSERT_TRUE(window.exposed());
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, c.kind, window.id());
    ASSERT_NE(h, 0);
    EXPECT_EQ(Library().rendererKind.load(), c.kind);
    if (own) {
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_FLAT);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_KEEP_ASPECT, 1);
    }
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    ASSERT_EQ(Strevo_ChannelPause(h), 1);
    ChannelRef channel = FindChannel(h);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(gst_element_get_state(channel->graph->Pipeline(), nullptr, nullptr, 30 * GST_SECOND),
              GST_STATE_CHANGE_SUCCESS);

    // 400x300 shows a 400x225 picture from y 37.
    const std::vector<Probe> whole{{100, 150, kFirst}, {300, 150, kSecond}, {200, 10, kBlack},
                                   {200, 290, kBlack}};
    // Into 200x100 at the top left: a 178x100 picture from x 11; the rest of the window black.
    const std::vector<Probe> corner{{50, 50, kFirst}, {150, 50, kSecond}, {4, 50, kBlack},
                                    {195, 50, kBlack}};
    std::vector<Probe> cornerInWhole = corner;
    cornerInWhole.insert(cornerInWhole.end(), {{100, 200, kBlack}, {300, 50, kBlack}, {300, 250, kBlack}});
    EXPECT_TRUE(WindowShows(conn_, window.id(), whole)) << "at first";

    if (!own) {
        Strevo_ChannelResizeWindow(h, 0, 0, 0, 200, 100);
        EXPECT_TRUE(WindowShows(conn_, window.id(), cornerInWhole)) << "rectangle made smaller";
        EXPECT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 1);
        EXPECT_TRUE(WindowShows(conn_, window.id(), cornerInWhole)) << "repainted";
        Strevo_ChannelResizeWindow(h, 0, 0, 0, 400, 300);
        EXPECT_TRUE(WindowShows(conn_, window.id(), whole)) << "rectangle made larger";
    }

    window.Resize(200, 100);
    Strevo_ChannelResizeWindow(h, 0, 0, 0, 200, 100);
    EXPECT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 1);
    EXPECT_TRUE(WindowShows(conn_, window.id(), corner)) << "window made smaller";
    window.Resize(400, 300);
    Strevo_ChannelResizeWindow(h, 0, 0, 0, 400, 300);
    EXPECT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 1);
    EXPECT_TRUE(WindowShows(conn_, window.id(), whole)) << "window made larger";

    // Painted again should a redraw for the resize still have been on its way.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            PaintWhite(conn_, window.id(), 400, 300);
            return WindowShows(conn_, window.id(), {{100, 150, {255, 255, 255}}}, 200);
        },
        10000));
    EXPECT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 1);
    EXPECT_TRUE(WindowShows(conn_, window.id(), whole)) << "painted over and repainted";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PausedPictureTest,
                         ::testing::Values(KindCase{"vmr7", STREVO_RENDERER_VMR7_WINDOWLESS, 0},
                                           KindCase{"vmr9", STREVO_RENDERER_VMR9_WINDOWLESS, 1},
                                           KindCase{"evr", STREVO_RENDERER_EVR, 1},
                                           KindCase{"own", STREVO_RENDERER_OWN, 0}),
                         [](const auto &p) { return std::string(p.param.label); });

// Runs only on a display without GLX (a ctest of its own starts one): glimagesink cannot open
// there, so kinds 4 and 5 fail to attach, the factory falls back to kind 3 for good, and the
// picture still reaches the caller's window. The element of the failed kind stays in the graph.
TEST(WindowlessWithoutGl, DemandingKindsFallBackToThree) {
    ASSERT_EQ(Strevo_Init(0, 0), 1);
    {
        GstElement *probe = gst_element_factory_make("glimagesink", nullptr);
        ASSERT_NE(probe, nullptr);
        gst_object_ref_sink(probe);
        const GstStateChangeReturn ret = gst_element_set_state(probe, GST_STATE_READY);
        gst_element_set_state(probe, GST_STATE_NULL);
        gst_object_unref(probe);
        ASSERT_EQ(ret, GST_STATE_CHANGE_FAILURE) << "this display offers GL";
    }
    xcb_connection_t *conn = test::ConnectTestDisplay();
    ASSERT_NE(conn, nullptr);
    {
        const std::string path = test::MakeClip(WideClip());
        test::X11TestWindow window(conn, 160, 120);
        for (int32_t kind : {STREVO_RENDERER_VMR9_WINDOWLESS, STREVO_RENDERER_EVR}) {
            test::ChannelScope scope;
            const int32_t h = scope.Open(path, kind, window.id());
            ASSERT_NE(h, 0) << kind;
            EXPECT_EQ(Library().rendererKind.load(), STREVO_RENDERER_VMR7_WINDOWLESS);
            ChannelRef channel = FindChannel(h);
            ASSERT_NE(channel, nullptr);
            EXPECT_NE(dynamic_cast<VMR7Windowless *>(channel->renderer.get()), nullptr) << kind;
            g_filters.clear();
            Strevo_ChannelGetConnectedFilters(h, &CollectFilter, 0);
            for (const char *name : {RendererKindInfo(kind).name, "VMR7 Windowless"})
                EXPECT_NE(std::find(g_filters.begin(), g_filters.end(), name), g_filters.end())
                    << name;
            EXPECT_TRUE(WindowShows(conn, window.id(),
                                    {{40, 60, kFirst}, {120, 60, kSecond}, {80, 3, kBlack}}));
            StrevoChannelInfo info{};
            Strevo_ChannelGetInfo(h, &info);
            EXPECT_EQ(info.width, 128);
            EXPECT_EQ(info.frameRate, 25.0f);
        }
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
    }
    xcb_disconnect(conn);
}

}  // namespace
}  // namespace strevo
