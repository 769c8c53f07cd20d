// A caller's surface in plain memory, for the tests of the copy into a caller's surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "strevo.h"

namespace strevo {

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

}  // namespace strevo
