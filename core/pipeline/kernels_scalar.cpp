// The reference routines of the frame pipeline: a direct reading of the tables and rules, one
// pixel at a time. The vector routines are checked against these byte for byte.
#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "pipeline/color_tables.h"
#include "pipeline/kernels.h"

namespace strevo::scalar {

namespace {

// Two rows sharing chroma, whatever the chroma layout: chroma(i) gives the terms of chroma sample i.
template <typename ChromaAt>
inline void Rows420(const uint8_t *y0, const uint8_t *y1, uint8_t *out0, uint8_t *out1,
                    int32_t width, ChromaAt chroma) {
    // Each step covers the two columns that share a chroma sample. With an odd width the last
    // sample serves one pixel: for width 5, x = 4 uses chroma(2) and pair is false, so neither
    // y[5] nor a sixth output pixel is touched. A null y1 means a lone last row, and out1 is then
    // not written.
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
    // U and V alternate in one row, so sample i sits at bytes 2i and 2i + 1.
    Rows420(y0, y1, out0, out1, width,
            [uv](int32_t i) { return LookupChroma(uv[2 * i], uv[2 * i + 1]); });
}

namespace {
// Converts the left pixel x and the right pixel half + x of each row, then mixes them.
template <typename ChromaAt>
inline void MixRows420(const uint8_t *y0, const uint8_t *y1, uint8_t *out0, uint8_t *out1, int32_t half,
                       int32_t view, ChromaAt chroma) {
    // The chroma index of the right view comes from its column in the full row, not from its own
    // start. With half = 5, right pixel 0 is column 5 and uses chroma sample 2, the same one as
    // left pixel 4. A null y1 ends the loop after the first row.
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

void I444MixRow(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *out, int32_t half, int32_t view) {
    // Chroma has full width here, so both views index it with the same column as their luma.
    for (int32_t x = 0; x < half; ++x) {
        uint8_t left[4], right[4];
        YuvPixel(y[x], LookupChroma(u[x], v[x]), left);
        YuvPixel(y[half + x], LookupChroma(u[half + x], v[half + x]), right);
        MixPixel(out + 4 * x, left, right, view, false);
    }
}

void Yuy2Row(const uint8_t *src, uint8_t *out, int32_t width) {
    // Four source bytes hold luma, U, luma, V for two pixels. An odd width still reads src[3] of
    // the last group, so the source row must hold that group whole.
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
        // The low byte comes first. The five-bit fields start at bits 0, 5 and 10 and each moves
        // to bits 3 to 7 of its output byte; bit 15 is masked away. For example 0x7FFF becomes
        // 248, 248, 248.
        const uint32_t w = static_cast<uint32_t>(src[0] | (src[1] << 8));
        out[0] = static_cast<uint8_t>(src[0] << 3);
        out[1] = static_cast<uint8_t>((w >> 2) & 0xF8);
        out[2] = static_cast<uint8_t>((w >> 7) & 0xF8);
        out[3] = 255;
    }
}

void Rgb565Row(const uint8_t *src, uint8_t *out, int32_t width) {
    for (int32_t x = 0; x < width; ++x, src += 2, out += 4) {
        // Green has six bits here, from bit 5 to bit 10, so it keeps two low zero bits instead of
        // three: 0xFFFF becomes 248, 252, 248.
        const uint32_t w = static_cast<uint32_t>(src[0] | (src[1] << 8));
        out[0] = static_cast<uint8_t>(src[0] << 3);
        out[1] = static_cast<uint8_t>((w >> 3) & 0xFC);
        out[2] = static_cast<uint8_t>(src[1] & 0xF8);
        out[3] = 255;
    }
}

namespace {
// Sets the channels of mask (bytes of a pixel) in p from q.
inline void TakeChannels(uint8_t *p, const uint8_t *q, uint32_t mask) {
    // Stops before byte 3, so alpha stays as it is whatever the mask holds; the callers settle
    // alpha themselves.
    for (int b = 0; b < 3; ++b)
        if (mask & (0xFFu << (8 * b))) p[b] = q[b];
}

// An unweighted mean, rounded down: 10, 11, 11 gives 10. A vector version has to truncate in the
// same way.
inline uint8_t GrayOf(const uint8_t *p) { return static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3); }

inline void GrayPixel(uint8_t *p, int32_t view) {
    // The grey value is taken before any channel of p changes; otherwise later channels would
    // average values already replaced.
    const uint8_t g[4] = {GrayOf(p), GrayOf(p), GrayOf(p), 0};
    TakeChannels(p, g, GrayChannels(view));
}
}  // namespace

void MixPixel(uint8_t *dst, const uint8_t *first, const uint8_t *second, int32_t view, bool gray) {
    // The result is built in a local copy, so dst may be the same pixel as first or second. The
    // in-place pseudo mixes depend on this.
    uint8_t p[4] = {first[0], first[1], first[2], first[3]};
    TakeChannels(p, second, SecondViewChannels(view));
    // The more opaque view decides alpha. The grey step comes after the mix, so it averages
    // channels that may stem from both views.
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
    // The two runs must not overlap. Greying then works in place on the copy and leaves src
    // unchanged.
    std::memcpy(dst, src, 4 * pixels);
    if (gray) Grayscale(dst, pixels, view);
}

// Nothing to wait for, as the scalar routines use ordinary stores even when asked to stream; the
// function fills its slot in the table.
void StreamFence() {}

void MirrorRow(uint8_t *row, size_t pixels) {
    // The ends move towards each other and a middle pixel stays put. With 5 pixels it swaps 0 with
    // 4 and 1 with 3, then stops at i = 2, j = 3. Zero or one pixel swaps nothing, and the test
    // avoids subtracting from an unsigned zero.
    for (size_t i = 0, j = pixels; i + 1 < j; ++i) {
        --j;
        uint8_t t[4];
        std::memcpy(t, row + 4 * i, 4);
        std::memcpy(row + 4 * i, row + 4 * j, 4);
        std::memcpy(row + 4 * j, t, 4);
    }
}

// The two runs must not overlap.
void SwapRuns(uint8_t *a, uint8_t *b, size_t pixels) { std::swap_ranges(a, a + 4 * pixels, b); }

void DuboisPixel(uint8_t *dst, const uint8_t *first, const uint8_t *second, const DuboisMatrix &m, bool gray) {
    // Inputs in the matrix's order: the first view's red, green, blue, then the second view's.
    int32_t in[6] = {first[2], first[1], first[0], second[2], second[1], second[0]};
    // Each view is greyed on its own before the matrix, unlike MixPixel, which greys the mixed
    // result.
    if (gray) {
        in[0] = in[1] = in[2] = GrayOf(first);
        in[3] = in[4] = in[5] = GrayOf(second);
    }
    uint8_t p[4];
    for (int c = 0; c < 3; ++c) {
        int32_t sum = 0;
        for (int k = 0; k < 6; ++k) sum += m[c][k] * in[k];
        // Coefficients carry 16 fraction bits, so 65536 stands for 1. The shift rounds down, and
        // clamping must come before the narrowing, or a sum of -1 would turn into 255. Row c runs
        // red, green, blue while the pixel stores blue first, hence 2 - c.
        p[2 - c] = static_cast<uint8_t>(std::clamp(sum >> 16, 0, 255));
    }
    p[3] = std::max(first[3], second[3]);
    std::memcpy(dst, p, 4);
}

void DuboisMix(uint8_t *dst, const uint8_t *first, const uint8_t *second, size_t pixels, const DuboisMatrix &m,
               bool gray) {
    for (size_t i = 0; i < pixels; ++i) DuboisPixel(dst + 4 * i, first + 4 * i, second + 4 * i, m, gray);
}

namespace {
// Runs backwards so that pixel p - 7 is still unchanged when pixel p reads it.
template <typename MixOne>
void Pseudo(uint8_t *pixels, size_t count, bool swap, MixOne mix) {
    // Stands in for the missing neighbour of the first kPseudoShift pixels. Its alpha of 0 leaves
    // the pixel's own alpha in place, because the mixes keep the larger one.
    static constexpr uint8_t kBlank[4] = {0, 0, 0, 0};
    for (size_t p = count; p-- > 0;) {
        uint8_t *here = pixels + 4 * p;
        const uint8_t *before = p >= kPseudoShift ? pixels + 4 * (p - kPseudoShift) : kBlank;
        // swap only changes which pixel counts as the first view; the result lands in here either
        // way.
        if (swap) mix(here, before, here);
        else mix(here, here, before);
    }
}
}  // namespace

void PseudoMix(uint8_t *pixels, size_t count, int32_t view, bool gray, bool swap) {
    Pseudo(pixels, count, swap,
           [=](uint8_t *d, const uint8_t *a, const uint8_t *b) { MixPixel(d, a, b, view, gray); });
}

void PseudoDubois(uint8_t *pixels, size_t count, const DuboisMatrix &m, bool gray, bool swap) {
    Pseudo(pixels, count, swap,
           [&m, gray](uint8_t *d, const uint8_t *a, const uint8_t *b) { DuboisPixel(d, a, b, m, gray); });
}

void CancelCrosstalk(uint8_t *dstA, uint8_t *dstB, const uint8_t *a, const uint8_t *b, size_t pixels,
                     const CrosstalkTable &table) {
    const uint8_t *level = table.level;
    for (size_t i = 0; i < pixels; ++i) {
        // Both pixels are copied before anything is written, so dstA and dstB may be a and b
        // themselves. Without the copies, the second output would read channels already corrected
        // by the first.
        uint8_t p[4], q[4];
        std::memcpy(p, a + 4 * i, 4);
        std::memcpy(q, b + 4 * i, 4);
        uint8_t *outA = dstA + 4 * i;
        // The table is indexed by own value times 256 plus the other view's value; the second
        // output swaps the two roles. Alpha passes through unchanged.
        for (int c = 0; c < 3; ++c) outA[c] = level[(p[c] << 8) | q[c]];
        outA[3] = p[3];
        if (dstB != nullptr) {
            uint8_t *outB = dstB + 4 * i;
            for (int c = 0; c < 3; ++c) outB[c] = level[(q[c] << 8) | p[c]];
            outB[3] = q[3];
        }
    }
}

}  // namespace strevo::scalar

namespace strevo {

namespace {
// sRGB's transfer function, exactly.
double DecodeSrgb(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
// The inverse of DecodeSrgb, also for values from 0 to 1.
double EncodeSrgb(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }
}  // namespace

void FillCrosstalkTable(CrosstalkTable *table, double fraction) {
    const double c = std::clamp(fraction, 0.0, 0.5);
    double linear[256];
    for (int i = 0; i < 256; ++i) linear[i] = DecodeSrgb(i / 255.0);
    for (int own = 0; own < 256; ++own) {
        // Light is lifted by c so that subtracting up to c of the other view cannot go below
        // black. White stays at 1, and black against white lands on 0, but black against black
        // rises to c: with c = 0.1 entry (0, 0) becomes 89. With c = 0 each value maps to itself.
        // The clamp below only has to catch rounding in the arithmetic.
        const double kept = linear[own] * (1.0 - c) + c;
        for (int other = 0; other < 256; ++other) {
            const double l = std::clamp(kept - c * linear[other], 0.0, 1.0);
            table->level[(own << 8) | other] = static_cast<uint8_t>(std::lround(255.0 * EncodeSrgb(l)));
        }
    }
    // Gives the spare bytes after the 65536 entries a defined value, since a vector lookup may
    // load a whole 32-bit word at the last index.
    std::memset(table->level + 65536, 0, sizeof(table->level) - 65536);
}

namespace scalar {

uint32_t RemapPixel(const uint8_t *src, ptrdiff_t stride, int32_t width, int32_t height, int32_t u, int32_t v,
                    bool wrap) {
    // A negative u marks a pixel with no source and gives opaque black. v is not tested, so for
    // other pixels both coordinates must lie inside the image.
    if (u < 0) return 0xFF000000u;
    const int32_t x0 = u >> 16, y0 = v >> 16;
    // The right neighbour of the last column is column 0 when the image wraps, otherwise the last
    // column again. Rows never wrap.
    const int32_t x1 = x0 + 1 < width ? x0 + 1 : (wrap ? 0 : width - 1);
    const int32_t y1 = y0 + 1 < height ? y0 + 1 : height - 1;
    // Coordinates have 16 fraction bits, of which the top 7 are used: u = 0x18000 is column 1.5,
    // giving x0 = 1 and fx = 64.
    const uint32_t fx = (static_cast<uint32_t>(u) >> 9) & 127, fy = (static_cast<uint32_t>(v) >> 9) & 127;
    const uint8_t *r0 = src + stride * y0, *r1 = src + stride * y1;
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        // Each pass rounds back to 8 bits, and vector versions must round at the same two points
        // to match. Values 10 and 21 with fx = 64 give (640 + 1344 + 64) >> 7 = 16. The largest
        // term, 255 * 128 + 64 = 32704, fits a 16-bit lane.
        const uint32_t top = (r0[4 * x0 + c] * (128 - fx) + r0[4 * x1 + c] * fx + 64) >> 7;
        const uint32_t bottom = (r1[4 * x0 + c] * (128 - fx) + r1[4 * x1 + c] * fx + 64) >> 7;
        out |= ((top * (128 - fy) + bottom * fy + 64) >> 7) << (8 * c);
    }
    return out;
}

void RemapRow(uint8_t *dst, const uint8_t *src, ptrdiff_t stride, int32_t width, int32_t height, const int32_t *uv,
              int32_t count, bool wrap) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = RemapPixel(src, stride, width, height, uv[2 * i], uv[2 * i + 1], wrap);
        std::memcpy(dst + 4 * i, &p, 4);
    }
}

void AreaSums(uint32_t *sums, const uint8_t *src, ptrdiff_t stride, const uint16_t *weights, int32_t count,
              size_t samples) {
    // Cleared first because the rows are accumulated one after another; a count of 0 leaves zeros.
    // The sums are neither rounded nor shifted, and they stay exact while the weights total at
    // most 16843009.
    for (size_t s = 0; s < samples; ++s) sums[s] = 0;
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t *row = src + k * stride;
        const uint32_t w = weights[k];
        for (size_t s = 0; s < samples; ++s) sums[s] += w * row[s];
    }
}

