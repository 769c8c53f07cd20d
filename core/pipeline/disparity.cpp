// Block matching in two steps: on views reduced to at most 480 pixels across, a few blocks with
// the most detail find the vertical offset over the whole search range, then every block with
// detail finds its horizontal disparity near that offset; each match is refined on the views
// themselves, to a fraction of a pixel.
#include "pipeline/disparity.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "pipeline/kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace strevo {
namespace {

constexpr int32_t kBlock = 8;         // block side in the reduced views
constexpr int32_t kReducedWidth = 480;
constexpr int32_t kMaxBlocks = 256;   // blocks matched per picture
constexpr int32_t kOffsetBlocks = 24; // blocks that find the vertical offset
constexpr int32_t kMinBlocks = 8;
constexpr int32_t kFine = 16;         // side of the refining window in view pixels
// A block needs this mean horizontal step to be matched (levels of 0..255).
constexpr int32_t kMinDetail = 3 * kBlock * kBlock;
// With the relative rule: a quarter of the detail of the area's most detailed blocks, and at
// least a mean step of about one level.
constexpr int32_t kRelativeShare = 4;
constexpr int32_t kMinRelativeDetail = kBlock * kBlock;
// Blocks that must agree, within kAgreement pixels, on the relative rule's nearest and farthest.
constexpr size_t kAgreeingBlocks = 3;
constexpr float kAgreement = 1.5f;

inline uint32_t Sample(const ViewPlane &p, int32_t x, int32_t y) {
    const uint8_t *s = p.base + static_cast<ptrdiff_t>(y) * p.rowStride + static_cast<ptrdiff_t>(x) * p.pixelStride;
    return p.depth > 8 ? static_cast<uint32_t>(s[0] | s[1] << 8) >> (p.depth - 8) : s[0];
}

bool Usable(const ViewPlane &p) {
    return p.base && p.pixelStride > 0 && p.width >= DisparityMeter::kMinSide &&
           p.height >= DisparityMeter::kMinSide && p.depth >= 8 && p.depth <= 16 &&
           std::abs(int64_t{p.rowStride}) >= int64_t{p.width} * p.pixelStride;
}

// Half of a view each way, 2 x 2 samples averaged: out is (W / 2) x (H / 2), rows packed.
void HalveView(const ViewPlane &p, uint8_t *out) {
    const int32_t w = p.width / 2, h = p.height / 2;
    if (p.pixelStride == 1 && p.depth == 8) {
        const PipelineKernels &k = ActiveKernels();
        for (int32_t y = 0; y < h; ++y)
            k.halveLuma(p.base + static_cast<ptrdiff_t>(2 * y) * p.rowStride,
                      p.base + static_cast<ptrdiff_t>(2 * y + 1) * p.rowStride, w, out + static_cast<size_t>(y) * w);
        return;
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t sum = Sample(p, 2 * x, 2 * y) + Sample(p, 2 * x + 1, 2 * y) + Sample(p, 2 * x, 2 * y + 1) +
                                 Sample(p, 2 * x + 1, 2 * y + 1);
            out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((sum + 2) / 4);
        }
}

// The view reduced by f (a power of two): halved again and again, into out ((W / f) x (H / f)).
void Reduce(const ViewPlane &p, int32_t f, std::vector<uint8_t> &work, uint8_t *out) {
    if (f == 1) {
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) out[static_cast<size_t>(y) * p.width + x] = static_cast<uint8_t>(Sample(p, x, y));
        return;
    }
    int32_t w = p.width / 2, h = p.height / 2;
    work.resize(static_cast<size_t>(w) * h);
    HalveView(p, f == 2 ? out : work.data());
    const PipelineKernels &k = ActiveKernels();
    for (int32_t g = 4; g <= f; g *= 2) {
        const int32_t nw = w / 2, nh = h / 2;
        uint8_t *to = g == f ? out : work.data();  // in place: each row is read before it is written
        for (int32_t y = 0; y < nh; ++y)
            k.halveLuma(work.data() + static_cast<size_t>(2 * y) * w, work.data() + static_cast<size_t>(2 * y + 1) * w, nw,
                      to + static_cast<size_t>(y) * nw);
        w = nw, h = nh;
    }
}

