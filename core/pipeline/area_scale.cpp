// CAreaScaler: separable area averaging in 14-bit fixed point, the vertical pass into a row of
// sums (16 bits of precision per sample), the horizontal pass from it. The exact halving that
// pictures shown at half size need goes through libyuv's vectorised 2x2 box, and reductions of at
// most half a side through its bilinear filter.
#include "pipeline/area_scale.h"

#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>
#include <libyuv/scale_uv.h>

#include <algorithm>

#include "pipeline/kernels.h"

namespace strevo {

namespace {
constexpr int32_t kWeightBits = 14;
constexpr uint32_t kOne = 1u << kWeightBits;
}  // namespace

void CAreaScaler::Axis::Make(int32_t n, int32_t m) {
    if (from == n && to == m) return;
    from = n, to = m;
    first.resize(static_cast<size_t>(m));
    count.resize(static_cast<size_t>(m));
    offset.resize(static_cast<size_t>(m));
    weights.clear();
    maxCount = 0;
    // In units of 1 / (n x m): output sample o covers [o n, (o + 1) n), source sample i [i m, (i + 1) m).
    for (int32_t o = 0; o < m; ++o) {
        const int64_t lo = int64_t{o} * n, hi = lo + n;
        const auto i0 = static_cast<int32_t>(lo / m);
        const auto i1 = static_cast<int32_t>(std::min<int64_t>((hi - 1) / m, n - 1));
        first[static_cast<size_t>(o)] = i0;
        offset[static_cast<size_t>(o)] = weights.size();
        count[static_cast<size_t>(o)] = i1 - i0 + 1;
        maxCount = std::max(maxCount, static_cast<size_t>(i1 - i0 + 1));
        uint32_t sum = 0;
        size_t widest = weights.size();
        for (int32_t i = i0; i <= i1; ++i) {
            const int64_t overlap = std::min<int64_t>(hi, int64_t{i + 1} * m) - std::max<int64_t>(lo, int64_t{i} * m);
            const auto w = static_cast<uint16_t>((overlap * kOne + n / 2) / n);
            weights.push_back(w);
            if (w > weights[widest]) widest = weights.size() - 1;
            sum += w;
        }
        // Rounding leaves the weights a little off 1: the largest takes the difference.
        weights[widest] = static_cast<uint16_t>(weights[widest] + kOne - sum);
    }
    coarse.resize(weights.size());
    for (int32_t o = 0; o < m; ++o) {
        const size_t at = offset[static_cast<size_t>(o)], end = at + static_cast<size_t>(count[static_cast<size_t>(o)]);
        uint32_t sum = 0;
        size_t widest = at;
        for (size_t i = at; i < end; ++i) {
            coarse[i] = static_cast<uint16_t>((weights[i] + (1u << (kWeightBits - 9))) >> (kWeightBits - 8));
            sum += coarse[i];
            if (coarse[i] > coarse[widest]) widest = i;
        }
        coarse[widest] = static_cast<uint16_t>(coarse[widest] + (1u << 8) - sum);
    }
}

bool CAreaScaler::Scale(const uint8_t *src, ptrdiff_t srcStride, int32_t srcWidth, int32_t srcHeight, uint8_t *dst,
                        ptrdiff_t dstStride, int32_t dstWidth, int32_t dstHeight, int32_t channels) {
    if (src == nullptr || dst == nullptr || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 ||
        dstWidth > srcWidth || dstHeight > srcHeight || (channels != 1 && channels != 2 && channels != 4) ||
        srcStride < ptrdiff_t{srcWidth} * channels || dstStride < ptrdiff_t{dstWidth} * channels)
        return false;
    const bool halving = srcWidth == 2 * dstWidth && srcHeight == 2 * dstHeight;
    // At most half a side's samples gone, two bilinear taps cover what each output sample covers,
    // as closely as the server's bilinear stretch did: libyuv's vector code does them.
    const bool gentle = 2 * dstWidth >= srcWidth && 2 * dstHeight >= srcHeight;
    if ((halving || gentle) && srcStride <= INT32_MAX && dstStride <= INT32_MAX) {
        // Halving: libyuv's 2x2 box is this very average.
        const libyuv::FilterMode filter = halving ? libyuv::kFilterBox : libyuv::kFilterBilinear;
        const int ss = static_cast<int>(srcStride), ds = static_cast<int>(dstStride);
        if (channels == 1)
            libyuv::ScalePlane(src, ss, srcWidth, srcHeight, dst, ds, dstWidth, dstHeight, filter);
        else if (channels == 2)
            libyuv::UVScale(src, ss, srcWidth, srcHeight, dst, ds, dstWidth, dstHeight, filter);
        else
            libyuv::ARGBScale(src, ss, srcWidth, srcHeight, dst, ds, dstWidth, dstHeight, filter);
        return true;
    }
    x_.Make(srcWidth, dstWidth);
    y_.Make(srcHeight, dstHeight);
    Average(src, srcStride, 0, srcWidth, dst, dstStride, dstWidth, channels, 0, dstHeight);
    return true;
}

bool CAreaScaler::Averages(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 || dstWidth > srcWidth ||
        dstHeight > srcHeight)
        return false;
    const bool halving = srcWidth == 2 * dstWidth && srcHeight == 2 * dstHeight;
    const bool gentle = 2 * dstWidth >= srcWidth && 2 * dstHeight >= srcHeight;
    return !halving && !gentle;
}

