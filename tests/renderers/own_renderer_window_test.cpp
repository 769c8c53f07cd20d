// Kind 7 into a real X11 window: pause on a frame, read the window back and compare its pixels
// with the composed picture stretched over the window, for several modes and views.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/library_state.h"
#include "channel_helpers.h"
#include "core_window_test.h"
#include "media_fixtures.h"
#include "strevo.h"
#include "x11_readback.h"
#include "pixel_check.h"

namespace strevo {
namespace {

struct WindowCase {
    const char *label;
    test::ClipSpec (*clip)();
    int mode, view;
    test::Rgb left, right;  // expected colour in the left and right quarter of the window
};

// The clips' first view is R200 G100 B50, the second R10 G20 B240.
constexpr test::Rgb kFirst{200, 100, 50}, kSecond{10, 20, 240};

using OwnRendererWindowTest = test::CoreWindowTest<::testing::TestWithParam<WindowCase>>;
using OwnRendererWindow = test::CoreWindowTest<>;

TEST_P(OwnRendererWindowTest, WindowShowsTheComposedPicture) {
    const WindowCase &c = GetParam();
    xcb_connection_t *conn = conn_;
    {
        // A window of another shape than the picture: the picture is stretched over all of it.
        test::X11TestWindow window(conn, 160, 90);
        ASSERT_TRUE(window.exposed());
        const std::string path = test::MakeClip(c.clip());
        ASSERT_FALSE(path.empty());
        test::ChannelScope scope;
        const int32_t h = scope.Open(path, STREVO_RENDERER_OWN, window.id());
        ASSERT_NE(h, 0);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, static_cast<float>(c.mode));
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(c.view));
        // A seek while paused prerolls a frame again, which is presented with the new settings.
        ASSERT_EQ(Strevo_ChannelSetPosition(h, 120, STREVO_MODE_MILLISECONDS), 1);

        std::optional<test::X11Image> image;
        const bool shown = test::WaitFor(
            [&] {
                image = test::ReadWindow(conn, window.id());
                return image && test::NearOwnPath(image->At(40, 45), c.left) && test::NearOwnPath(image->At(120, 45), c.right);
            },
            3000);
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(shown) << "left " << test::Describe(image->At(40, 45)) << ", right "
                           << test::Describe(image->At(120, 45));
        // The whole window is covered: corners carry the picture too.
        EXPECT_TRUE(test::NearOwnPath(image->At(1, 1), c.left)) << test::Describe(image->At(1, 1));
        EXPECT_TRUE(test::NearOwnPath(image->At(158, 88), c.right)) << test::Describe(image->At(158, 88));
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
    }
}

constexpr test::Rgb kBlueYellow{200, 100, 240}, kRedCyan{200, 20, 240}, kGreenMagenta{10, 100, 240};

INSTANTIATE_TEST_SUITE_P(
    ModesAndViews, OwnRendererWindowTest,
    ::testing::Values(
        WindowCase{"sbsBlueYellow", &test::SideBySideClip, 1, 0, kBlueYellow, kBlueYellow},
        WindowCase{"sbsRedCyan", &test::SideBySideClip, 1, 1, kRedCyan, kRedCyan},
        WindowCase{"sbsGreenMagenta", &test::SideBySideClip, 1, 2, kGreenMagenta, kGreenMagenta},
        WindowCase{"sbsFirstView", &test::SideBySideClip, 1, 3, kFirst, kFirst},
        WindowCase{"sbsSecondView", &test::SideBySideClip, 1, 4, kSecond, kSecond},
        WindowCase{"sbsFlat", &test::SideBySideClip, 0, 0, kFirst, kSecond},
        WindowCase{"sbsFlatSwapped", &test::SideBySideClip, 0, 3, kSecond, kFirst},
        WindowCase{"tbRedCyan", &test::TopBottomClip, 2, 1, kRedCyan, kRedCyan},
        WindowCase{"tbSecondView", &test::TopBottomClip, 2, 4, kSecond, kSecond}),
    [](const auto &p) { return std::string(p.param.label); });

