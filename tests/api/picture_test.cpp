// Picture channels: a still picture from memory shown through the renderer a file gets. Bad
// arguments are refused before anything is made; the picture read back is the one given, flat
// and as an anaglyph; a replaced picture shows at once, paused and playing; what a still picture
// has not (sound, length, a position to go to) fails as it does for other channels.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

namespace strevo {
namespace {

// A picture in the caller's layout: rows `pitch` bytes apart (the padding after each row holds a
// colour that must never show).
struct TestPicture {
    int32_t width, height, pitch;
    std::vector<uint8_t> bytes;

    TestPicture(int32_t w, int32_t h, int32_t padding = 0) : width(w), height(h), pitch(4 * w + padding) {
        bytes.assign(static_cast<size_t>(pitch) * h, 0xEE);
    }
    // Blue, green, red of (x, y).
    void Set(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
        uint8_t *p = &bytes[static_cast<size_t>(y) * pitch + 4 * static_cast<size_t>(x)];
        p[0] = b, p[1] = g, p[2] = r, p[3] = 0;
    }
    uint32_t At(int32_t x, int32_t y) const {
        uint32_t v;
        std::memcpy(&v, &bytes[static_cast<size_t>(y) * pitch + 4 * static_cast<size_t>(x)], 4);
        return v & 0x00FFFFFFu;
    }
};

// Two views side by side whose every pixel differs from its neighbours (a shifted, mirrored or
// scaled copy shows), seeded so two pictures differ everywhere.
TestPicture SideBySidePicture(int32_t w, int32_t h, int seed, int32_t padding = 12) {
    TestPicture p(w, h, padding);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.Set(x, y, static_cast<uint8_t>(x * 7 + y * 3 + seed), static_cast<uint8_t>(x * 3 + y * 11 + 2 * seed),
                  static_cast<uint8_t>(x < w / 2 ? 40 + x * 5 + seed : 200 - x + y + seed));
    return p;
}

// The shown picture of a channel, 0x00RRGGBB per pixel; empty when it has none.
std::vector<uint32_t> Shown(int32_t h, int32_t *w, int32_t *ht) {
    if (Strevo_ChannelGetShownPicture(h, nullptr, 0, w, ht) != 1) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(*w) * *ht);
    if (Strevo_ChannelGetShownPicture(h, pixels.data(), static_cast<uint32_t>(4 * pixels.size()), nullptr, nullptr) != 1)
        return {};
    for (uint32_t &p : pixels) p &= 0x00FFFFFFu;
    return pixels;
}

// The first pixel where shown differs from want(x, y), described; empty when none does.
template <class Want>
std::string FirstDifference(const std::vector<uint32_t> &shown, int32_t w, int32_t h, Want want) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t got = shown[static_cast<size_t>(y) * w + x], expected = want(x, y);
            if (got != expected) {
                char text[96];
                std::snprintf(text, sizeof text, "at (%d, %d): %06X, expected %06X", x, y, got, expected);
                return text;
            }
        }
    return {};
}

// The picture the channel shows flat: the one given, pixel for pixel.
std::string DiffersFromFlat(int32_t h, const TestPicture &p) {
    int32_t w = 0, ht = 0;
    const std::vector<uint32_t> shown = Shown(h, &w, &ht);
    if (shown.empty()) return "no picture shown";
    if (w != p.width || ht != p.height) return "shown at " + std::to_string(w) + "x" + std::to_string(ht);
    return FirstDifference(shown, w, ht, [&](int32_t x, int32_t y) { return p.At(x, y); });
}

// Red/cyan glasses: red from the left view, green and blue from the right, at a view's width.
std::string DiffersFromRedCyan(int32_t h, const TestPicture &p) {
    int32_t w = 0, ht = 0;
    const std::vector<uint32_t> shown = Shown(h, &w, &ht);
    if (shown.empty()) return "no picture shown";
    if (w != p.width / 2 || ht != p.height) return "shown at " + std::to_string(w) + "x" + std::to_string(ht);
    return FirstDifference(shown, w, ht, [&](int32_t x, int32_t y) {
        return (p.At(x, y) & 0xFF0000u) | (p.At(x + p.width / 2, y) & 0x00FFFFu);
    });
}

using PictureChannel = test::CoreWindowTest<>;