// Sum of absolute differences of the kFine x kFine windows at (xl, yl) of the left view and
// (xr, yr) of the right one.
uint32_t SadFine(const ViewPlane &l, int32_t xl, int32_t yl, const ViewPlane &r, int32_t xr, int32_t yr) {
    uint32_t sum = 0;
    if (l.pixelStride == 1 && r.pixelStride == 1 && l.depth == 8 && r.depth == 8) {
        for (int32_t j = 0; j < kFine; ++j) {
            const uint8_t *a = l.base + static_cast<ptrdiff_t>(yl + j) * l.rowStride + xl;
            const uint8_t *b = r.base + static_cast<ptrdiff_t>(yr + j) * r.rowStride + xr;
#if defined(__SSE2__)
            const __m128i s = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(b)));
            sum += static_cast<uint32_t>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
#else
            for (int32_t i = 0; i < kFine; ++i) sum += static_cast<uint32_t>(std::abs(a[i] - b[i]));
#endif
        }
        return sum;
    }
    for (int32_t j = 0; j < kFine; ++j)
        for (int32_t i = 0; i < kFine; ++i)
            sum += static_cast<uint32_t>(std::abs(static_cast<int32_t>(Sample(l, xl + i, yl + j)) -
                                                  static_cast<int32_t>(Sample(r, xr + i, yr + j))));
    return sum;
}

// Where between three costs around the least one (at 0) the least would lie: -0.5..0.5.
float Vertex(uint32_t before, uint32_t at, uint32_t after) {
    const double curve = static_cast<double>(before) - 2.0 * at + after;
    if (curve <= 0) return 0.0f;
    return static_cast<float>(std::clamp((static_cast<double>(before) - after) / (2.0 * curve), -0.5, 0.5));
}

struct Match {
    int32_t dx = 0, dy = 0;
    bool sure = false;
};

// The best place of the left block at (bx, by) in the right view within the given ranges, and
// whether it stands out: every place at least two columns away costs clearly more.
Match Search(const uint8_t *left, const uint8_t *right, int32_t w, int32_t h, int32_t bx, int32_t by, int32_t dx0,
             int32_t dx1, int32_t dy0, int32_t dy1) {
    Match best;
    uint32_t bestCost = std::numeric_limits<uint32_t>::max();
    const uint8_t *a = left + static_cast<size_t>(by) * w + bx;
    dx0 = std::max(dx0, -bx), dx1 = std::min(dx1, w - kBlock - bx);
    dy0 = std::max(dy0, -by), dy1 = std::min(dy1, h - kBlock - by);
    if (dx0 > dx1 || dy0 > dy1) return best;
    // Costs of the best row's columns, for the check that the match stands out.
    uint32_t rowCosts[2 * kReducedWidth + 1];
    const int32_t columns = dx1 - dx0 + 1;
    if (columns > static_cast<int32_t>(std::size(rowCosts))) return best;
    uint32_t costs[2 * kReducedWidth + 1];
    const PipelineKernels &k = ActiveKernels();
    for (int32_t dy = dy0; dy <= dy1; ++dy) {
        const uint8_t *b = right + static_cast<size_t>(by + dy) * w + bx;
        uint32_t rowBest = std::numeric_limits<uint32_t>::max();
        int32_t rowBestDx = 0;
        k.blockCosts(a, b, w, dx0, dx1, w - bx, costs);
        for (int32_t dx = dx0; dx <= dx1; ++dx) {
            const uint32_t c = costs[dx - dx0];
            if (c < rowBest) rowBest = c, rowBestDx = dx;
        }
        if (rowBest < bestCost) {
            bestCost = rowBest;
            best.dx = rowBestDx;
            best.dy = dy;
            std::copy(costs, costs + columns, rowCosts);
        }
    }
    uint32_t other = std::numeric_limits<uint32_t>::max();
    for (int32_t dx = dx0; dx <= dx1; ++dx)
        if (std::abs(dx - best.dx) >= 2) other = std::min(other, rowCosts[dx - dx0]);
    best.sure = other == std::numeric_limits<uint32_t>::max() ||
                static_cast<uint64_t>(other) * 100 > static_cast<uint64_t>(bestCost) * 125 + 100 * kBlock * kBlock;
    return best;
}

}  // namespace

