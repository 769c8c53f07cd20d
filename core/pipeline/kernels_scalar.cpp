// The reference routines of the frame pipeline: a direct reading of the tables and rules, one
// pixel at a time. The vector routines are checked against these byte for byte.
#include <algorithm>
#include <cstring>

#include "pipeline/color_tables.h"
#include "pipeline/kernels.h"

namespace strevo::scalar {

namespace {

// Two rows sharing chroma, whatever the chroma layout: chroma(i) gives the terms of chroma sample i.
template <typename ChromaAt>
inline void Rows420(const uint8_t *y0, const uint8_t *y1, uint8_t *out0, uint8_t *out1,
                    int32_t width, ChromaAt chroma) {
    for (int32_t x = 0; x < width; x += 2) {
        const ChromaTerms c = chroma(x / 2);
        const bool pair = x + 1 < width;
        YuvPixel(y0[x], c, out0 + 4 * x);
        if (pair) YuvPixel(y0[x + 1], c, out0 + 4 * x + 4);
        if (y1 != nullptr) {
            YuvPixel(y1[x], c, out1 + 4 * x);
            if (pair) YuvPixel(y1[x + 1], c, out1 + 4 * x + 4);
        }
    }
}

}  // namespace

void I420Rows(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
              uint8_t *out0, uint8_t *out1, int32_t width) {
    Rows420(y0, y1, out0, out1, width, [u, v](int32_t i) { return LookupChroma(u[i], v[i]); });
}

void Nv12Rows(const uint8_t *y0, const uint8_t *y1, const uint8_t *uv, uint8_t *out0,
              uint8_t *out1, int32_t width) {
    Rows420(y0, y1, out0, out1, width,
            [uv](int32_t i) { return LookupChroma(uv[2 * i], uv[2 * i + 1]); });
}

namespace {
// Converts the left pixel x and the right pixel half + x of each row, then mixes them.
template <typename ChromaAt>
inline void MixRows420(const uint8_t *y0, const uint8_t *y1, uint8_t *out0, uint8_t *out1, int32_t half,
                       int32_t view, ChromaAt chroma) {
    for (int r = 0; r < 2; ++r) {
        const uint8_t *y = r == 0 ? y0 : y1;
        uint8_t *out = r == 0 ? out0 : out1;
        if (y == nullptr) break;
        for (int32_t x = 0; x < half; ++x) {
            uint8_t left[4], right[4];
            YuvPixel(y[x], chroma(x / 2), left);
            YuvPixel(y[half + x], chroma((half + x) / 2), right);
            MixPixel(out + 4 * x, left, right, view, false);
        }
    }
}
}  // namespace

void I420MixRows(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v, uint8_t *out0,
                 uint8_t *out1, int32_t half, int32_t view) {
    MixRows420(y0, y1, out0, out1, half, view, [u, v](int32_t i) { return LookupChroma(u[i], v[i]); });
}

void Nv12MixRows(const uint8_t *y0, const uint8_t *y1, const uint8_t *uv, uint8_t *out0, uint8_t *out1,
                 int32_t half, int32_t view) {
    MixRows420(y0, y1, out0, out1, half, view,
               [uv](int32_t i) { return LookupChroma(uv[2 * i], uv[2 * i + 1]); });
}

void Yuy2Row(const uint8_t *src, uint8_t *out, int32_t width) {
    for (int32_t x = 0; x < width; x += 2, src += 4, out += 8) {
        const ChromaTerms c = LookupChroma(src[1], src[3]);
        YuvPixel(src[0], c, out);
        if (x + 1 < width) YuvPixel(src[2], c, out + 4);
    }
}

void Rgb24Row(const uint8_t *src, uint8_t *out, int32_t width) {
    for (int32_t x = 0; x < width; ++x, src += 3, out += 4) {
        out[0] = src[0];
        out[1] = src[1];
        out[2] = src[2];
        out[3] = 255;
    }
}

// 16-bit pixels are widened by shifting alone: the low bits stay zero.
void Rgb555Row(const uint8_t *src, uint8_t *out, int32_t width) {
    for (int32_t x = 0; x < width; ++x, src += 2, out += 4) {
        const uint32_t w = static_cast<uint32_t>(src[0] | (src[1] << 8));
        out[0] = static_cast<uint8_t>(src[0] << 3);
        out[1] = static_cast<uint8_t>((w >> 2) & 0xF8);
        out[2] = static_cast<uint8_t>((w >> 7) & 0xF8);
        out[3] = 255;
    }
}

void Rgb565Row(const uint8_t *src, uint8_t *out, int32_t width) {
    for (int32_t x = 0; x < width; ++x, src += 2, out += 4) {
        const uint32_t w = static_cast<uint32_t>(src[0] | (src[1] << 8));
        out[0] = static_cast<uint8_t>(src[0] << 3);
        out[1] = static_cast<uint8_t>((w >> 3) & 0xFC);
        out[2] = static_cast<uint8_t>(src[1] & 0xF8);
        out[3] = 255;
    }
}

namespace {
inline void GrayPixel(uint8_t *p, int32_t view) {
    const auto g = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    p[0] = g;
    if (view == 1) p[1] = g;
    if (view == 2) p[2] = g;
}
}  // namespace

void MixPixel(uint8_t *dst, const uint8_t *first, const uint8_t *second, int32_t view, bool gray) {
    uint8_t p[4] = {first[0], first[1], first[2], first[3]};
    p[0] = second[0];
    if (view == 1) p[1] = second[1];
    if (view == 2) p[2] = second[2];
    p[3] = std::max(p[3], second[3]);
    if (gray) GrayPixel(p, view);
    std::memcpy(dst, p, 4);
}

void AnaglyphMix(uint8_t *dst, const uint8_t *first, const uint8_t *second, size_t pixels,
                 int32_t view, bool gray) {
    for (size_t i = 0; i < pixels; ++i) MixPixel(dst + 4 * i, first + 4 * i, second + 4 * i, view, gray);
}

void Grayscale(uint8_t *pixels, size_t count, int32_t view) {
    for (size_t i = 0; i < count; ++i) GrayPixel(pixels + 4 * i, view);
}

void CopyRun(uint8_t *dst, const uint8_t *src, size_t pixels, bool /*stream*/, bool gray, int32_t view) {
    std::memcpy(dst, src, 4 * pixels);
    if (gray) Grayscale(dst, pixels, view);
}

void StreamFence() {}

void MirrorRow(uint8_t *row, size_t pixels) {
    for (size_t i = 0, j = pixels; i + 1 < j; ++i) {
        --j;
        uint8_t t[4];
        std::memcpy(t, row + 4 * i, 4);
        std::memcpy(row + 4 * i, row + 4 * j, 4);
        std::memcpy(row + 4 * j, t, 4);
    }
}

void SwapRuns(uint8_t *a, uint8_t *b, size_t pixels) { std::swap_ranges(a, a + 4 * pixels, b); }

// Runs backwards so that pixel p - 7 is still unchanged when pixel p reads it.
void PseudoMix(uint8_t *pixels, size_t count, int32_t view, bool gray) {
    static constexpr uint8_t kBlank[4] = {0, 0, 0, 0};
    for (size_t p = count; p-- > 0;) {
        const uint8_t *second = p >= 7 ? pixels + 4 * (p - 7) : kBlank;
        MixPixel(pixels + 4 * p, pixels + 4 * p, second, view, gray);
    }
}

}  // namespace strevo::scalar

namespace strevo {

const PipelineKernels kScalarKernels = {
    "scalar",           scalar::I420Rows,    scalar::Nv12Rows,  scalar::I420MixRows, scalar::Nv12MixRows,
    scalar::Yuy2Row,
    scalar::Rgb24Row,   scalar::Rgb555Row,   scalar::Rgb565Row, scalar::AnaglyphMix,
    scalar::CopyRun,    scalar::StreamFence, scalar::Grayscale,  scalar::MirrorRow,   scalar::SwapRuns,  scalar::PseudoMix,
};

}  // namespace strevo