TEST_F(PictureChannel, BadArgumentsAreRefusedBeforeAnythingIsMade) {
    const std::vector<uint8_t> pixels(static_cast<size_t>(4) * 64 * 64, 0x80);
    const void *p = pixels.data();
    struct Case {
        const char *name;
        const void *pixels;
        int32_t width, height, pitch;
    } cases[] = {
        {"null pixels", nullptr, 16, 16, 64},
        {"width 0", p, 0, 16, 64},
        {"negative width", p, -16, 16, 64},
        {"height 0", p, 16, 0, 64},
        {"negative height", p, 16, -1, 64},
        {"width over 16384", p, 16385, 1, 4 * 16385},
        {"height over 16384", p, 1, 16385, 4},
        {"pitch short of a row", p, 16, 16, 63},
        {"negative pitch", p, 16, 16, -64},
    };
    test::X11TestWindow window(conn_, 64, 48);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    const int32_t first = Strevo_StreamCreatePicture(p, 16, 16, 64, window.id(), 0);
    ASSERT_NE(first, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(ErrorNone);
        EXPECT_EQ(Strevo_StreamCreatePicture(c.pixels, c.width, c.height, c.pitch, window.id(), 0), 0);
        EXPECT_EQ(GetLastError(), ErrorParameter);
        SetLastError(ErrorNone);
        EXPECT_EQ(Strevo_ChannelSetPicture(first, c.pixels, c.width, c.height, c.pitch), 0);
        EXPECT_EQ(GetLastError(), ErrorParameter);
    }
    // No refused call took a handle: the next channel gets the one after the first.
    const int32_t second = Strevo_StreamCreatePicture(p, 16, 16, 64, window.id(), 0);
    EXPECT_EQ(second, first + 1);
    // A channel that is not a picture channel, and handles that name none, take no picture.
    const int32_t file = Strevo_StreamCreateFile(test::MakeClip(test::SideBySideClip()).c_str(), 0, window.id(), 0);
    ASSERT_NE(file, 0);
    for (const int32_t handle : {file, 0, second + 1000}) {
        SetLastError(ErrorNone);
        EXPECT_EQ(Strevo_ChannelSetPicture(handle, p, 16, 16, 64), 0) << handle;
        EXPECT_EQ(GetLastError(), ErrorHandle) << handle;
    }
    EXPECT_EQ(Strevo_StreamFree(file), 1);
    EXPECT_EQ(Strevo_StreamFree(second), 1);
    EXPECT_EQ(Strevo_StreamFree(first), 1);
    EXPECT_EQ(Strevo_ChannelSetPicture(first, p, 16, 16, 64), 0) << "a freed channel";
}

// The picture read back is the one given (rows apart by their pitch), flat and composed as red/cyan
// glasses from its two halves; the mode applies while the picture is held still.
TEST_F(PictureChannel, ShownPictureIsThePictureGiven) {
    test::X11TestWindow window(conn_, 160, 90);
    ASSERT_TRUE(window.exposed());
    const TestPicture picture = SideBySidePicture(96, 40, 0);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    const int32_t h = Strevo_StreamCreatePicture(picture.bytes.data(), picture.width, picture.height, picture.pitch,
                                                 window.id(), 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_STOPPED);
    EXPECT_EQ(DiffersFromFlat(h, picture), "");
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN);
    EXPECT_EQ(DiffersFromRedCyan(h, picture), "");
    // And while it plays, repeated.
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_EQ(Strevo_ChannelGetState(h), STREVO_STATE_PLAYING);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(DiffersFromRedCyan(h, picture), "");
    // The window shows it too (the left quarter of a red/cyan anaglyph scaled to the window).
    const std::optional<test::X11Image> image = test::ReadWindow(conn_, window.id());
    ASSERT_TRUE(image.has_value());
    EXPECT_NE(image->At(80, 45) & 0x00FFFFFFu, 0u) << "the window stayed black";
    EXPECT_EQ(Strevo_StreamFree(h), 1);
}

// A replaced picture shows before the call returns: stopped, playing and paused, at the same size
// and at another; the caller's memory can go at once.
TEST_F(PictureChannel, ReplacedPictureShowsAtOnce) {
    test::X11TestWindow window(conn_, 160, 90);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    TestPicture first = SideBySidePicture(64, 32, 0);
    const int32_t h = Strevo_StreamCreatePicture(first.bytes.data(), first.width, first.height, first.pitch,
                                                 window.id(), 0);
    ASSERT_NE(h, 0);
    std::fill(first.bytes.begin(), first.bytes.end(), 0);  // copied at the call: this changes nothing
    EXPECT_EQ(DiffersFromFlat(h, SideBySidePicture(64, 32, 0)), "");
    struct Step {
        const char *name;
        int32_t (*transport)(int32_t);  // run before the picture is replaced; null: none
        int32_t width, height;
    } steps[] = {
        {"stopped", nullptr, 64, 32},
        {"playing", &Strevo_ChannelPlay, 64, 32},
        {"playing, another size", nullptr, 80, 24},
        {"paused", &Strevo_ChannelPause, 80, 24},
        {"paused, another size", nullptr, 48, 48},
        {"stopped again", &Strevo_ChannelStop, 48, 48},
    };
    int seed = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.transport) {
            ASSERT_EQ(s.transport(h), 1);
        }
        ++seed;
        const TestPicture next = SideBySidePicture(s.width, s.height, 17 * seed, seed % 2 ? 0 : 8);
        ASSERT_EQ(Strevo_ChannelSetPicture(h, next.bytes.data(), next.width, next.height, next.pitch), 1);
        EXPECT_EQ(DiffersFromFlat(h, next), "");
    }
    EXPECT_EQ(Strevo_StreamFree(h), 1);
}