void AreaRow(uint8_t *dst, const uint8_t *src, ptrdiff_t stride, const uint16_t *weights, int32_t count,
             size_t samples) {
    for (size_t s = 0; s < samples; ++s) {
        uint32_t sum = 0;
        for (int32_t k = 0; k < count; ++k) sum += static_cast<uint32_t>(weights[k]) * src[k * stride + static_cast<ptrdiff_t>(s)];
        // Weights totalling 16384 keep brightness: 100 * 16384 becomes 25600, then 100. The two
        // roundings are not the same as one: a sum of 8160 gives 128 and then 1, where a single
        // rounded shift by 14 would give 0.
        dst[s] = static_cast<uint8_t>((((sum + 32) >> 6) + 128) >> 8);
    }
}

void SqueezeRows(uint8_t *dst, const uint8_t *src, ptrdiff_t stride, const uint16_t *weights, int32_t count,
                 size_t samples) {
    for (size_t s = 0; s < samples; ++s) {
        // Starts at half of 256 to round to nearest. The weights should total 256; a larger total
        // can pass 255 and wrap in the narrowing.
        uint32_t sum = 128;
        for (int32_t k = 0; k < count; ++k) sum += static_cast<uint32_t>(weights[k]) * src[k * stride + static_cast<ptrdiff_t>(s)];
        dst[s] = static_cast<uint8_t>(sum >> 8);
    }
}