bool DisparityMeter::Measure(const ViewPlane &left, const ViewPlane &right, DisparityRange *out) {
    return MeasureArea(left, right, 0, 0, left.width, left.height, out);
}

bool DisparityMeter::ReduceViews(const ViewPlane &left, const ViewPlane &right, int32_t *f, int32_t *w, int32_t *h) {
    if (!Usable(left) || !Usable(right) || left.width != right.width || left.height != right.height) return false;
    *f = 1;
    while (left.width / *f > kReducedWidth) *f *= 2;
    *w = left.width, *h = left.height;
    for (int32_t g = 2; g <= *f; g *= 2) *w /= 2, *h /= 2;
    if (*w < 4 * kBlock || *h < 4 * kBlock) return false;
    left_.resize(static_cast<size_t>(*w) * *h);
    right_.resize(static_cast<size_t>(*w) * *h);
    Reduce(left, *f, work_, left_.data());
    Reduce(right, *f, work_, right_.data());
    return true;
}

bool DisparityMeter::MeasureArea(const ViewPlane &left, const ViewPlane &right, int32_t x0, int32_t y0, int32_t x1,
                                 int32_t y1, DisparityRange *out) {
    int32_t f = 1, w = 0, h = 0;
    if (!out || !ReduceViews(left, right, &f, &w, &h)) return false;
    return MeasureReduced(left, right, f, w, h, x0, y0, x1, y1, DetailRule::Strong, out);
}

int32_t DisparityMeter::MeasureFirstArea(const ViewPlane &left, const ViewPlane &right, const PixelRect *areas,
                                         int32_t count, DisparityRange *out) {
    int32_t f = 1, w = 0, h = 0;
    if (!out || !areas || count <= 0 || !ReduceViews(left, right, &f, &w, &h)) return -1;
    for (int32_t i = 0; i < count; ++i) {
        const PixelRect &a = areas[i];
        if (!a.Empty() &&
            MeasureReduced(left, right, f, w, h, a.left, a.top, a.right, a.bottom, DetailRule::Relative, out))
            return i;
    }
    return -1;
}

