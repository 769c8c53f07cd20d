// Small helpers of the pipeline tests: seeded random bytes and buffers with guard bytes around them.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace strevo::test {

inline void FillRandom(uint8_t *p, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng() >> 24);
}

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    FillRandom(v.data(), n, seed);
    return v;
}

// A buffer with kGuard bytes of a known pattern before and after the usable part, which may start
// at an odd offset from an aligned address.
class Guarded {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kPattern = 0xA5;
    Guarded(size_t size, size_t misalign = 0)
        : storage_(size + 2 * kGuard + misalign + 64, kPattern), size_(size) {
        auto base = reinterpret_cast<uintptr_t>(storage_.data()) + kGuard;
        base = (base + 63) & ~uintptr_t{63};
        data_ = reinterpret_cast<uint8_t *>(base) + misalign;
    }
    uint8_t *data() { return data_; }
    size_t size() const { return size_; }
    bool GuardsIntact() const {
        for (const uint8_t *p = storage_.data(); p < data_; ++p)
            if (*p != kPattern) return false;
        for (const uint8_t *p = data_ + size_; p < storage_.data() + storage_.size(); ++p)
            if (*p != kPattern) return false;
        return true;
    }

private:
    std::vector<uint8_t> storage_;
    uint8_t *data_;
    size_t size_;
};

}  // namespace strevo::test
