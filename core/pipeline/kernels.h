// The per-row and per-run routines of the frame pipeline, one table per instruction set. The
// scalar table is the reference: every other table must produce exactly its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "pipeline/stereo_layout.h"

namespace strevo {

enum class SimdLevel : int32_t { Scalar = 0, SSE2, AVX2, AVX512, Count };

// Ghost-busting of one display crosstalk: level[(own << 8) | other] is the level a colour channel at
// sRGB level own is shown at when the other view has level other at the same place, so that once
// the display leaks that fraction c of the other view into this one the eye sees own again:
//     out = own (1 - c) + c (1 - other)
// in linear light (levels decoded from sRGB, the result encoded back and rounded). Under a leak
// of c (each eye sees (1 - c) of its own view and c of the other) the other view's term cancels
// exactly and every level is seen as own (1 - 2c) + c: the same contrast and the same raised black
// everywhere, so nothing clips and no cancelled edge leaves a halo. One table holds decoding,
// formula and encoding, so a channel costs one lookup; four spare bytes let a vector gather read
// a 32-bit word at any entry.
struct CrosstalkTable {
    alignas(64) uint8_t level[65536 + 4];
};
// Fills the table for a crosstalk fraction c (0 <= c < 0.5).
void FillCrosstalkTable(CrosstalkTable *table, double fraction);

// Where a pixel of a scaled row lies in its source row: between pixels i0 and i1, f / 256 of the way
// to i1 (f 0..255). A scaler makes them once for a pair of sizes.
struct ScaleTap {
    int32_t i0, i1;
    uint32_t f;
};

struct PipelineKernels {
    const char *name;

    // Two output rows of a 4:2:0 frame that share one chroma row. y1 and out1 are null for the lone
    // last row of an odd height. Planar: one U and one V byte per two pixels; NV12: U, V pairs.
    // For an odd width the last pixel uses the chroma sample that covers it.
    void (*i420Rows)(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                     uint8_t *out0, uint8_t *out1, int32_t width);
    void (*nv12Rows)(const uint8_t *y0, const uint8_t *y1, const uint8_t *uv, uint8_t *out0,
                     uint8_t *out1, int32_t width);
    // The anaglyph (view 0..2, no grayscale) of two 4:2:0 rows holding a left and a right view side
    // by side, straight from the samples: output pixel x mixes frame pixels x and half + x, and
    // only the channels the mix keeps are computed. half must be even; the rows are 2 x half wide.
    void (*i420MixRows)(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                        uint8_t *out0, uint8_t *out1, int32_t half, int32_t view);
    void (*nv12MixRows)(const uint8_t *y0, const uint8_t *y1, const uint8_t *uv, uint8_t *out0,
                        uint8_t *out1, int32_t half, int32_t view);
    // The same anaglyph from one row of luma reduced to the chroma's resolution (a 4:2:0 frame
    // halved each way) and the frame's own chroma row: pixel x has luma y[x] and chroma u[x], v[x]
    // and mixes with pixel half + x. Each chroma sample is used as decoded, never scaled.
    void (*i444MixRow)(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *out, int32_t half,
                       int32_t view);
    // One row of Y0 U Y1 V groups; an odd width reads the whole last group and writes one pixel.
    void (*yuy2Row)(const uint8_t *src, uint8_t *out, int32_t width);
    void (*rgb24Row)(const uint8_t *src, uint8_t *out, int32_t width);
    void (*rgb555Row)(const uint8_t *src, uint8_t *out, int32_t width);
    void (*rgb565Row)(const uint8_t *src, uint8_t *out, int32_t width);