bool DisparityMeter::MeasureReduced(const ViewPlane &left, const ViewPlane &right, int32_t f, int32_t w, int32_t h,
                                    int32_t x0, int32_t y0, int32_t x1, int32_t y1, DetailRule rule,
                                    DisparityRange *out) {
    const int32_t W = left.width, H = left.height;

    // The blocks inside the area, on a grid, and the detail each has.
    blocks_.clear();
    details_.clear();
    for (int32_t by = 0; by + kBlock <= h; by += kBlock) {
        for (int32_t bx = 0; bx + kBlock <= w; bx += kBlock) {
            const int64_t cx = int64_t{bx + kBlock / 2} * f, cy = int64_t{by + kBlock / 2} * f;
            if (cx < x0 || cx >= x1 || cy < y0 || cy >= y1) continue;
            int32_t detail = 0;
            for (int32_t r = 0; r < kBlock; ++r) {
                const uint8_t *row = left_.data() + static_cast<size_t>(by + r) * w + bx;
                for (int32_t c = 0; c + 1 < kBlock; ++c) detail += std::abs(row[c + 1] - row[c]);
            }
            blocks_.push_back({bx, by, detail, 0, 0});
            if (rule == DetailRule::Relative) details_.push_back(detail);
        }
    }
    // Strong: a fixed mean step. Relative: a share of what the area's most detailed blocks have
    // (a tenth of them have more), never above the fixed step and never below a floor under which
    // a block holds nothing a match could rest on.
    int32_t threshold = kMinDetail;
    if (rule == DetailRule::Relative && !details_.empty()) {
        const size_t q = details_.size() - 1 - details_.size() / 10;
        std::nth_element(details_.begin(), details_.begin() + static_cast<ptrdiff_t>(q), details_.end());
        threshold = std::clamp(details_[q] / kRelativeShare, kMinRelativeDetail, kMinDetail);
    }
    blocks_.erase(std::remove_if(blocks_.begin(), blocks_.end(), [&](const Block &b) { return b.detail < threshold; }),
                  blocks_.end());
    if (static_cast<int32_t>(blocks_.size()) < kMinBlocks) return false;
    if (static_cast<int32_t>(blocks_.size()) > kMaxBlocks) {
        // An even spread over the picture.
        const size_t n = blocks_.size();
        for (size_t i = 0; i < static_cast<size_t>(kMaxBlocks); ++i) blocks_[i] = blocks_[i * n / kMaxBlocks];
        blocks_.resize(kMaxBlocks);
    }
    const int32_t rangeX = std::max(2, w / 8), rangeY = std::max(1, h / 32);

    // The vertical offset, from the blocks with the most detail, searched everywhere.
    std::vector<Block> &strongest = strongest_;
    strongest.assign(blocks_.begin(), blocks_.end());
    const size_t few = std::min<size_t>(kOffsetBlocks, strongest.size());
    std::partial_sort(strongest.begin(), strongest.begin() + static_cast<ptrdiff_t>(few), strongest.end(),
                      [](const Block &a, const Block &b) { return a.detail > b.detail; });
    values_.clear();
    for (size_t i = 0; i < few; ++i) {
        const Match m = Search(left_.data(), right_.data(), w, h, strongest[i].x, strongest[i].y, -rangeX, rangeX,
                               -rangeY, rangeY);
        if (m.sure) values_.push_back(static_cast<float>(m.dy));
    }
    int32_t offset = 0;
    if (values_.size() >= 4) {
        std::nth_element(values_.begin(), values_.begin() + static_cast<ptrdiff_t>(values_.size() / 2), values_.end());
        offset = static_cast<int32_t>(values_[values_.size() / 2]);
    }

    // Every block near that offset, refined on the views themselves.
    std::vector<float> &verticals = verticals_;
    verticals.clear();
    values_.clear();
    for (Block &b : blocks_) {
        // Within a reduced row of the offset: the refining below looks a row or two either way.
        const Match m = Search(left_.data(), right_.data(), w, h, b.x, b.y, -rangeX, rangeX, offset, offset);
        if (!m.sure) continue;
        // The refining window sits in the block's middle, in view pixels.
        const int32_t xl = (b.x + kBlock / 2) * f - kFine / 2, yl = (b.y + kBlock / 2) * f - kFine / 2;
        if (xl < 0 || yl < 0 || xl + kFine > W || yl + kFine > H) continue;
        auto cost = [&](int32_t dx, int32_t dy) {
            const int32_t xr = xl + dx, yr = yl + dy;
            if (xr < 0 || yr < 0 || xr + kFine > W || yr + kFine > H) return std::numeric_limits<uint32_t>::max();
            return SadFine(left, xl, yl, right, xr, yr);
        };
        // The reduced match is good to half a reduced pixel or so: every place that near is tried.
        int32_t dx = m.dx * f, dy = m.dy * f;
        uint32_t best = std::numeric_limits<uint32_t>::max();
        const int32_t cx = dx, cy = dy, reach = f / 2 + 1;
        for (int32_t j = -reach; j <= reach; ++j)
            for (int32_t i = -reach; i <= reach; ++i) {
                const uint32_t c = cost(cx + i, cy + j);
                if (c < best) best = c, dx = cx + i, dy = cy + j;
            }
        if (best == std::numeric_limits<uint32_t>::max()) continue;
        const uint32_t left1 = cost(dx - 1, dy), right1 = cost(dx + 1, dy);
        const uint32_t up1 = cost(dx, dy - 1), down1 = cost(dx, dy + 1);
        const float fx = left1 == std::numeric_limits<uint32_t>::max() || right1 == std::numeric_limits<uint32_t>::max()
                             ? 0.0f
                             : Vertex(left1, best, right1);
        const float fy = up1 == std::numeric_limits<uint32_t>::max() || down1 == std::numeric_limits<uint32_t>::max()
                             ? 0.0f
                             : Vertex(up1, best, down1);
        values_.push_back(static_cast<float>(dx) + fx);
        verticals.push_back(static_cast<float>(dy) + fy);
    }
    const size_t n = values_.size();
    if (n < static_cast<size_t>(kMinBlocks)) return false;
    std::sort(values_.begin(), values_.end());
    std::nth_element(verticals.begin(), verticals.begin() + static_cast<ptrdiff_t>(n / 2), verticals.end());
    if (rule == DetailRule::Strong) {
        // At least one block at either end is left out: one stray match must not set the range.
        const size_t skip = std::max<size_t>(1, static_cast<size_t>(kOutlierShare * static_cast<double>(n)));
        out->nearest = values_[skip];
        out->farthest = values_[n - 1 - skip];
    } else {
        // The nearest (and farthest) depth that a few blocks agree on, within a pixel and a half:
        // wrong matches scatter, a thing in the picture gives many blocks one depth.
        // Where no such group is found, nothing was measured.
        const size_t agree = std::max<size_t>(kAgreeingBlocks, static_cast<size_t>(kOutlierShare * static_cast<double>(n)));
        size_t lo = n, hi = n;
        for (size_t i = 0; i + agree <= n && lo == n; ++i)
            if (values_[i + agree - 1] - values_[i] <= kAgreement) lo = i;
        for (size_t i = n; i >= agree && hi == n; --i)
            if (values_[i - 1] - values_[i - agree] <= kAgreement) hi = i - 1;
        if (lo == n || hi == n) return false;
        out->nearest = values_[lo];
        out->farthest = values_[hi];
    }
    out->vertical = verticals[n / 2];
    out->blocks = static_cast<int32_t>(n);
    return true;
}