// The sockets the process holds, by inode: a connection closed and opened again is another one.
std::set<std::string> Sockets() {
    std::set<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind("socket:", 0) == 0) found.insert(target);
    }
    return found;
}

// The SysV segments the process has attached, by id (the inode column of /proc/self/maps).
std::set<std::string> AttachedSegments() {
    std::set<std::string> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/SYSV") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string address, perms, offset, device, inode;
        fields >> address >> perms >> offset >> device >> inode;
        found.insert(inode);
    }
    return found;
}

bool WindowCentreNear(xcb_connection_t *conn, xcb_window_t window, int w, int h, test::Rgb colour) {
    return test::WaitFor(
        [&] {
            const auto image = test::ReadWindow(conn, window);
            return image && image->width == w && test::NearOwnPath(image->At(w / 2, h / 2), colour);
        },
        3000);
}

// clip opened by the own renderer into window, shown in mode and view (and display output),
// paused at its second frame; 0 when it could not be.
int32_t OpenPaused(test::ChannelScope &scope, const std::string &clip, const test::X11TestWindow &window, int mode,
                   int view, int display = STREVO_DISPLAY_NONE) {
    const int32_t h = scope.Open(clip, STREVO_RENDERER_OWN, window.id());
    if (h == 0) return 0;
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, static_cast<float>(mode));
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(view));
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, static_cast<float>(display));
    return Strevo_ChannelSetPosition(h, 40, STREVO_MODE_MILLISECONDS) == 1 ? h : 0;
}

// A glasses click (a new mode, then a new view) keeps the presentation's X connection: a picture
// of the same size also keeps its shared memory, one of another size gets one new segment. A
// window made smaller than the picture afterwards keeps the connection too.
TEST_F(OwnRendererWindow, GlassesClickKeepsTheConnection) {
    struct Click {
        const char *name;
        int fromMode, fromView, toMode, toView;
        bool sameSize;
    } clicks[] = {
        {"blue/yellow to red/cyan", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_BLUE_YELLOW, STREVO_MODE_LEFT_RIGHT,
         STREVO_VIEW_RED_CYAN, true},
        {"flat to red/cyan", STREVO_MODE_FLAT, 0, STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, false},
    };
    const std::string clip = test::MakeClip(test::SideBySideClip());
    ASSERT_FALSE(clip.empty());
    for (const Click &click : clicks) {
        SCOPED_TRACE(click.name);
        test::X11TestWindow window(conn_, 160, 90);
        ASSERT_TRUE(window.exposed());
        test::ChannelScope scope;
        const int32_t h = OpenPaused(scope, clip, window, click.fromMode, click.fromView);
        ASSERT_NE(h, 0);
        const test::Rgb before = click.fromMode == STREVO_MODE_FLAT ? kFirst : kBlueYellow;
        ASSERT_TRUE(test::WaitFor(
            [&] {
                const auto image = test::ReadWindow(conn_, window.id());
                return image && test::NearOwnPath(image->At(20, 45), before);
            },
            3000));
        const std::set<std::string> sockets = Sockets(), segments = AttachedSegments();
        ASSERT_EQ(segments.size(), 1u) << "one shared-memory picture";

        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, static_cast<float>(click.toMode));
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(click.toView));
        EXPECT_TRUE(WindowCentreNear(conn_, window.id(), 160, 90, kRedCyan));
        EXPECT_EQ(Sockets(), sockets) << "a connection was closed or opened";
        const std::set<std::string> after = AttachedSegments();
        EXPECT_EQ(after.size(), 1u);
        EXPECT_EQ(after == segments, click.sameSize);

        // Smaller than the picture: composed at the size shown, on the same connection.
        const uint32_t size[] = {24, 30};
        xcb_configure_window(conn_, window.id(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(conn_);
        ASSERT_TRUE(test::WaitFor([&] { return Strevo_ChannelRepaint(h, 0, nullptr) == 1 && WindowCentreNear(conn_, window.id(), 24, 30, kRedCyan); }, 3000));
        EXPECT_EQ(Sockets(), sockets) << "a resize closed or opened a connection";
        EXPECT_EQ(AttachedSegments().size(), 1u) << "the old picture's memory was let go";
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
    }
}

