// CopyFrameToSurface against a surface in plain memory.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/presentation.h"
#include "strevo.h"
#include "test_util.h"

namespace strevo {
namespace {

// A surface in memory with a configurable lock result; counts locks and unlocks. A negative pitch
// describes rows stored bottom up: row 0 is the last row of the memory.
struct MemorySurface {
    StrevoSurface base;  // first member, as an application embeds it
    std::vector<uint8_t> memory;
    uint32_t width, height;
    int32_t pitch;
    int32_t lockResult = 0;
    bool giveMemory = true;
    int locks = 0, unlocks = 0;
    uint32_t flagsSeen = 0, sizeSeen = 0;

    MemorySurface(uint32_t w, uint32_t h, int32_t p)
        : memory(static_cast<size_t>(p < 0 ? -int64_t{p} : p) * h + 64, 0xEE), width(w), height(h),
          pitch(p) {
        base.Lock = [](StrevoSurface *self, StrevoSurfaceDesc *desc, uint32_t flags) -> int32_t {
            auto *s = reinterpret_cast<MemorySurface *>(self);
            ++s->locks;
            s->flagsSeen = flags;
            s->sizeSeen = desc->dwSize;
            desc->dwWidth = s->width;
            desc->dwHeight = s->height;
            desc->lPitch = s->pitch;
            desc->lpSurface = s->giveMemory ? s->First() : nullptr;
            return s->lockResult;
        };
        base.Unlock = [](StrevoSurface *self) -> int32_t {
            ++reinterpret_cast<MemorySurface *>(self)->unlocks;
            return 0;
        };
    }
    uint8_t *First() {
        return pitch >= 0 ? memory.data()
                          : memory.data() + static_cast<size_t>(height - 1) * static_cast<size_t>(-int64_t{pitch});
    }
    const uint8_t *Row(uint32_t i) { return First() + static_cast<ptrdiff_t>(i) * pitch; }
    bool Untouched() const {
        for (uint8_t b : memory)
            if (b != 0xEE) return false;
        return true;
    }
};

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