    // dst = anaglyph mix of first and second by channel copy (view 0..2: the second view gives
    // the view's secondChannels, the fourth byte is the larger of the two), then the grayscale
    // pass when gray is set. dst may be first or second itself; otherwise the runs do not overlap.
    void (*anaglyphMix)(uint8_t *dst, const uint8_t *first, const uint8_t *second, size_t pixels,
                        int32_t view, bool gray);
    // dst = Dubois anaglyph of first and second by matrix m (16.16, summed, shifted right 16,
    // clamped; the fourth byte is the larger of the two). gray: both views are first made gray,
    // each channel (blue + green + red) / 3. dst may be first or second itself.
    void (*duboisMix)(uint8_t *dst, const uint8_t *first, const uint8_t *second, size_t pixels,
                      const DuboisMatrix &m, bool gray);
    // Copies a run of pixels between two buffers that do not overlap, with the grayscale pass when
    // gray is set. stream writes around the cache (for pictures far larger than it); a frame that
    // streamed ends with streamFence before anyone reads what was written.
    void (*copyRun)(uint8_t *dst, const uint8_t *src, size_t pixels, bool stream, bool gray, int32_t view);
    void (*streamFence)();
    // The grayscale pass over a run of pixels, in place.
    void (*grayscale)(uint8_t *pixels, size_t count, int32_t view);
    // Reverses the pixel order of a row in place.
    void (*mirrorRow)(uint8_t *row, size_t pixels);
    // Exchanges two equal, non-overlapping runs of pixels.
    void (*swapRuns)(uint8_t *a, uint8_t *b, size_t pixels);
    // The pseudo-stereo mix of views 0..2 over a whole picture in place: pixel p takes its second
    // view channels from pixel p - 7; the first 7 pixels take them from a blank (all zero) pixel.
    // Then the grayscale pass when gray is set. swap exchanges the views: pixel p - 7 (or the
    // blank) is the first view and pixel p the second.
    void (*pseudoMix)(uint8_t *pixels, size_t count, int32_t view, bool gray, bool swap);
    // The same with Dubois's matrix.
    void (*pseudoDubois)(uint8_t *pixels, size_t count, const DuboisMatrix &m, bool gray, bool swap);
    // Ghost-busting of two runs of pixels at the same places of the two views: dstA = a with b's
    // leak cancelled, and, when dstB is not null, dstB = b with a's leak cancelled, each colour
    // channel through the table; the fourth byte is kept. Each destination may be its own source
    // (in place), otherwise the runs do not overlap.
    void (*cancelCrosstalk)(uint8_t *dstA, uint8_t *dstB, const uint8_t *a, const uint8_t *b, size_t pixels,
                            const CrosstalkTable &table);
    // One row of a remapped view: dst pixel i is the source picture (32-bit pixels, width x height,
    // rows stride bytes apart) sampled bilinearly at uv[2i], uv[2i + 1], its column and row in
    // 16.16 fixed point with 0 at the first pixel's centre. The column lies in [0, width << 16) and
    // the row in [0, (height - 1) << 16]; the right neighbour of the last column is the first one
    // when wrap is set (a picture all around the sphere), else the last column itself, and the
    // row below the last is the last. A column below 0 marks a pixel outside the picture: opaque
    // black. Weights are 1/128 of a pixel; each of the two passes rounds to 8 bits:
    //     top = (a (128 - fx) + b fx + 64) >> 7,  bottom likewise,  out = (top (128 - fy) + bottom fy + 64) >> 7
    void (*remapRow)(uint8_t *dst, const uint8_t *src, ptrdiff_t stride, int32_t width, int32_t height,
                     const int32_t *uv, int32_t count, bool wrap);

    // Area averaging down the rows: sums[s] = the sum over k < count of weights[k] x src[k x stride + s]
    // for each of samples bytes. The weights have 14 bits and sum to 1 << 14, so no sum passes
    // 255 << 14.
    void (*areaSums)(uint32_t *sums, const uint8_t *src, ptrdiff_t stride, const uint16_t *weights, int32_t count,
                     size_t samples);
    // The same sums rounded to samples, as the area scaler rounds where a row keeps its width:
    //     dst[s] = (((sum + 32) >> 6) + 128) >> 8
    void (*areaRow)(uint8_t *dst, const uint8_t *src, ptrdiff_t stride, const uint16_t *weights, int32_t count,
                    size_t samples);
    // Rows averaged with weights of 8 bits (summing to 256), in 16-bit lanes: the squeeze of a
    // frame-packed view, which the display stretches back. Stores to a destination aligned for
    // them go around the cache (the picture is written once); streamFence ends the frame.
    //     dst[s] = (sum over k < count of weights[k] x src[k x stride + s] + 128) >> 8
    void (*squeezeRows)(uint8_t *dst, const uint8_t *src, ptrdiff_t stride, const uint16_t *weights, int32_t count,
                        size_t samples);

