// Library state: Strevo_Init / Strevo_Free / Strevo_SetConfig and lookups before and after.
#include <cstring>

#include <gtest/gtest.h>

#include "api/library_state.h"
#include "strevo.h"

namespace strevo {
namespace {

// Runs first in its own process: nothing has initialised the library yet.
TEST(Library, CallsBeforeInitFailWithInitError) {
    // The error is cleared first, so the ErrorInit read afterwards can only have been set by the
    // call in between.
    SetLastError(ErrorNone);
    EXPECT_EQ(Strevo_Free(), 0);
    EXPECT_EQ(GetLastError(), ErrorInit);

    // 132457 is a handle number no channel was given. Before init the lookup reports ErrorInit for
    // it, and once initialised the same number gives ErrorHandle.
    SetLastError(ErrorNone);
    EXPECT_EQ(Strevo_ChannelGetState(132457), 0);
    EXPECT_EQ(GetLastError(), ErrorInit);

    // StreamFree overwrites the lookup's ErrorInit with ErrorHandle.
    SetLastError(ErrorNone);
    EXPECT_EQ(Strevo_StreamFree(0), 0);
    EXPECT_EQ(GetLastError(), ErrorHandle);
    EXPECT_EQ(Strevo_StreamFree(132457), 0);
    EXPECT_EQ(GetLastError(), ErrorHandle);

    SetLastError(ErrorNone);
    EXPECT_EQ(Strevo_StreamCreateFile("/nonexistent.mkv", 0, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ErrorInit);

    // A 2x2 picture with a pitch of 8 (2 pixels of 4 bytes) is well formed, so the failure comes
    // from the missing init and not from the arguments.
    const uint32_t pixels[4] = {};
    SetLastError(ErrorNone);
    EXPECT_EQ(Strevo_StreamCreatePicture(pixels, 2, 2, 8, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ErrorInit);
    SetLastError(ErrorNone);
    EXPECT_EQ(Strevo_ChannelSetPicture(132457, pixels, 2, 2, 8), 0);
    EXPECT_EQ(GetLastError(), ErrorInit);

    // Filled with a non-zero pattern so that the zeros below prove the failing call still writes
    // the struct.
    StrevoChannelInfo info;
    std::memset(&info, 0x5A, sizeof info);
    Strevo_ChannelGetInfo(132457, &info);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.frameRate, 0.0f);
    EXPECT_EQ(GetLastError(), ErrorInit);
}

// Needs an uninitialised library at the start, or the first window would not be stored. It ends
// with the library initialised.
TEST(Library, InitStoresWindowOnceAndFreeUninitialises) {
    EXPECT_EQ(Strevo_Init(0x1234, 0), 1);
    EXPECT_EQ(GetLastError(), ErrorNone);
    EXPECT_EQ(Library().defaultWindow.load(), 0x1234u);
    // A second Init keeps the first window.
    EXPECT_EQ(Strevo_Init(0x9999, 0), 1);
    EXPECT_EQ(Library().defaultWindow.load(), 0x1234u);
    // Only option 4097 changes it afterwards.
    EXPECT_EQ(Strevo_SetConfig(4097, 0x77), 0x77u);
    EXPECT_EQ(Library().defaultWindow.load(), 0x77u);

    EXPECT_EQ(Strevo_ChannelGetState(132457), 0);
    EXPECT_EQ(GetLastError(), ErrorHandle);

    // A successful Free also replaces the ErrorHandle left by the lookup above with ErrorNone.
    EXPECT_EQ(Strevo_Free(), 1);
    EXPECT_EQ(GetLastError(), ErrorNone);
    EXPECT_EQ(Strevo_Free(), 0);
    EXPECT_EQ(GetLastError(), ErrorInit);
    // Window 0 stays 0: X11 has no per-thread active window.
    EXPECT_EQ(Strevo_Init(0, 0), 1);
    EXPECT_EQ(Library().defaultWindow.load(), 0u);
}

// result is what Strevo_SetConfig returns, which can differ from what is stored: mixer16 returns
// 16 but stores 15.
struct ConfigCase {
    const char *label;
    uint32_t option, value, result;
    int32_t kind, mixer;  // expected settings afterwards; -1: not checked
};

class LibraryConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(LibraryConfig, StoresAndReturns) {
    const ConfigCase &c = GetParam();
    // No case expects a write to store 5, so a setting that still reads 5 was left untouched.
    Library().rendererKind = 5;
    Library().mixerStreams = 5;
    EXPECT_EQ(Strevo_SetConfig(c.option, c.value), c.result);
    if (c.kind >= 0) {
        EXPECT_EQ(Library().rendererKind.load(), c.kind);
    }
    if (c.mixer >= 0) {
        EXPECT_EQ(Library().mixerStreams.load(), c.mixer);
    }
    // The settings are shared by the whole process, so later tests would otherwise see this case's
    // values.
    Library().rendererKind = 1;
    Library().mixerStreams = 1;
}

// A renderer kind out of range (0, 9, 0xFFFFFFFF) falls back to 1, while the mixer count is
// clamped to 1..15 as unsigned, so 0xFFFFFFFF becomes 15 and not 1. An unknown option returns its
// own number, 4100, instead of the value 5. Labels become test names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryConfig,
    ::testing::Values(ConfigCase{"kind0", 4096, 0, 0, 1, 5}, ConfigCase{"kind9", 4096, 9, 9, 1, 5},
                      ConfigCase{"kind7", 4096, 7, 7, 7, 5},
                      ConfigCase{"kindNegative", 4096, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 5},
                      ConfigCase{"mixer0", 4098, 0, 0, 5, 1}, ConfigCase{"mixer16", 4098, 16, 16, 5, 15},
                      ConfigCase{"mixer15", 4098, 15, 15, 5, 15}, ConfigCase{"mixer3", 4098, 3, 3, 5, 3},
                      ConfigCase{"mixerNegative", 4098, 0xFFFFFFFFu, 0xFFFFFFFFu, 5, 15},
                      ConfigCase{"unknownOption", 4100, 5, 4100, 5, 5}),
    [](const auto &p) { return std::string(p.param.label); });

}  // namespace
}  // namespace strevo
