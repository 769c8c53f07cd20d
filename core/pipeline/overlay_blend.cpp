// Overlay placement per view, the premultiplied blend (its runs in the kernel tables) and the
// scaled copies the blender keeps.
#include "pipeline/overlay_blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "pipeline/kernels.h"

namespace strevo {

namespace {

// Nothing larger is scaled or drawn: an overlay that would need more is bad input.
constexpr int64_t kMaxOverlayPixels = int64_t{1} << 26;

// Rectangles that miss each other in either direction collapse to the default one, which lets
// callers test the width alone; otherwise a positive width could come with a negative height.
PixelRect Intersect(const PixelRect &a, const PixelRect &b) {
    PixelRect r;
    r.left = std::max(a.left, b.left), r.top = std::max(a.top, b.top);
    r.right = std::min(a.right, b.right), r.bottom = std::min(a.bottom, b.bottom);
    return r.Empty() ? PixelRect{} : r;
}

// Calls visit(j, weight) for the source samples that make destination sample i when n samples are
// made from m: an area average where n < m, bilinear (the same sample where n == m) otherwise.
template <class Visit>
void Footprint(int32_t i, int32_t n, int32_t m, Visit &&visit) {
    const double scale = static_cast<double>(m) / n;  // source samples per destination sample
    if (scale > 1.0) {
        // Destination sample i covers [a, b) of the source, and each source sample counts by its
        // overlap. For 3 samples into 2, i = 0 covers [0, 1.5): sample 0 weighs 0.67 and sample 1
        // weighs 0.33.
        const double a = i * scale, b = (i + 1) * scale;
        const int32_t j0 = static_cast<int32_t>(a);
        // The bound by m keeps a rounded-up b from reaching past the last source sample.
        const int32_t j1 = std::min<int32_t>(m, static_cast<int32_t>(std::ceil(b)));
        for (int32_t j = j0; j < j1; ++j) {
            const double w = std::min<double>(b, j + 1) - std::max<double>(a, j);
            if (w > 0.0) visit(j, static_cast<float>(w / scale));
        }
        return;
    }
    // Sample centres are matched, hence the halves. For 2 samples into 4, i = 1 gives c = 0.25, so
    // weights 0.75 and 0.25; i = 0 gives -0.25, which the clamp below turns into sample 0 alone.
    const double c = (i + 0.5) * scale - 0.5;
    int32_t j = static_cast<int32_t>(std::floor(c));
    double f = c - j;
    if (j < 0) j = 0, f = 0.0;
    // With f at 0 the second visit is skipped, so sample m is never read.
    if (j >= m - 1) j = m - 1, f = 0.0;
    visit(j, static_cast<float>(1.0 - f));
    if (f > 0.0) visit(j + 1, static_cast<float>(f));
}

}  // namespace

PixelRect PlaceOverlay(const OverlayImage &image, int32_t frameWidth, int32_t frameHeight,
                      const OverlayRegion &region) {
    const PixelRect &r = region.rect;
    if (frameWidth <= 0 || frameHeight <= 0 || r.Width() <= 0 || r.Height() <= 0 || image.renderWidth <= 0 ||
        image.renderHeight <= 0)
        return PixelRect{};
    // The share of the view's width the frame's text takes, and the height that keeps its shape
    // where the region's pixels are seen stretched.
    const double aspect = region.aspect > 0.0 && std::isfinite(region.aspect)
                              ? region.aspect
                              : static_cast<double>(r.Width()) / r.Height();
    const double sx = static_cast<double>(r.Width()) / frameWidth;
    // Without a given aspect this equals sx. For a 960 x 1080 region seen at 16:9 under a 1920 x
    // 1080 frame, sx is 0.5 and sy is 1: a 400 x 50 text becomes 200 x 50, and looks 400 x 50 once
    // stretched.
    const double sy = aspect * r.Height() / frameWidth;
    const double w = image.renderWidth * sx, h = image.renderHeight * sy;
    // The negated comparisons also reject NaN. Half a pixel is the least that rounds to 1, and the
    // area limit keeps both sides within int32_t.
    if (!(w >= 0.5) || !(h >= 0.5) || w * h > static_cast<double>(kMaxOverlayPixels)) return PixelRect{};
    const auto width = static_cast<int32_t>(std::lround(w));
    const auto height = static_cast<int32_t>(std::lround(h));
    // The centre keeps its place relative to the view.
    const double cx = (image.x + image.renderWidth / 2.0) / frameWidth * r.Width();
    const double cy = (image.y + image.renderHeight / 2.0) / frameHeight * r.Height();
    const auto fit = [](double centre, int32_t size, int32_t room) {
        if (!std::isfinite(centre)) centre = room / 2.0;
        int64_t at = std::llround(centre - size / 2.0);
        // An image larger than the room is centred, overhanging both sides alike: 1000 in 960
        // starts at -20. It must return before the clamp, whose upper bound would be negative
        // here.
        if (size >= room) return static_cast<int32_t>((room - size) / 2);
        at = std::clamp<int64_t>(at, 0, room - size);
        return static_cast<int32_t>(at);
    };
    return PixelRect::At(r.left + fit(cx, width, r.Width()), r.top + fit(cy, height, r.Height()), width, height);
}

void BlendPremultiplied(uint8_t *picture, ptrdiff_t pitch, const PixelRect &clip, const uint8_t *src,
                        ptrdiff_t stride, int32_t sw, int32_t sh, int32_t x, int32_t y) {
    if (!picture || !src || sw <= 0 || sh <= 0 || stride < ptrdiff_t{4} * sw) return;
    // The picture's size is not known here, so clip must already lie inside it; Draw ensures that
    // by intersecting with the picture's bounds.
    const PixelRect area = Intersect(clip, PixelRect::At(x, y, sw, sh));
    if (area.Width() <= 0) return;
    const PipelineKernels &k = ActiveKernels();
    for (int32_t row = area.top; row < area.bottom; ++row) {
        uint8_t *d = picture + row * pitch + ptrdiff_t{4} * area.left;
        // The area lies within the image, so both offsets are non-negative: an image at x = -10
        // cut at column 0 is read from its column 10.
        const uint8_t *s = src + (row - y) * stride + ptrdiff_t{4} * (area.left - x);
        k.blendOverlay(d, s, static_cast<size_t>(area.Width()));
    }
}

// The two passes meet in scratch, which holds every source row already resampled to dw pixels.
// Premultiplied channels can be averaged independently, as transparent pixels add no colour of
// their own.
void ScalePremultiplied(const uint8_t *src, ptrdiff_t srcStride, int32_t sw, int32_t sh, uint8_t *dst,
                        int32_t dw, int32_t dh, float *scratch) {
    if (!src || !dst || !scratch || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // Across each source row.
    for (int32_t y = 0; y < sh; ++y) {
        const uint8_t *row = src + y * srcStride;
        float *out = scratch + static_cast<size_t>(y) * dw * 4;
        for (int32_t x = 0; x < dw; ++x, out += 4) {
            float acc[4] = {0, 0, 0, 0};
            Footprint(x, dw, sw, [&](int32_t j, float w) {
                for (int c = 0; c < 4; ++c) acc[c] += w * row[4 * j + c];
            });
            // The values stay unrounded floats between the passes, so rounding happens once, at
            // the end.
            std::memcpy(out, acc, sizeof acc);
        }
    }
    // Then down each column.
    for (int32_t y = 0; y < dh; ++y) {
        uint8_t *out = dst + static_cast<size_t>(y) * dw * 4;
        for (int32_t x = 0; x < dw; ++x) {
            float acc[4] = {0, 0, 0, 0};
            Footprint(y, dh, sh, [&](int32_t j, float w) {
                const float *p = scratch + (static_cast<size_t>(j) * dw + x) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
            });
            // The weights add up to about 1; the clamp catches what float error leaves outside a
            // byte's range.
            for (int c = 0; c < 4; ++c)
                out[4 * x + c] = static_cast<uint8_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
        }
    }
}

COverlayBlender::COverlayBlender() = default;
COverlayBlender::~COverlayBlender() = default;

template <class T>
bool COverlayBlender::Reserve(std::vector<T> &v, size_t n) {
    // Buffers never shrink, so a vector may be longer than the image in it; the slot's width and
    // height give the real extent.
    if (v.size() >= n) return true;
    try {
        // This has to be tested before the resize, which changes the capacity.
        if (v.capacity() < n) ++allocations_;
        v.resize(n);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// The returned pixels belong to a slot and hold only until a later call reuses it, so Draw blends
// them before asking for another image.
const uint8_t *COverlayBlender::ScaledImage(const OverlayImage &image, int32_t width, int32_t height) {
    Scaled *slot = nullptr;
    for (Scaled &s : slots_) {
        if (s.width == width && s.height == height && s.id == image.id) {
            s.used = draws_;
            return s.pixels.data();
        }
    }
    // The slot used longest ago takes the new size; its memory is reused.
    for (Scaled &s : slots_)
        if (!slot || s.used < slot->used) slot = &s;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!Reserve(slot->pixels, pixels * 4) ||
        !Reserve(rows_, static_cast<size_t>(width) * static_cast<size_t>(image.height) * 4)) {
        // A width of 0 never matches a lookup, since Draw asks only for sizes of at least one
        // pixel.
        slot->width = slot->height = 0;
        return nullptr;
    }
    ScalePremultiplied(image.pixels, image.stride, image.width, image.height, slot->pixels.data(), width, height,
                       rows_.data());
    // The key is written after the pixels, so a slot is found under an id and size only once it
    // holds that image.
    slot->id = image.id;
    slot->width = width;
    slot->height = height;
    slot->used = draws_;
    return slot->pixels.data();
}

void COverlayBlender::Draw(uint8_t *picture, ptrdiff_t pitch, int32_t width, int32_t height,
                           const OverlayImage *images, size_t count, int32_t frameWidth, int32_t frameHeight,
                           const OverlayRegion *regions, int32_t regionCount) {
    if (!picture || !images || !regions || width <= 0 || height <= 0 || pitch < ptrdiff_t{4} * width) return;
    // Counting up before any slot is stamped leaves 0 to slots not yet used, so those are taken
    // before a filled one is replaced.
    ++draws_;
    const PixelRect bounds = PixelRect::At(0, 0, width, height);
    for (int32_t r = 0; r < regionCount; ++r) {
        const PixelRect clip = Intersect(regions[r].rect, bounds);
        if (clip.Width() <= 0) continue;
        // Images are blended in array order, later ones over earlier ones.
        for (size_t i = 0; i < count; ++i) {
            const OverlayImage &image = images[i];
            if (!image.pixels || image.width <= 0 || image.height <= 0 ||
                image.stride < ptrdiff_t{4} * image.width ||
                int64_t{image.width} * image.height > kMaxOverlayPixels)
                continue;
            PixelRect at = PlaceOverlay(image, frameWidth, frameHeight, regions[r]);
            if (at.Width() <= 0 || at.Height() <= 0) continue;
            // Moved as the region says; a shift that leaves the picture draws nothing.
            const int64_t left = int64_t{at.left} + regions[r].shift;
            // At exactly minus its width the image ends at column 0 and shows nothing. Passing
            // this test also means left fits the int32_t cast below.
            if (left <= -int64_t{at.Width()} || left >= width) continue;
            at = PixelRect::At(static_cast<int32_t>(left), at.top, at.Width(), at.Height());
            const uint8_t *pixels = image.pixels;
            ptrdiff_t stride = image.stride;
            // An image already at its placed size is blended straight from the renderer's memory
            // and takes no slot.
            if (at.Width() != image.width || at.Height() != image.height) {
                // Regions that need the same size share one slot, so both halves of a pair usually
                // cost a single scale.
                pixels = ScaledImage(image, at.Width(), at.Height());
                stride = ptrdiff_t{4} * at.Width();
                // When memory runs out only this image is left out of this region; the rest are
                // still drawn.
                if (!pixels) continue;
            }
            // The clip is the region's, so a shifted image cannot spill into the neighbouring
            // view.
            BlendPremultiplied(picture, pitch, clip, pixels, stride, at.Width(), at.Height(), at.left, at.top);
        }
    }
}

}  // namespace strevo