// The picture as shown, fetched by the application: the composed picture at its own size (a
// display output's at the size presented), not the window's scaled copy, while paused and
// while playing; the size alone, a buffer too small and a bad handle.
TEST_F(OwnRendererWindow, ShownPictureIsTheComposedPicture) {
    struct Case {
        const char *name;
        int mode, view, display;
        int32_t width, height;  // 0: the window's size
        test::Rgb left, right;  // at a quarter and three quarters across
    } cases[] = {
        {"first view", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_FIRST, 0, 32, 48, kFirst, kFirst},
        {"red/cyan", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, 0, 32, 48, kRedCyan, kRedCyan},
        {"flat", STREVO_MODE_FLAT, 0, 0, 64, 48, kFirst, kSecond},
        {"side-by-side half display", STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, STREVO_DISPLAY_SIDE_BY_SIDE_HALF,
         0, 0, kFirst, kSecond},
    };
    const std::string clip = test::MakeClip(test::SideBySideClip());
    ASSERT_FALSE(clip.empty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::X11TestWindow window(conn_, 160, 90);
        ASSERT_TRUE(window.exposed());
        test::ChannelScope scope;
        const int32_t h = OpenPaused(scope, clip, window, c.mode, c.view, c.display);
        ASSERT_NE(h, 0);
        int32_t w = -1, ht = -1;
        ASSERT_TRUE(test::WaitFor([&] { return Strevo_ChannelGetShownPicture(h, nullptr, 0, &w, &ht) == 1; }, 3000));
        EXPECT_EQ(w, c.width ? c.width : 160);
        EXPECT_EQ(ht, c.height ? c.height : 90);
        std::vector<uint32_t> picture(static_cast<size_t>(w) * ht + 1, 0xDEADBEEF);
        // A buffer a pixel short is refused and left alone.
        EXPECT_EQ(Strevo_ChannelGetShownPicture(h, picture.data(), 4 * static_cast<uint32_t>(w * ht) - 4, nullptr, nullptr), 0);
        EXPECT_EQ(picture[0], 0xDEADBEEFu);
        for (const bool playing : {false, true}) {
            if (playing) {
                ASSERT_EQ(Strevo_ChannelPlay(h), 1);
            }
            ASSERT_EQ(Strevo_ChannelGetShownPicture(h, picture.data(), 4 * static_cast<uint32_t>(w * ht), nullptr, nullptr), 1);
            const auto at = [&](int32_t x, int32_t y) { return picture[static_cast<size_t>(y) * w + x]; };
            EXPECT_TRUE(test::NearOwnPath(at(w / 4, ht / 2), c.left)) << test::Describe(at(w / 4, ht / 2));
            EXPECT_TRUE(test::NearOwnPath(at(3 * w / 4, ht / 2), c.right)) << test::Describe(at(3 * w / 4, ht / 2));
            EXPECT_EQ(picture[static_cast<size_t>(w) * ht], 0xDEADBEEFu) << "written past the picture";
        }
        EXPECT_EQ(Strevo_ChannelGetShownPicture(h + 1000, picture.data(), 4 * static_cast<uint32_t>(w * ht), &w, &ht), 0);
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
    }
}

