// CAreaScaler: scales 8-bit samples down by area averaging, as FFmpeg's area scaler does: each
// output sample is the mean of the source area it covers, partly covered samples by the part
// covered. Used where pictures are composed at the size they are shown; no aliasing shimmer on
// fine detail, unlike point or two-tap bilinear sampling at large ratios.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strevo {

class CAreaScaler {
public:
    // Scales src (srcWidth x srcHeight samples of `channels` interleaved bytes each: 1 for a plane,
    // 2 for NV12's chroma pairs, 4 for 32-bit pixels; rows srcStride bytes apart) into dst
    // (dstWidth x dstHeight, rows dstStride bytes apart). Each output side is at most the source's.
    // False, writing nothing, for sizes outside that, null buffers or strides shorter than a row.
    // Reductions of at most half of each side are sampled bilinearly (libyuv), which there differs
    // from the area mean by about a level on fine detail and costs far less.
    // The weights and the row of sums are kept for the next call: after the first frame of a size,
    // scaling takes no memory.
    bool Scale(const uint8_t *src, ptrdiff_t srcStride, int32_t srcWidth, int32_t srcHeight, uint8_t *dst,
               ptrdiff_t dstStride, int32_t dstWidth, int32_t dstHeight, int32_t channels);

    // Whether Scale averages areas for these sizes (not libyuv's box or bilinear filter), which it
    // can then do a band of output rows at a time, for a source whose rows are made a band at a time.
    static bool Averages(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);
    // The source rows that output rows [outRow, outRow + outRows) of such a scale take: *first and
    // *count of them. False for sizes Averages refuses or rows outside the output.
    bool SourceRows(int32_t srcHeight, int32_t dstHeight, int32_t outRow, int32_t outRows, int32_t *first,
                    int32_t *count);
    // Output rows [outRow, outRow + outRows) of Scale, for sizes Averages takes: src holds source row
    // srcRow (the first SourceRows gives) and the rows after it, dst output row outRow; the bytes
    // Scale gives those rows. False, writing nothing, where Scale would refuse or the band does
    // not start at srcRow.
    bool ScaleBand(const uint8_t *src, ptrdiff_t srcStride, int32_t srcRow, int32_t srcWidth, int32_t srcHeight,
                   uint8_t *dst, ptrdiff_t dstStride, int32_t dstWidth, int32_t dstHeight, int32_t channels,
                   int32_t outRow, int32_t outRows);

    // Output rows [outRow, outRow + outRows) of an averaging scale that keeps the width (Averages,
    // dstWidth == srcWidth), src and dst as ScaleBand takes them, with each row's weights rounded
    // to 8 bits and summed in 16-bit lanes (squeezeRows): within a level or two of Scale on the
    // sharpest edges, at about half its cost. For a view squeezed into a frame-packed picture,
    // which the display stretches back. False where ScaleBand would refuse.
    bool SqueezeBand(const uint8_t *src, ptrdiff_t srcStride, int32_t srcRow, int32_t width, int32_t srcHeight,
                     uint8_t *dst, ptrdiff_t dstStride, int32_t dstHeight, int32_t channels, int32_t outRow,
                     int32_t outRows);

private:
    // The source samples one axis's output sample covers and their weights (summing to 1 << 14).
    struct Axis {
        int32_t from = 0, to = 0;  // sizes the taps were made for
        std::vector<int32_t> first, count;
        std::vector<size_t> offset;  // where each output sample's weights start
        std::vector<uint16_t> weights;  // count[i] weights per output sample, in order
        std::vector<uint16_t> coarse;   // the same rounded to 8 bits, summing to 1 << 8
        size_t maxCount = 0;
        void Make(int32_t n, int32_t m);
    };
    // Whether a band can be scaled: sizes Averages takes, buffers and strides that hold them, and
    // a band of source rows that starts where the output rows' area does.
    bool BandFits(const uint8_t *src, ptrdiff_t srcStride, int32_t srcRow, int32_t srcWidth, int32_t srcHeight,
                  const uint8_t *dst, ptrdiff_t dstStride, int32_t dstWidth, int32_t dstHeight, int32_t channels,
                  int32_t outRow, int32_t outRows);
    // Output rows [outRow, outRow + outRows) by area from src, which holds source row srcRow.
    void Average(const uint8_t *src, ptrdiff_t srcStride, int32_t srcRow, int32_t srcWidth, uint8_t *dst,
                 ptrdiff_t dstStride, int32_t dstWidth, int32_t channels, int32_t outRow, int32_t outRows);

    Axis x_, y_;
    std::vector<uint32_t> sums_;  // one output row's vertical sums, per source sample
};

}  // namespace strevo
