// Strevo_Pointer2DDraw against a caller's surface in plain memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../pipeline/test_util.h"
#include "strevo.h"
#include "memory_surface.h"

namespace strevo {
namespace {

TEST(Pointer2DDraw, CopiesRowsInOrderAndUnlocks) {
    const uint32_t w = 5, h = 3;
    const auto pixels = test::RandomBytes(4 * w * h, 9);
    MemorySurface s(w, h, 4 * w + 12);
    EXPECT_EQ(Strevo_Pointer2DDraw(pixels.data(), 0, &s.base), 1);
    EXPECT_EQ(s.locks, 1);
    EXPECT_EQ(s.unlocks, 1);
    EXPECT_EQ(s.flagsSeen, STREVO_DDLOCK_WAIT);
    EXPECT_EQ(s.sizeSeen, sizeof(StrevoSurfaceDesc));
    for (uint32_t i = 0; i < h; ++i) {
        EXPECT_EQ(0, std::memcmp(s.Row(i), pixels.data() + 4 * w * i, 4 * w)) << i;
        for (int32_t b = 4 * w; b < s.pitch; ++b) EXPECT_EQ(s.Row(i)[b], 0xEE);
    }
}

TEST(Pointer2DDraw, FailuresTouchNothing) {
    const auto pixels = test::RandomBytes(64, 9);
    MemorySurface s(2, 2, 8);
    EXPECT_EQ(Strevo_Pointer2DDraw(nullptr, 0, &s.base), 0);
    EXPECT_EQ(Strevo_Pointer2DDraw(pixels.data(), 0, nullptr), 0);
    EXPECT_EQ(s.locks, 0);
    // A failed lock is reported as a failure, and the surface is not unlocked.
    s.lockResult = -2005532222;
    EXPECT_EQ(Strevo_Pointer2DDraw(pixels.data(), 0, &s.base), 0);
    EXPECT_EQ(s.unlocks, 0);
    // A lock without memory is undone.
    s.lockResult = 0;
    s.giveMemory = false;
    EXPECT_EQ(Strevo_Pointer2DDraw(pixels.data(), 0, &s.base), 0);
    EXPECT_EQ(s.unlocks, 1);
    // A pitch shorter than a row is refused and undone.
    s.giveMemory = true;
    s.pitch = 4;
    EXPECT_EQ(Strevo_Pointer2DDraw(pixels.data(), 0, &s.base), 0);
    EXPECT_EQ(s.unlocks, 2);
    EXPECT_TRUE(s.Untouched());
    StrevoSurface broken{nullptr, nullptr};
    EXPECT_EQ(Strevo_Pointer2DDraw(pixels.data(), 0, &broken), 0);
}

// A bottom-up surface: the caller's rows land at lpSurface + i x pitch, upward in memory.
TEST(Pointer2DDraw, NegativePitchSurface) {
    const uint32_t w = 4, h = 3;
    const auto pixels = test::RandomBytes(4 * w * h, 11);
    MemorySurface s(w, h, -(4 * static_cast<int32_t>(w)));
    EXPECT_EQ(Strevo_Pointer2DDraw(pixels.data(), 0, &s.base), 1);
    EXPECT_EQ(s.unlocks, 1);
    for (uint32_t i = 0; i < h; ++i)
        EXPECT_EQ(0, std::memcmp(s.Row(i), pixels.data() + 4 * w * i, 4 * w)) << i;
    // A negative pitch whose magnitude is below a row stays refused.
    MemorySurface narrow(w, h, -(4 * static_cast<int32_t>(w) - 4));
    EXPECT_EQ(Strevo_Pointer2DDraw(pixels.data(), 0, &narrow.base), 0);
    EXPECT_EQ(narrow.unlocks, 1);
    EXPECT_TRUE(narrow.Untouched());
}

}  // namespace
}  // namespace strevo