bool CAreaScaler::SourceRows(int32_t srcHeight, int32_t dstHeight, int32_t outRow, int32_t outRows, int32_t *first,
                             int32_t *count) {
    if (srcHeight <= 0 || dstHeight <= 0 || dstHeight > srcHeight || outRow < 0 || outRows <= 0 ||
        outRows > dstHeight - outRow || first == nullptr || count == nullptr)
        return false;
    y_.Make(srcHeight, dstHeight);
    const auto last = static_cast<size_t>(outRow + outRows - 1);
    *first = y_.first[static_cast<size_t>(outRow)];
    *count = y_.first[last] + y_.count[last] - *first;
    return true;
}

bool CAreaScaler::BandFits(const uint8_t *src, ptrdiff_t srcStride, int32_t srcRow, int32_t srcWidth,
                           int32_t srcHeight, const uint8_t *dst, ptrdiff_t dstStride, int32_t dstWidth,
                           int32_t dstHeight, int32_t channels, int32_t outRow, int32_t outRows) {
    int32_t first = 0, rows = 0;
    return src != nullptr && dst != nullptr && Averages(srcWidth, srcHeight, dstWidth, dstHeight) &&
           (channels == 1 || channels == 2 || channels == 4) && srcStride >= ptrdiff_t{srcWidth} * channels &&
           dstStride >= ptrdiff_t{dstWidth} * channels &&
           SourceRows(srcHeight, dstHeight, outRow, outRows, &first, &rows) && first == srcRow;
}

bool CAreaScaler::ScaleBand(const uint8_t *src, ptrdiff_t srcStride, int32_t srcRow, int32_t srcWidth,
                            int32_t srcHeight, uint8_t *dst, ptrdiff_t dstStride, int32_t dstWidth, int32_t dstHeight,
                            int32_t channels, int32_t outRow, int32_t outRows) {
    if (!BandFits(src, srcStride, srcRow, srcWidth, srcHeight, dst, dstStride, dstWidth, dstHeight, channels, outRow,
                  outRows))
        return false;
    x_.Make(srcWidth, dstWidth);
    Average(src, srcStride, srcRow, srcWidth, dst, dstStride, dstWidth, channels, outRow, outRows);
    return true;
}