// A still picture has no sound, no length and no position to go to; the rest works as for a file.
TEST_F(PictureChannel, WhatAStillPictureHasNot) {
    test::X11TestWindow window(conn_, 64, 48);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    const TestPicture picture = SideBySidePicture(32, 16, 3);
    const int32_t h = Strevo_StreamCreatePicture(picture.bytes.data(), 32, 16, picture.pitch, window.id(), 0);
    ASSERT_NE(h, 0);
    StrevoChannelInfo info{};
    Strevo_ChannelGetInfo(h, &info);
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 16);
    EXPECT_FLOAT_EQ(info.frameRate, 25.0f);
    EXPECT_EQ(Strevo_ChannelGetLength(h, STREVO_MODE_SECONDS), 0.0);
    SetLastError(ErrorNone);
    EXPECT_EQ(Strevo_ChannelSetPosition(h, 1, STREVO_MODE_SECONDS), 0);
    EXPECT_EQ(GetLastError(), ErrorNotSeekable);
    SetLastError(ErrorNone);
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_VOLUME, 50);
    EXPECT_EQ(GetLastError(), ErrorNoAudio);
    EXPECT_EQ(Strevo_ChannelStreamsCount(h), 0);
    EXPECT_EQ(Strevo_ChannelRepaint(h, 0, nullptr), 1);
    EXPECT_EQ(Strevo_StreamFree(h), 1);
}

// Odd and extreme sizes, flat and as a side-by-side pair composed for glasses and for a display:
// each is shown (the flat one as given) and replaced by another of the transposed size.
TEST_F(PictureChannel, OddAndExtremeSizes) {
    test::X11TestWindow window(conn_, 120, 80);
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    const struct Size {
        int32_t width, height;
    } sizes[] = {{1, 1}, {3, 1}, {1, 3}, {33, 17}, {16384, 2}, {2, 16384}, {4097, 3}};
    for (const Size &size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const TestPicture picture = SideBySidePicture(size.width, size.height, 11, 4);
        const int32_t h = Strevo_StreamCreatePicture(picture.bytes.data(), size.width, size.height, picture.pitch,
                                                     window.id(), 0);
        ASSERT_NE(h, 0);
        EXPECT_EQ(DiffersFromFlat(h, picture), "");
        for (const int display : {STREVO_DISPLAY_NONE, STREVO_DISPLAY_ROWS}) {
            Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_LEFT_RIGHT);
            Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_RED_CYAN);
            Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_DISPLAY_OUTPUT, static_cast<float>(display));
            // A picture one pixel wide has two views of no width: nothing to compose, cleanly.
            int32_t w = 0, ht = 0;
            const bool views = size.width >= 2;
            EXPECT_EQ(Strevo_ChannelGetShownPicture(h, nullptr, 0, &w, &ht), views ? 1 : 0);
            if (views) {
                EXPECT_GT(w, 0);
                EXPECT_GT(ht, 0);
            }
        }
        const TestPicture next = SideBySidePicture(size.height, size.width, 3);
        EXPECT_EQ(Strevo_ChannelSetPicture(h, next.bytes.data(), next.width, next.height, next.pitch), 1);
        EXPECT_EQ(Strevo_StreamFree(h), 1);
    }
}

// Every renderer kind takes the picture (behind a converter where it wants one).
TEST_F(PictureChannel, EveryRendererKindShowsIt) {
    test::X11TestWindow window(conn_, 64, 48);
    const TestPicture picture = SideBySidePicture(32, 16, 5);
    for (int32_t kind = STREVO_RENDERER_VMR7_WINDOW; kind <= STREVO_RENDERER_OWN; ++kind) {
        SCOPED_TRACE(kind);
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, static_cast<uint32_t>(kind));
        const int32_t h = Strevo_StreamCreatePicture(picture.bytes.data(), 32, 16, picture.pitch, window.id(), 0);
        ASSERT_NE(h, 0);
        EXPECT_EQ(Strevo_ChannelPlay(h), 1);
        const TestPicture next = SideBySidePicture(32, 16, 9);
        EXPECT_EQ(Strevo_ChannelSetPicture(h, next.bytes.data(), 32, 16, next.pitch), 1);
        EXPECT_EQ(Strevo_StreamFree(h), 1);
    }
    // No window given and no default window: the channel is made all the same.
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    const int32_t h = Strevo_StreamCreatePicture(picture.bytes.data(), 32, 16, picture.pitch, 0, 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_EQ(Strevo_StreamFree(h), 1);
}

}  // namespace
}  // namespace strevo