int32_t SubtitleDisparity(float nearest) {
    // Within half a pixel of the screen is at it.
    if (!std::isfinite(nearest) || nearest >= -0.5f) return 0;
    // Never further than the meter looks (an eighth of the widest view it takes), so the cast holds.
    return static_cast<int32_t>(std::lround(std::max(nearest, -65536.0f))) - 1;
}

PixelRect SubtitleDepth::BandAround(const PixelRect &area, int32_t w, int32_t h) {
    if (area.Empty() || w <= 0 || h <= 0) return PixelRect{};
    // In 64 bits: the area may be anything a caller passes.
    auto place = [](int64_t from, int64_t to, int64_t least, int64_t size, int32_t *a, int32_t *b) {
        int64_t mid = from + (to - from) / 2, length = std::min(std::max(to - from, least), size);
        int64_t start = std::clamp(mid - length / 2, int64_t{0}, size - length);
        *a = static_cast<int32_t>(start), *b = static_cast<int32_t>(start + length);
    };
    PixelRect band;
    place(area.left, area.right, w / 4, w, &band.left, &band.right);
    const int64_t height = int64_t{area.bottom} - area.top;
    place(area.top, area.bottom, 3 * height, h, &band.top, &band.bottom);
    return band;
}

int32_t SubtitleDepth::Disparity(const ViewPlane &left, const ViewPlane &right, const PixelRect &area, uint64_t cue,
                                 int32_t parallax) {
    if (!known_ || cue != cue_) {
        cue_ = cue;
        known_ = true;
        DisparityRange range;
        const PixelRect areas[2] = {BandAround(area, left.width, left.height), LowerHalf(left.width, left.height)};
        measured_ = !area.Empty() && meter_.MeasureFirstArea(left, right, areas, 2, &range) >= 0;
        nearest_ = measured_ ? range.nearest : 0.0f;
        ++measures_;
    }
    if (!measured_) return 0;
    return SubtitleDisparity(nearest_ + static_cast<float>(parallax));
}

}  // namespace strevo