    // The display outputs' rows. With stream, stores to a destination aligned for them may go
    // around the cache (a picture written once and read by the X server); streamFence ends such
    // a frame before anyone reads it.
    // dst[i] = (a[i] (256 - f) + b[i] f + 128) >> 8 for each of bytes bytes, f 1..255; dst may be a.
    void (*blendRows)(uint8_t *dst, const uint8_t *a, const uint8_t *b, size_t bytes, uint32_t f, bool stream);
    // n pixels, each the mean of a pair of src pixels, each byte rounded up: 2n pixels to n.
    void (*halveRow)(uint8_t *dst, const uint8_t *src, int32_t n, bool stream);
    // n pixels by taps: pixel x is src pixels taps[x].i0 and taps[x].i1 mixed as blendRows mixes
    // bytes (taps[x].f of 256 of the second), or the first alone where f is 0.
    void (*scaleRow)(uint8_t *dst, const uint8_t *src, const ScaleTap *taps, int32_t n);
    // n pixels: pixel x from first where x has the parity firstAt (0 or 1), else from second.
    // dst may be first or second.
    void (*selectPixels)(uint8_t *dst, const uint8_t *first, const uint8_t *second, int32_t n, int32_t firstAt,
                         bool stream);

    // An overlay's n premultiplied BGRA pixels over dst's 32-bit pixels: each channel
    // min(255, s + d x (255 - a) / 255, rounded), computed as t = d (255 - a) + 128,
    // s + ((t + (t >> 8)) >> 8); fully transparent pixels leave dst as it is.
    void (*blendOverlay)(uint8_t *dst, const uint8_t *src, size_t n);