void BlendRows(uint8_t *dst, const uint8_t *a, const uint8_t *b, size_t bytes, uint32_t f, bool /*stream*/) {
    // f runs from 0 to 256, and the ends return a or b exactly. Above 256 the unsigned subtraction
    // would wrap.
    const uint32_t g = 256 - f;
    for (size_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>((a[i] * g + b[i] * f + 128u) >> 8);
}

void HalveRow(uint8_t *dst, const uint8_t *src, int32_t n, bool /*stream*/) {
    for (int32_t x = 0; x < n; ++x)
        for (int c = 0; c < 4; ++c) {
            // Averages source pixels 2x and 2x + 1 of a single row, with halves rounded up, so src
            // must hold 2n pixels.
            const size_t i = 8 * static_cast<size_t>(x) + static_cast<size_t>(c);
            dst[4 * static_cast<size_t>(x) + static_cast<size_t>(c)] = static_cast<uint8_t>((src[i] + src[i + 4] + 1) >> 1);
        }
}

void ScaleRow(uint8_t *dst, const uint8_t *src, const ScaleTap *taps, int32_t n) {
    for (int32_t x = 0; x < n; ++x) {
        const ScaleTap &t = taps[x];
        const uint8_t *a = src + 4 * static_cast<size_t>(t.i0), *b = src + 4 * static_cast<size_t>(t.i1);
        uint8_t *d = dst + 4 * static_cast<size_t>(x);
        // At weight 0 the blend would give a as well, since (256a + 128) >> 8 = a; the shortcut
        // just avoids reading b.
        for (int c = 0; c < 4; ++c)
            d[c] = t.f == 0 ? a[c] : static_cast<uint8_t>((a[c] * (256 - t.f) + b[c] * t.f + 128u) >> 8);
    }
}

void SelectPixels(uint8_t *dst, const uint8_t *first, const uint8_t *second, int32_t n, int32_t firstAt,
                  bool /*stream*/) {
    // firstAt is the column parity that shows the first view: 0 for even columns, 1 for odd.
    // Pixels keep their column, and memmove allows dst to be one of the sources.
    for (int32_t x = 0; x < n; ++x) {
        const size_t at = 4 * static_cast<size_t>(x);
        std::memmove(dst + at, ((x & 1) == firstAt ? first : second) + at, 4);
    }
}

void BlendOverlay(uint8_t *dst, const uint8_t *src, size_t n) {
    for (size_t i = 0; i < n; ++i, dst += 4, src += 4) {
        const uint32_t a = src[3];
        // A fully transparent source pixel leaves dst alone, even if its colour bytes are not
        // zero.
        if (a == 0) continue;
        const uint32_t keep = 255 - a;
        for (int c = 0; c < 4; ++c) {
            // Source colours are added unscaled, so they must already be multiplied by alpha. The
            // two shifts divide by 255 with rounding: dst 200 with keep 128 gives t = 25728 and
            // then 100, for 25600 / 255 = 100.4. The cap matters when a colour exceeds its alpha.
            const uint32_t t = dst[c] * keep + 128;
            const uint32_t v = src[c] + ((t + (t >> 8)) >> 8);
            dst[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
}

void HalveLuma(const uint8_t *a, const uint8_t *b, int32_t n, uint8_t *out) {
    // Each output is the rounded mean of a 2 x 2 block, so both rows must hold 2n samples.
    for (int32_t x = 0; x < n; ++x)
        out[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
}

uint32_t BlockSad(const uint8_t *a, const uint8_t *b, int32_t stride) {
    // The total is at most 64 * 255 = 16320. Both blocks step by the same stride.
    uint32_t sum = 0;
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c) sum += static_cast<uint32_t>(std::abs(a[r * stride + c] - b[r * stride + c]));
    return sum;
}

void BlockCosts(const uint8_t *a, const uint8_t *b, int32_t stride, int32_t dx0, int32_t dx1, int32_t /*room*/,
                uint32_t *costs) {
    // Both ends are included and costs starts at dx0: a range of -2 to 3 fills six entries, and
    // dx1 below dx0 fills none. b must be readable from b + dx0 to b + dx1 + 7 in all 8 rows.
    for (int32_t dx = dx0; dx <= dx1; ++dx) costs[dx - dx0] = BlockSad(a, b + dx, stride);
}

}  // namespace scalar

// Constant initialisation makes the table ready before any dynamic initialiser runs, so early
// callers of the dispatcher can use it.
constinit const PipelineKernels kScalarKernels = {
    .name = "scalar",
    .i420Rows = scalar::I420Rows,
    .nv12Rows = scalar::Nv12Rows,
    .i420MixRows = scalar::I420MixRows,
    .nv12MixRows = scalar::Nv12MixRows,
    .i444MixRow = scalar::I444MixRow,
    .yuy2Row = scalar::Yuy2Row,
    .rgb24Row = scalar::Rgb24Row,
    .rgb555Row = scalar::Rgb555Row,
    .rgb565Row = scalar::Rgb565Row,
    .anaglyphMix = scalar::AnaglyphMix,
    .duboisMix = scalar::DuboisMix,
    .copyRun = scalar::CopyRun,
    .streamFence = scalar::StreamFence,
    .grayscale = scalar::Grayscale,
    .mirrorRow = scalar::MirrorRow,
    .swapRuns = scalar::SwapRuns,
    .pseudoMix = scalar::PseudoMix,
    .pseudoDubois = scalar::PseudoDubois,
    .cancelCrosstalk = scalar::CancelCrosstalk,
    .remapRow = scalar::RemapRow,
    .areaSums = scalar::AreaSums,
    .areaRow = scalar::AreaRow,
    .squeezeRows = scalar::SqueezeRows,
    .blendRows = scalar::BlendRows,
    .halveRow = scalar::HalveRow,
    .scaleRow = scalar::ScaleRow,
    .selectPixels = scalar::SelectPixels,
    .blendOverlay = scalar::BlendOverlay,
    .halveLuma = scalar::HalveLuma,
    .blockCosts = scalar::BlockCosts,
};

}  // namespace strevo