// The video moved to another window keeps drawing there after a mode change rebuilt the record.
TEST_F(OwnRendererWindow, MovedVideoStaysInItsNewWindow) {
    xcb_connection_t *conn = conn_;
    {
        test::X11TestWindow first(conn, 64, 48), second(conn, 200, 100);
        test::ChannelScope scope;
        const int32_t h = scope.Open(test::MakeClip(test::SideBySideClip()), STREVO_RENDERER_OWN,
                                     first.id());
        ASSERT_NE(h, 0);
        Strevo_ChannelSetWindow(h, 0, second.id());
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, 1);
        Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, 3);
        ASSERT_EQ(Strevo_ChannelSetPosition(h, 40, STREVO_MODE_MILLISECONDS), 1);
        std::optional<test::X11Image> image;
        EXPECT_TRUE(test::WaitFor(
            [&] {
                image = test::ReadWindow(conn, second.id());
                return image && test::NearOwnPath(image->At(150, 80), kFirst);
            },
            3000));
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
    }
}

// A paused picture follows the settings at once: Core presents its last frame again with each new
// mode, view, grayscale or window, and on a repaint, without a seek or a new frame.
TEST_F(OwnRendererWindow, PausedPictureFollowsSettingChanges) {
    xcb_connection_t *conn = conn_;
    {
        test::X11TestWindow window(conn, 160, 90), other(conn, 100, 60);
        test::ChannelScope scope;
        const int32_t h = scope.Open(test::MakeClip(test::SideBySideClip()), STREVO_RENDERER_OWN, window.id());
        ASSERT_NE(h, 0);
        ASSERT_EQ(Strevo_ChannelPlay(h), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_EQ(Strevo_ChannelPause(h), 1);
        auto shows = [&](xcb_window_t w, int x, int y, test::Rgb c) {
            std::optional<test::X11Image> image;
            const bool ok = test::WaitFor(
                [&] {
                    image = test::ReadWindow(conn, w);
                    return image && test::NearOwnPath(image->At(x, y), c);
                },
                2000);
            if (!ok && image) ADD_FAILURE() << "shows " << test::Describe(image->At(x, y));
            return ok;
        };
        const struct {
            const char *step;
            int attribute;
            float value;
            test::Rgb expected;
        } steps[] = {
            {"left/right mode", STREVO_ATTRIB_STEREO_MODE, 1, kBlueYellow},
            {"red/cyan", STREVO_ATTRIB_STEREO_VIEW, 1, kRedCyan},
            {"second view", STREVO_ATTRIB_STEREO_VIEW, 4, kSecond},
            // A single view's grayscale pass grays the blue channel: (10 + 20 + 240) / 3 = 90.
            {"grayscale", STREVO_ATTRIB_GRAYSCALE, 1, test::Rgb{10, 20, 90}},
        };
        for (const auto &step : steps) {
            Strevo_ChannelSetAttribute(h, step.attribute, step.value);
            EXPECT_TRUE(shows(window.id(), 80, 45, step.expected)) << step.step;
        }
        // Moved to another window while paused: the picture is there at once.
        Strevo_ChannelSetWindow(h, 0, other.id());
        EXPECT_TRUE(shows(other.id(), 50, 30, test::Rgb{10, 20, 90})) << "moved window";
        // Something drew over it (a menu that closed): a repaint brings the paused picture back.
        const xcb_gcontext_t gc = xcb_generate_id(conn);
        const uint32_t white[] = {0xFFFFFF};
        xcb_create_gc(conn, gc, other.id(), XCB_GC_FOREGROUND, white);
        const xcb_rectangle_t all{0, 0, 100, 60};
        xcb_poly_fill_rectangle(conn, other.id(), gc, 1, &all);
        xcb_free_gc(conn, gc);
        EXPECT_TRUE(shows(other.id(), 50, 30, test::Rgb{255, 255, 255})) << "painted over";
        EXPECT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 1);
        EXPECT_TRUE(shows(other.id(), 50, 30, test::Rgb{10, 20, 90})) << "repainted";
        EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_PAUSED);
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
    }
}

}  // namespace
}  // namespace strevo