bool CAreaScaler::SqueezeBand(const uint8_t *src, ptrdiff_t srcStride, int32_t srcRow, int32_t width,
                              int32_t srcHeight, uint8_t *dst, ptrdiff_t dstStride, int32_t dstHeight,
                              int32_t channels, int32_t outRow, int32_t outRows) {
    if (!BandFits(src, srcStride, srcRow, width, srcHeight, dst, dstStride, width, dstHeight, channels, outRow, outRows))
        return false;
    const size_t samples = static_cast<size_t>(width) * static_cast<size_t>(channels);
    const PipelineKernels &kernels = ActiveKernels();
    for (int32_t oy = outRow; oy < outRow + outRows; ++oy) {
        const auto o = static_cast<size_t>(oy);
        kernels.squeezeRows(dst + static_cast<ptrdiff_t>(oy - outRow) * dstStride,
                            src + static_cast<ptrdiff_t>(y_.first[o] - srcRow) * srcStride, srcStride,
                            y_.coarse.data() + y_.offset[o], y_.count[o], samples);
    }
    return true;
}

void CAreaScaler::Average(const uint8_t *src, ptrdiff_t srcStride, int32_t srcRow, int32_t srcWidth, uint8_t *dst,
                          ptrdiff_t dstStride, int32_t dstWidth, int32_t channels, int32_t outRow, int32_t outRows) {
    // Source row j lies at src + (j - srcRow) x srcStride, output row oy at dst + (oy - outRow) x dstStride.
    const int32_t endRow = outRow + outRows;
    const auto sourceAt = [&](int32_t j) { return src + static_cast<ptrdiff_t>(j - srcRow) * srcStride; };
    const size_t rowSamples = static_cast<size_t>(srcWidth) * static_cast<size_t>(channels);
    const PipelineKernels &kernels = ActiveKernels();
    const uint16_t *wy = y_.weights.data() + y_.offset[static_cast<size_t>(outRow)];
    if (dstWidth == srcWidth) {
        // Rows that keep their width: one weight of 1 << 14 across, so each sample is the
        // vertical sum rounded as the horizontal pass would round it, in one pass.
        for (int32_t oy = outRow; oy < endRow; ++oy) {
            const int32_t rows = y_.count[static_cast<size_t>(oy)];
            kernels.areaRow(dst + (oy - outRow) * dstStride, sourceAt(y_.first[static_cast<size_t>(oy)]), srcStride, wy, rows,
                      rowSamples);
            wy += rows;
        }
        return;
    }
    if (sums_.size() < rowSamples) sums_.resize(rowSamples);
    uint32_t *const sums = sums_.data();
    for (int32_t oy = outRow; oy < endRow; ++oy) {
        // Vertical: sums[s] = the weighted rows, at most 255 << 14.
        const int32_t j0 = y_.first[static_cast<size_t>(oy)], rows = y_.count[static_cast<size_t>(oy)];
        kernels.areaSums(sums, sourceAt(j0), srcStride, wy, rows, rowSamples);
        wy += rows;
        // Horizontal, from the sums kept to 16 bits (value x 256): at most 255 << 22 in all.
        uint8_t *out = dst + (oy - outRow) * dstStride;
        const uint16_t *wx = x_.weights.data();
        for (int32_t ox = 0; ox < dstWidth; ++ox) {
            const size_t i0 = static_cast<size_t>(x_.first[static_cast<size_t>(ox)]);
            const int32_t n = x_.count[static_cast<size_t>(ox)];
            for (int32_t c = 0; c < channels; ++c) {
                uint32_t acc = 0;
                for (int32_t k = 0; k < n; ++k)
                    acc += wx[k] * ((sums[(i0 + static_cast<size_t>(k)) * static_cast<size_t>(channels) +
                                         static_cast<size_t>(c)] + 32) >> 6);
                out[static_cast<size_t>(ox) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                    static_cast<uint8_t>((acc + (1u << 21)) >> 22);
            }
            wx += n;
        }
    }
}

}  // namespace strevo
