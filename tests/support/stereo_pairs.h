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

// A soft fractal, as films have in them: the Mandelbrot set's outside near its edge, coloured by a
// smooth escape count (gradients with fine detail where the set's edge runs), the set itself dark,
// dimmed to `brightness` (0..1). The valley between the set's main body and the bulb on its left
// runs across the picture, its middle at row `middle`, its sides above and below; the picture is
// `across` wide on the complex plane. RGB, three bytes per pixel, w x h.
inline std::vector<uint8_t> SoftFractal(int32_t w, int32_t h, float brightness, int32_t middle, double across) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    const double cx = -0.7475, cy = 0.105, scale = across / w;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double re0 = cx - (y - middle) * scale, im0 = cy + (x - w / 2) * scale;
            double re = 0, im = 0;
            int n = 0;
            for (; n < 200 && re * re + im * im < 256.0; ++n) {
                const double t = re * re - im * im + re0;
                im = 2 * re * im + im0;
                re = t;
            }
            uint8_t *p = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
            if (n == 200) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            const double mu = n + 1 - std::log2(std::log(re * re + im * im) / 2);
            const double phase = 0.12 * mu;
            const double r = 0.5 + 0.5 * std::sin(phase), g = 0.5 + 0.5 * std::sin(phase + 2.1),
                         b = 0.5 + 0.5 * std::sin(phase + 4.2);
            p[0] = static_cast<uint8_t>(std::lround(255.0 * brightness * r));
            p[1] = static_cast<uint8_t>(std::lround(255.0 * brightness * g));
            p[2] = static_cast<uint8_t>(std::lround(255.0 * brightness * b));
        }
    return rgb;
}

// The brightness (BT.601 luma, full range) of an RGB picture.
inline std::vector<uint8_t> Luma(const std::vector<uint8_t> &rgb) {
    std::vector<uint8_t> y(rgb.size() / 3);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<uint8_t>(
            std::lround(0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2]));
    return y;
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
