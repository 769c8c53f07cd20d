// CopyFrameToSurface against a surface in plain memory.
#include <gtest/gtest.h>

#include <vector>

#include "memory_surface.h"
#include "pipeline/surface_copy.h"
#include "strevo.h"
#include "test_util.h"

namespace strevo {
namespace {

TEST(CopyFrameToSurface, RowOrderAndPitch) {
    const uint32_t w = 3, h = 4;
    const auto picture = test::RandomBytes(4 * w * h, 5);
    for (int32_t topDown : {1, 0}) {
        MemorySurface s(w, h, 4 * w + 20);  // a pitch larger than a row
        StrevoSurfaceDesc desc{sizeof(StrevoSurfaceDesc), w, h, s.pitch, s.memory.data()};
        CopyFrameToSurface(topDown, desc, picture.data());
        for (uint32_t i = 0; i < h; ++i) {
            const uint32_t source = topDown == 1 ? i : h - 1 - i;
            EXPECT_EQ(0, std::memcmp(s.Row(i), picture.data() + 4 * w * source, 4 * w)) << i;
            for (int32_t b = 4 * w; b < s.pitch; ++b) EXPECT_EQ(s.Row(i)[b], 0xEE) << "row " << i;
        }
    }
}

// A negative pitch is a surface stored bottom up: row i still lands at lpSurface + i x pitch.
TEST(CopyFrameToSurface, NegativePitchWritesRowsUpward) {
    const uint32_t w = 3, h = 4;
    const auto picture = test::RandomBytes(4 * w * h, 6);
    for (int32_t topDown : {1, 0}) {
        MemorySurface s(w, h, -(4 * static_cast<int32_t>(w) + 8));
        StrevoSurfaceDesc desc{sizeof(StrevoSurfaceDesc), w, h, s.pitch, s.First()};
        CopyFrameToSurface(topDown, desc, picture.data());
        for (uint32_t i = 0; i < h; ++i) {
            const uint32_t source = topDown == 1 ? i : h - 1 - i;
            EXPECT_EQ(0, std::memcmp(s.Row(i), picture.data() + 4 * w * source, 4 * w)) << i;
            for (uint32_t b = 4 * w; b < 4 * w + 8; ++b) EXPECT_EQ(s.Row(i)[b], 0xEE) << "row " << i;
        }
        // The bytes past the last row stay as they were.
        for (size_t b = 0; b < 64; ++b) EXPECT_EQ(s.memory[s.memory.size() - 1 - b], 0xEE);
    }
}

TEST(CopyFrameToSurface, UnusableDescriptionsCopyNothing) {
    const auto picture = test::RandomBytes(64, 5);
    MemorySurface s(4, 2, 16);
    StrevoSurfaceDesc desc{sizeof(StrevoSurfaceDesc), 4, 2, 8, s.memory.data()};  // rows would overlap
    CopyFrameToSurface(1, desc, picture.data());
    desc.lPitch = -8;  // overlapping rows stored bottom up
    CopyFrameToSurface(1, desc, picture.data());
    desc.lPitch = 16;
    CopyFrameToSurface(1, desc, nullptr);
    desc.lpSurface = nullptr;
    CopyFrameToSurface(1, desc, picture.data());
    EXPECT_TRUE(s.Untouched());
}

}  // namespace
}  // namespace strevo