    // The disparity meter's reduction: out[x] = (a[2x] + a[2x + 1] + b[2x] + b[2x + 1] + 2) / 4 for
    // x < n. out may be a (in place: each byte is read before it is written).
    void (*halveLuma)(const uint8_t *a, const uint8_t *b, int32_t n, uint8_t *out);
    // costs[dx - dx0] = the sum of absolute differences of the 8 x 8 luma blocks at a and at b + dx
    // (rows stride bytes apart) for dx0 <= dx <= dx1; each row of b may be read up to room bytes on.
    void (*blockCosts)(const uint8_t *a, const uint8_t *b, int32_t stride, int32_t dx0, int32_t dx1, int32_t room,
                       uint32_t *costs);
};

// The table of one level, or null when this CPU (or this build) cannot run it.
const PipelineKernels *KernelsFor(SimdLevel level);
// The best level this CPU runs, chosen once.
SimdLevel DetectedSimdLevel();
// The table the converter and compositor use now: the detected level's unless overridden.
const PipelineKernels &ActiveKernels();
// Makes every later conversion and composition use this level (tests and benchmarks compare the
// variants). Returns false, changing nothing, when the level cannot run here.
bool SetActiveSimdLevel(SimdLevel level);
SimdLevel ActiveSimdLevel();

// The reference routines, also used by the vector tables for the tail of a row.
namespace scalar {
void I420Rows(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
              uint8_t *out0, uint8_t *out1, int32_t width);
void Nv12Rows(const uint8_t *y0, const uint8_t *y1, const uint8_t *uv, uint8_t *out0,
              uint8_t *out1, int32_t width);
void I420MixRows(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                 uint8_t *out0, uint8_t *out1, int32_t half, int32_t view);
void Nv12MixRows(const uint8_t *y0, const uint8_t *y1, const uint8_t *uv, uint8_t *out0,
                 uint8_t *out1, int32_t half, int32_t view);
void I444MixRow(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *out, int32_t half, int32_t view);
void Yuy2Row(const uint8_t *src, uint8_t *out, int32_t width);
void Rgb24Row(const uint8_t *src, uint8_t *out, int32_t width);
void Rgb555Row(const uint8_t *src, uint8_t *out, int32_t width);
void Rgb565Row(const uint8_t *src, uint8_t *out, int32_t width);
void AnaglyphMix(uint8_t *dst, const uint8_t *first, const uint8_t *second, size_t pixels,
                 int32_t view, bool gray);
void Grayscale(uint8_t *pixels, size_t count, int32_t view);
void CopyRun(uint8_t *dst, const uint8_t *src, size_t pixels, bool stream, bool gray, int32_t view);
void StreamFence();
void MirrorRow(uint8_t *row, size_t pixels);
void SwapRuns(uint8_t *a, uint8_t *b, size_t pixels);
void PseudoMix(uint8_t *pixels, size_t count, int32_t view, bool gray, bool swap);
void DuboisMix(uint8_t *dst, const uint8_t *first, const uint8_t *second, size_t pixels, const DuboisMatrix &m,
               bool gray);
void PseudoDubois(uint8_t *pixels, size_t count, const DuboisMatrix &m, bool gray, bool swap);
void CancelCrosstalk(uint8_t *dstA, uint8_t *dstB, const uint8_t *a, const uint8_t *b, size_t pixels,
                     const CrosstalkTable &table);
void RemapRow(uint8_t *dst, const uint8_t *src, ptrdiff_t stride, int32_t width, int32_t height, const int32_t *uv,
              int32_t count, bool wrap);
void AreaSums(uint32_t *sums, const uint8_t *src, ptrdiff_t stride, const uint16_t *weights, int32_t count,
              size_t samples);
void AreaRow(uint8_t *dst, const uint8_t *src, ptrdiff_t stride, const uint16_t *weights, int32_t count,
             size_t samples);
void SqueezeRows(uint8_t *dst, const uint8_t *src, ptrdiff_t stride, const uint16_t *weights, int32_t count,
                 size_t samples);
void BlendRows(uint8_t *dst, const uint8_t *a, const uint8_t *b, size_t bytes, uint32_t f, bool stream);
void HalveRow(uint8_t *dst, const uint8_t *src, int32_t n, bool stream);
void ScaleRow(uint8_t *dst, const uint8_t *src, const ScaleTap *taps, int32_t n);
void SelectPixels(uint8_t *dst, const uint8_t *first, const uint8_t *second, int32_t n, int32_t firstAt, bool stream);
void BlendOverlay(uint8_t *dst, const uint8_t *src, size_t n);
void HalveLuma(const uint8_t *a, const uint8_t *b, int32_t n, uint8_t *out);
void BlockCosts(const uint8_t *a, const uint8_t *b, int32_t stride, int32_t dx0, int32_t dx1, int32_t room,
                uint32_t *costs);
// The sum of absolute differences of the 8 x 8 blocks at a and b.
uint32_t BlockSad(const uint8_t *a, const uint8_t *b, int32_t stride);
// One remapped pixel (the vector rows use it for their tails).
uint32_t RemapPixel(const uint8_t *src, ptrdiff_t stride, int32_t width, int32_t height, int32_t u, int32_t v,
                    bool wrap);
// One mixed (and optionally grayed) pixel; the vector pseudo-stereo mix uses it for its head.
void MixPixel(uint8_t *dst, const uint8_t *first, const uint8_t *second, int32_t view, bool gray);
void DuboisPixel(uint8_t *dst, const uint8_t *first, const uint8_t *second, const DuboisMatrix &m, bool gray);
}  // namespace scalar

extern const PipelineKernels kScalarKernels;
#if defined(STREVO_X86_KERNELS) && STREVO_X86_KERNELS
// Each defined in a file built for its instruction set; call only when the CPU has it.
extern const PipelineKernels kSse2Kernels;
extern const PipelineKernels kAvx2Kernels;
extern const PipelineKernels kAvx512Kernels;
#endif

}  // namespace strevo
