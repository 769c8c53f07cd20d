// Stereo pairs made at test time: two views cut from one textured scene at known offsets.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pipeline/disparity.h"

namespace strevo::test {

// A scene with detail at every scale: soft blobs and fine grain, one byte per pixel.
inline std::vector<uint8_t> Scene(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<float> v(static_cast<size_t>(w) * h, 0.0f);
    const int blobs = w * h / 1500;
    for (int k = 0; k < blobs; ++k) {
        const int32_t cx = static_cast<int32_t>(rng() % static_cast<uint32_t>(w));
        const int32_t cy = static_cast<int32_t>(rng() % static_cast<uint32_t>(h));
        const int32_t r = 3 + static_cast<int32_t>(rng() % 40);
        const float a = static_cast<float>(rng() % 120) - 60.0f;
        for (int32_t y = std::max(0, cy - 2 * r); y < std::min(h, cy + 2 * r); ++y)
            for (int32_t x = std::max(0, cx - 2 * r); x < std::min(w, cx + 2 * r); ++x) {
                const float d2 = static_cast<float>((x - cx) * (x - cx) + (y - cy) * (y - cy)) / static_cast<float>(r * r);
                v[static_cast<size_t>(y) * w + x] += a * std::exp(-d2);
            }
    }
    std::vector<uint8_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = static_cast<uint8_t>(std::clamp(128.0f + v[i] + static_cast<float>(rng() % 48) - 24.0f, 0.0f, 255.0f));
    return out;
}

struct Pair {
    int32_t w, h;
    std::vector<uint8_t> left, right;
};

// Views w x h cut from scene (sw wide): the left at (m, m); the right so that a point at x, y of
// the left lies at x + disparity(y), y + vertical in the right.
template <class Disparity>
inline Pair Cut(const std::vector<uint8_t> &scene, int32_t sw, int32_t w, int32_t h, int32_t m, Disparity disparity,
         int32_t vertical, int32_t pixelStride = 1) {
    Pair p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * pixelStride),
           std::vector<uint8_t>(static_cast<size_t>(w) * h * pixelStride)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = (static_cast<size_t>(y) * w + x) * pixelStride + (pixelStride > 1 ? 1 : 0);
            p.left[at] = scene[static_cast<size_t>(y + m) * sw + x + m];
            const int32_t ys = y + m - vertical;
            p.right[at] = scene[static_cast<size_t>(ys) * sw + x + m - disparity(ys - m)];
        }
    return p;
}

inline ViewPlane Plane(const std::vector<uint8_t> &v, int32_t w, int32_t h, int32_t pixelStride = 1) {
    ViewPlane p;
    p.base = v.data() + (pixelStride > 1 ? 1 : 0);
    p.pixelStride = pixelStride;
    p.rowStride = w * pixelStride;
    p.width = w;
    p.height = h;
    return p;
}

}  // namespace strevo::test
