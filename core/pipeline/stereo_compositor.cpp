// CStereoCompositor: works in place on the frame wherever the picture fits inside it, and keeps one
// reusable buffer for the two re-arrangements that cannot be done in place; the grayscale pass is
// fused into the row or run that produced each pixel.
#include "pipeline/stereo_compositor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pipeline/kernels.h"

namespace strevo {

namespace {
// Re-arranged pictures at least this large are written around the cache: they cannot stay in it
// until presented anyway, and the stores then need not read the lines first.
constexpr size_t kStreamBytes = size_t{4} << 20;
}  // namespace

void StereoOutputSize(int32_t mode, int32_t view, int32_t frameWidth, int32_t frameHeight,
                      int32_t *width, int32_t *height) {
    StereoPictureSize(mode, view, frameWidth, frameHeight, width, height);
}

CStereoCompositor::CStereoCompositor() = default;

CStereoCompositor::~CStereoCompositor() {
    std::free(buffer_);
    std::free(rows_);
    std::free(taps_);
    std::free(scaled_);
    std::free(shown_);
    std::free(crosstalk_);
    std::free(moved_);
}

namespace {
// Grows a reusable buffer to at least bytes; on failure the buffer is gone and null is returned.
uint8_t *Grow(uint8_t *&buffer, size_t &capacity, size_t bytes, size_t limit, size_t &allocations) {
    if (bytes <= capacity) return buffer;
    std::free(buffer);
    buffer = nullptr;
    capacity = 0;
    void *p = nullptr;
    if (bytes > limit || posix_memalign(&p, 64, bytes) != 0) return nullptr;
    ++allocations;
    buffer = static_cast<uint8_t *>(p);
    capacity = bytes;
    return buffer;
}
}  // namespace

namespace {
// The anaglyph of one run: by channel copy, or by the view's Dubois matrix when the settings ask
// for Dubois colours; the views exchanged first when they ask for that.
struct Mixer {
    const PipelineKernels &k;
    int32_t view;
    bool gray, swap;
    const DuboisMatrix *dubois;

    Mixer(const PipelineKernels &kernels, const OwnRendererSettings &s, bool grayscale)
        : k(kernels), view(s.view), gray(grayscale), swap(s.swapViews == 1),
          dubois(s.colours == static_cast<int32_t>(AnaglyphColours::Dubois) ? DuboisOf(s.view) : nullptr) {}

    void operator()(uint8_t *dst, const uint8_t *first, const uint8_t *second, size_t pixels) const {
        if (swap) std::swap(first, second);
        if (dubois) k.duboisMix(dst, first, second, pixels, *dubois, gray);
        else k.anaglyphMix(dst, first, second, pixels, view, gray);
    }
    void Pseudo(uint8_t *pixels, size_t count) const {
        if (dubois) k.pseudoDubois(pixels, count, *dubois, gray, swap);
        else k.pseudoMix(pixels, count, view, gray, swap);
    }
};
}  // namespace

uint8_t *CStereoCompositor::GrowOwn(uint8_t *&buffer, size_t &capacity, size_t bytes) {
    return Grow(buffer, capacity, bytes, bufferLimit_, allocations_);
}

uint8_t *CStereoCompositor::Buffer(size_t bytes) {
    return Grow(buffer_, capacity_, bytes, bufferLimit_, allocations_);
}

uint8_t *CStereoCompositor::Rows(size_t bytes) { return Grow(rows_, rowsCapacity_, bytes, bufferLimit_, allocations_); }

const CrosstalkTable *CStereoCompositor::CrosstalkFor(float percent) {
    if (!(percent > 0.0f)) return nullptr;  // off, and NaN too
    percent = std::min(percent, kMaxCrosstalkPercent);
    const bool filled = crosstalk_ != nullptr && crosstalkPercent_ == percent;
    auto *table = reinterpret_cast<CrosstalkTable *>(GrowOwn(crosstalk_, crosstalkCapacity_, sizeof(CrosstalkTable)));
    if (table == nullptr) {
        crosstalkPercent_ = 0.0f;
        return nullptr;
    }
    if (!filled) {
        FillCrosstalkTable(table, static_cast<double>(percent) / 100.0);
        crosstalkPercent_ = percent;
    }
    return table;
}

CStereoCompositor::Tap *CStereoCompositor::Taps(size_t count) {
    uint8_t *p = reinterpret_cast<uint8_t *>(taps_);
    size_t capacity = tapsCapacity_ * sizeof(Tap);
    uint8_t *grown = Grow(p, capacity, count * sizeof(Tap), bufferLimit_, allocations_);
    taps_ = reinterpret_cast<Tap *>(grown);
    tapsCapacity_ = capacity / sizeof(Tap);
    return taps_;
}

namespace {

inline uint32_t Load(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// A plain gray of every colour channel: (blue + green + red) / 3.
inline void GrayRow(uint8_t *row, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, row += 4) {
        const auto g = static_cast<uint8_t>((row[0] + row[1] + row[2]) / 3);
        row[0] = row[1] = row[2] = g;
    }
}

constexpr uint32_t kBlackPixel = 0xFF000000u;

// Ghost-busts a row of each view (a, b) against the other's at the same view coordinates into
// dstA and dstB; a null destination is not written, and each may be its own row (in place). The
// views' widths may differ by a pixel: a pixel past the other row's end pairs with that row's last
// pixel, and is done first, before an in-place pass changes that pixel.
void CancelRowPair(const PipelineKernels &k, const CrosstalkTable &table, uint8_t *dstA, const uint8_t *a, int32_t wa,
                   uint8_t *dstB, const uint8_t *b, int32_t wb) {
    const int32_t n = std::min(wa, wb);
    if (n <= 0) return;
    const auto at = [](auto *row, int32_t x) { return row + 4 * static_cast<size_t>(x); };
    if (dstA != nullptr)
        for (int32_t x = n; x < wa; ++x) k.cancelCrosstalk(at(dstA, x), nullptr, at(a, x), at(b, wb - 1), 1, table);
    if (dstB != nullptr)
        for (int32_t x = n; x < wb; ++x) k.cancelCrosstalk(at(dstB, x), nullptr, at(b, x), at(a, wa - 1), 1, table);
    if (dstA != nullptr) k.cancelCrosstalk(dstA, dstB, a, b, static_cast<size_t>(n), table);
    else if (dstB != nullptr) k.cancelCrosstalk(dstB, nullptr, b, a, static_cast<size_t>(n), table);
}

}  // namespace

const uint8_t *CStereoCompositor::ComposeDisplay(const OwnRendererSettings &settings, const uint8_t *frame,
                                                 int32_t frameWidth, int32_t frameHeight, uint8_t *target) {
    const DisplayOutputRow *output = ActiveDisplayOutput(settings.mode, settings.displayOutput);
    const int32_t w = settings.width, h = settings.height;
    if (output == nullptr || frame == nullptr || frameWidth <= 0 || frameHeight <= 0 || w <= 0 || h <= 0)
        return nullptr;
    PixelRect views[2];
    if (!ViewRects(settings.mode, frameWidth, frameHeight, &views[0], &views[1])) return nullptr;
    if (settings.swapViews == 1) std::swap(views[0], views[1]);
    const int32_t vw = views[0].Width(), vh = views[0].Height();
    if (vw <= 0 || vh <= 0) return nullptr;
    PixelRect places[2];
    DisplayViewRects(*output, w, h, places);
    size_t pictureBytes = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(w), static_cast<size_t>(h), &pictureBytes) ||
        __builtin_mul_overflow(pictureBytes, size_t{4}, &pictureBytes))
        return nullptr;
    uint8_t *picture = target != nullptr ? target : Buffer(pictureBytes);
    if (picture == nullptr) return nullptr;
    const size_t pictureRow = 4 * static_cast<size_t>(w), frameRow = 4 * static_cast<size_t>(frameWidth);
    if (places[0].Width() <= 0 || places[0].Height() <= 0 || places[1].Width() <= 0 || places[1].Height() <= 0) {
        // A picture too small to hold its views shows black.
        for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) Store(picture + 4 * i, kBlackPixel);
        return picture;
    }

    // How each view is scaled to its place: centre-aligned bilinear taps, picture pixel d lying at
    // source (d + 1/2) x src / dst - 1/2. The places of one picture differ by a pixel at most.
    struct Fit {
        int32_t dw, dh;
        bool sameWidth, halfWidth;
        Tap *x, *y;
    } fits[2];
    const size_t tapCount = static_cast<size_t>(places[0].Width()) + static_cast<size_t>(places[0].Height()) +
                            static_cast<size_t>(places[1].Width()) + static_cast<size_t>(places[1].Height());
    // Made again only when a size changes.
    const int32_t tapsKey[6] = {vw, vh, places[0].Width(), places[0].Height(), places[1].Width(), places[1].Height()};
    const bool planned = taps_ != nullptr && std::equal(tapsKey, tapsKey + 6, tapsKey_);
    Tap *taps = Taps(tapCount);
    if (taps == nullptr) {
        tapsKey_[0] = -1;
        return nullptr;
    }
    const auto build = [](Tap *t, int32_t dst, int32_t src) {
        for (int32_t d = 0; d < dst; ++d) {
            int64_t pos = ((2 * int64_t{d} + 1) * src * 65536) / (2 * int64_t{dst}) - 32768;
            if (pos < 0) pos = 0;
            auto i0 = static_cast<int32_t>(pos >> 16);
            auto f = static_cast<uint32_t>((pos & 0xFFFF) >> 8);
            if (i0 >= src - 1) i0 = src - 1, f = 0;
            t[d] = {i0, std::min(i0 + 1, src - 1), f};
        }
    };
    for (int v = 0; v < 2; ++v) {
        Fit &fit = fits[v];
        fit.dw = places[v].Width();
        fit.dh = places[v].Height();
        fit.sameWidth = fit.dw == vw;
        fit.halfWidth = 2 * fit.dw == vw;
        fit.x = taps;
        fit.y = taps + fit.dw;
        taps += fit.dw + fit.dh;
        if (!planned) {
            build(fit.x, fit.dw, vw);
            build(fit.y, fit.dh, vh);
        }
    }
    std::copy(tapsKey, tapsKey + 6, tapsKey_);
    const bool gray = settings.grayscale.load(std::memory_order_relaxed) == 1;
    const bool interleaved = output->shown == ShownViews::One;
    const CrosstalkTable *crosstalk = CrosstalkFor(settings.crosstalk);
    const PipelineKernels &k = ActiveKernels();
    const auto within = [&](const PixelRect &p) { return p.Width() <= vw && p.Height() <= vh; };
    if (!interleaved && within(places[0]) && within(places[1]) &&
        (2 * places[0].Width() < vw || 2 * places[0].Height() < vh || 2 * places[1].Width() < vw ||
         2 * places[1].Height() < vh)) {
        // Views shrunk to less than half a side: two taps would alias, so each view is averaged
        // over the area each picture pixel covers; the band between frame-packed views stays black.
        for (int v = 0; v < 2; ++v)
            if (!area_.Scale(frame + static_cast<size_t>(views[v].top) * frameRow + 4 * static_cast<size_t>(views[v].left),
                             static_cast<ptrdiff_t>(frameRow), vw, vh,
                             picture + static_cast<size_t>(places[v].top) * pictureRow +
                                 4 * static_cast<size_t>(places[v].left),
                             static_cast<ptrdiff_t>(pictureRow), places[v].Width(), places[v].Height(), 4))
                return nullptr;
        for (int32_t y = places[0].top + places[0].Height(); y < places[1].top; ++y)
            for (int32_t x = 0; x < w; ++x) Store(picture + static_cast<size_t>(y) * pictureRow + 4 * static_cast<size_t>(x), kBlackPixel);
        if (gray)
            for (int32_t y = 0; y < h; ++y) GrayRow(picture + static_cast<size_t>(y) * pictureRow, static_cast<size_t>(w));
        if (crosstalk != nullptr) {
            // Rows of the two places paired from the bottom up: a row past the shorter view's end
            // pairs with that view's last row, still as it was.
            const int32_t h0 = places[0].Height(), h1 = places[1].Height();
            const auto placeRow = [&](int v, int32_t y) {
                return picture + static_cast<size_t>(places[v].top + y) * pictureRow + 4 * static_cast<size_t>(places[v].left);
            };
            for (int32_t y = std::max(h0, h1); y-- > 0;) {
                uint8_t *a = placeRow(0, std::min(y, h0 - 1)), *b = placeRow(1, std::min(y, h1 - 1));
                CancelRowPair(k, *crosstalk, y < h0 ? a : nullptr, a, places[0].Width(), y < h1 ? b : nullptr, b,
                              places[1].Width());
            }
        }
        return picture;
    }
    const int32_t widest = std::max(fits[0].dw, fits[1].dw);
    // Two rows of a place's width: the second source row of a blend, and the second view of a
    // column interleave. Ghost-busting takes a third: both views' rows are made before either is
    // placed.
    uint8_t *spare = Rows((crosstalk != nullptr ? 12 : 8) * static_cast<size_t>(widest));
    if (spare == nullptr) return nullptr;
    uint8_t *const blendRow = spare, *const otherView = spare + 4 * static_cast<size_t>(widest);
    uint8_t *const ownView = spare + 8 * static_cast<size_t>(widest);

    // One source row scaled to a place's width.
    const auto scaleWidth = [&](uint8_t *dst, const uint8_t *src, const Fit &fit, bool stream) {
        if (fit.sameWidth) std::memcpy(dst, src, 4 * static_cast<size_t>(fit.dw));
        else if (fit.halfWidth) k.halveRow(dst, src, fit.dw, stream);
        else k.scaleRow(dst, src, fit.x, fit.dw);
    };
    // Row y (0..dh-1) of view v scaled to its place, written from dst; around the cache unless
    // stream is false (a row read again at once).
    const auto viewRow = [&](uint8_t *dst, int32_t v, int32_t y, bool stream = true) {
        const Fit &fit = fits[v];
        const Tap &ty = fit.y[y];
        const uint8_t *base = frame + static_cast<size_t>(views[v].left) * 4;
        const uint8_t *a = base + static_cast<size_t>(views[v].top + ty.i0) * frameRow;
        const uint8_t *b = base + static_cast<size_t>(views[v].top + ty.i1) * frameRow;
        if (ty.f == 0) {
            scaleWidth(dst, a, fit, stream);
        } else if (fit.sameWidth) {
            k.blendRows(dst, a, b, 4 * static_cast<size_t>(fit.dw), ty.f, stream);
        } else {
            scaleWidth(dst, a, fit, stream);
            scaleWidth(blendRow, b, fit, stream);
            k.blendRows(dst, dst, blendRow, 4 * static_cast<size_t>(fit.dw), ty.f, stream);
        }
    };
    const Fit &whole = fits[0];  // interleaved: both views fill the whole picture

    if (crosstalk != nullptr) {
        // Row y of each view is made (and grayed) in the spare rows, or read from the frame where
        // it is shown unscaled, the pair ghost-busted, and the rows placed: a picture row of an
        // interleaved output takes what its pixels show.
        const uint8_t *made[2] = {ownView, otherView};
        const auto bothRows = [&](int32_t y0, int32_t y1) {
            const int32_t at[2] = {y0, y1};
            uint8_t *const scratch[2] = {ownView, otherView};
            for (int v = 0; v < 2; ++v) {
                const Fit &fit = fits[v];
                const Tap &ty = fit.y[at[v]];
                if (!gray && fit.sameWidth && ty.f == 0) {
                    // A row the view shows unscaled is read where it lies in the frame.
                    made[v] = frame + static_cast<size_t>(views[v].top + ty.i0) * frameRow + 4 * static_cast<size_t>(views[v].left);
                    continue;
                }
                viewRow(scratch[v], v, at[v], false);
                if (gray) GrayRow(scratch[v], static_cast<size_t>(fit.dw));
                made[v] = scratch[v];
            }
        };
        if (interleaved) {
            for (int32_t y = 0; y < h; ++y) {
                uint8_t *row = picture + static_cast<size_t>(y) * pictureRow;
                bothRows(y, y);
                const int64_t rowTerm = output->parityY * (int64_t{settings.screenY} + y);
                if (output->parityX == 0) {
                    const bool first = (rowTerm & 1) == 0;
                    k.cancelCrosstalk(row, nullptr, made[first ? 0 : 1], made[first ? 1 : 0], static_cast<size_t>(whole.dw),
                                      *crosstalk);
                } else {
                    k.cancelCrosstalk(ownView, otherView, made[0], made[1], static_cast<size_t>(whole.dw), *crosstalk);
                    k.selectPixels(row, ownView, otherView, whole.dw,
                                   static_cast<int32_t>((int64_t{settings.screenX} + rowTerm) & 1), true);
                }
            }
        } else {
            const int32_t h0 = fits[0].dh, h1 = fits[1].dh;
            for (int32_t y = 0; y < std::max(h0, h1); ++y) {
                // A row past the shorter view's end pairs with that view's last row.
                bothRows(std::min(y, h0 - 1), std::min(y, h1 - 1));
                const auto placed = [&](int v) {
                    return y < fits[v].dh ? picture + static_cast<size_t>(places[v].top + y) * pictureRow +
                                                4 * static_cast<size_t>(places[v].left)
                                          : nullptr;
                };
                CancelRowPair(k, *crosstalk, placed(0), made[0], fits[0].dw, placed(1), made[1], fits[1].dw);
            }
            // The band between frame-packed views.
            for (int32_t y = 0; y < h; ++y)
                if (!(y >= places[0].top && y < places[0].bottom) && !(y >= places[1].top && y < places[1].bottom))
                    for (int32_t x = 0; x < w; ++x) Store(picture + static_cast<size_t>(y) * pictureRow + 4 * static_cast<size_t>(x), kBlackPixel);
        }
        k.streamFence();  // the interleaved rows were streamed: visible before the picture is handed on
        return picture;
    }

    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = picture + static_cast<size_t>(y) * pictureRow;
        if (interleaved) {
            // Parity of the screen position: the first view where px x X + py x Y is even.
            const int64_t rowTerm = output->parityY * (int64_t{settings.screenY} + y);
            if (output->parityX == 0) {
                viewRow(row, static_cast<int32_t>(rowTerm & 1), y);
            } else {
                // Pixel x shows the first view where x has the parity firstAt.
                const auto firstAt = static_cast<int32_t>((int64_t{settings.screenX} + rowTerm) & 1);
                const Tap &ty = whole.y[y];
                if (whole.sameWidth && ty.f == 0) {
                    const size_t r = static_cast<size_t>(ty.i0) * frameRow;
                    k.selectPixels(row, frame + r + 4 * static_cast<size_t>(views[0].left) + static_cast<size_t>(views[0].top) * frameRow,
                                   frame + r + 4 * static_cast<size_t>(views[1].left) + static_cast<size_t>(views[1].top) * frameRow,
                                   whole.dw, firstAt, true);
                } else {
                    viewRow(row, 0, y);
                    viewRow(otherView, 1, y);
                    k.selectPixels(row, row, otherView, whole.dw, firstAt, true);
                }
            }
        } else {
            bool covered = false;
            for (int v = 0; v < 2; ++v) {
                const PixelRect &place = places[v];
                if (y < place.top || y >= place.bottom) continue;
                viewRow(row + 4 * static_cast<size_t>(place.left), v, y - place.top);
                covered = true;
            }
            if (!covered)  // the band between frame-packed views
                for (int32_t x = 0; x < w; ++x) Store(row + 4 * static_cast<size_t>(x), kBlackPixel);
        }
        if (gray) GrayRow(row, static_cast<size_t>(w));
    }
    k.streamFence();  // the streamed stores are visible before the picture is handed on
    return picture;
}

const CStereoCompositor::FramePlan &CStereoCompositor::PlanFrame(const OwnRendererSettings &settings, int32_t W,
                                                                  int32_t H) {
    FramePlan &p = framePlan_;
    const int32_t swap = settings.swapViews == 1 ? 1 : 0;
    if (p.mode == settings.mode && p.view == settings.view && p.swap == swap && p.frameWidth == W &&
        p.frameHeight == H)
        return p;
    p = FramePlan{};
    p.mode = settings.mode, p.view = settings.view, p.swap = swap, p.frameWidth = W, p.frameHeight = H;
    const ModeRow *row = ModeOf(settings.mode);
    if (row == nullptr || !ViewRects(settings.mode, W, H, &p.views[0], &p.views[1])) return p;  // AsIs
    p.from[0] = p.views[swap], p.from[1] = p.views[1 - swap];
    p.wholeRows = p.views[0].left == 0 && p.views[0].Width() == W && p.views[1].left == 0 && p.views[1].Width() == W;
    const bool anaglyph = IsAnaglyph(settings.view);
    const bool single = settings.view == STREVO_VIEW_FIRST || settings.view == STREVO_VIEW_SECOND;
    switch (row->packing) {
        case ViewPacking::Halves: p.work = Work::Halves; break;
        case ViewPacking::Shifted: p.work = anaglyph ? Work::PseudoMix : Work::PseudoView; break;
        case ViewPacking::SideBySide:
        case ViewPacking::TopBottom:
            if (row->shown != ShownViews::One) {
                int32_t w = 0, h = 0;
                StereoPictureSize(settings.mode, settings.view, W, H, &w, &h);
                ShownViewRects(row->shown, w, h, p.to);
                p.work = Work::Rearranged;
            } else if (anaglyph) {
                p.work = Work::Mix;
            } else if (single) {
                // The view asked for, or the other one when the views are exchanged.
                p.from[0] = p.views[(settings.view == STREVO_VIEW_SECOND) != (swap == 1) ? 1 : 0];
                p.work = Work::OneView;
            } else {
                p.work = row->packing == ViewPacking::SideBySide ? Work::SecondHalfBytes : Work::FirstBytes;
            }
            break;
        default: break;
    }
    return p;
}

bool CStereoCompositor::ShowsBothViews(const OwnRendererSettings &settings, int32_t W, int32_t H) {
    if (W <= 0 || H <= 0) return false;
    if (ActiveDisplayOutput(settings.mode, settings.displayOutput) != nullptr) return true;
    const Work work = PlanFrame(settings, W, H).work;
    return work == Work::Mix || work == Work::Rearranged;
}

bool CStereoCompositor::ShiftsViews(const OwnRendererSettings &settings, int32_t W, int32_t H) {
    return (settings.parallax != 0 || settings.verticalShift != 0) && ShowsBothViews(settings, W, H);
}

namespace {

// Moves the w x h rectangle of a frame at (x, y) by (dx, dy) within itself; what it leaves is black.
void MoveWithin(uint8_t *frame, size_t frameRow, const PixelRect &r, int32_t dx, int32_t dy) {
    const int32_t w = r.Width(), h = r.Height();
    if (dx == 0 && dy == 0) return;
    const size_t rowBytes = 4 * static_cast<size_t>(w);
    const auto row = [&](int32_t y) { return frame + static_cast<size_t>(r.top + y) * frameRow + 4 * static_cast<size_t>(r.left); };
    const size_t keep = 4 * static_cast<size_t>(w - std::abs(dx));
    // Rows move away from the side they go to first, so no row is overwritten before it is read.
    for (int32_t i = 0; i < h; ++i) {
        const int32_t y = dy > 0 ? h - 1 - i : i;
        uint8_t *dst = row(y);
        const int32_t from = y - dy;
        if (from < 0 || from >= h) {
            std::memset(dst, 0, rowBytes);
            continue;
        }
        const uint8_t *src = row(from);
        if (dx >= 0) {
            std::memmove(dst + 4 * static_cast<size_t>(dx), src, keep);
            std::memset(dst, 0, 4 * static_cast<size_t>(dx));
        } else {
            std::memmove(dst, src + 4 * static_cast<size_t>(-dx), keep);
            std::memset(dst + keep, 0, rowBytes - keep);
        }
    }
}

}  // namespace

int32_t CStereoCompositor::AppliedParallax(const OwnRendererSettings &settings, int32_t W, int32_t H) {
    PixelRect views[2];
    if (settings.parallax == 0 || !ShiftsViews(settings, W, H) || !ViewRects(settings.mode, W, H, &views[0], &views[1]))
        return 0;
    const int32_t maxX = views[0].Width() / 4;
    return std::clamp(settings.parallax, -maxX, maxX);
}

void CStereoCompositor::ShiftViews(const OwnRendererSettings &settings, uint8_t *frame, int32_t W, int32_t H) {
    if (frame == nullptr || !ShiftsViews(settings, W, H)) return;
    PixelRect views[2];
    if (!ViewRects(settings.mode, W, H, &views[0], &views[1])) return;
    if (settings.swapViews == 1) std::swap(views[0], views[1]);  // views[0] is the left view as shown
    const int32_t maxX = views[0].Width() / 4, maxY = views[0].Height() / 4;
    const int32_t p = std::clamp(settings.parallax, -maxX, maxX);
    const int32_t v = std::clamp(settings.verticalShift, -maxY, maxY);
    const size_t frameRow = 4 * static_cast<size_t>(W);
    MoveWithin(frame, frameRow, views[0], LeftViewMove(p), LeftViewMove(v));
    MoveWithin(frame, frameRow, views[1], p + LeftViewMove(p), v + LeftViewMove(v));
}

const uint8_t *CStereoCompositor::ConvertAndCompose(CColorSpaceConverter &converter, const SourceFrame &source,
                                                    const OwnRendererSettings &settings, uint8_t *target) {
    const int32_t W = converter.Width(), H = converter.Height();
    if (ActiveDisplayOutput(settings.mode, settings.displayOutput) != nullptr) {
        // Each view is scaled from the whole converted frame.
        const uint8_t *frame = converter.Convert(source);
        return frame == nullptr ? nullptr : ComposeDisplay(settings, frame, W, H, target);
    }
    const int32_t mode = settings.mode, view = settings.view;
    const bool swap = settings.swapViews == 1;
    const Subtype st = converter.GetSubtype();
    const bool is420 = st == Subtype::YV12 || st == Subtype::I420 || st == Subtype::IYUV || st == Subtype::NV12;
    int32_t w32 = 0, h32 = 0;
    StereoOutputSize(mode, view, W, H, &w32, &h32);
    const bool converted = converter.IsValid() && st != Subtype::RGB32 && st != Subtype::Unknown;
    const bool fits = w32 > 0 && h32 > 0 && w32 == settings.width && h32 == settings.height;
    const FramePlan &plan = PlanFrame(settings, W, H);
    // Converted a band of rows at a time and composed from it: views side by side (mixed or one of
    // them), views one above the other when mixed (4:2:0 needs each view to start on a chroma
    // row), and the pseudo-stereo anaglyph.
    const bool banded = ((plan.work == Work::Mix || plan.work == Work::OneView) && !plan.wholeRows) ||
                        (plan.work == Work::Mix && plan.wholeRows && (!is420 || plan.views[1].top % 2 == 0)) ||
                        plan.work == Work::PseudoMix;
    if (!converted || !fits || !banded) {
        uint8_t *frame = converter.Convert(source);
        return frame == nullptr ? nullptr : ComposeFrame(settings, frame, W, H);
    }

    const PipelineKernels &k = ActiveKernels();
    const bool gray = settings.grayscale.load(std::memory_order_relaxed) == 1;
    const Mixer mix(k, settings, gray);
    const size_t frameRow = 4 * static_cast<size_t>(W), w = static_cast<size_t>(w32);
    const size_t pictureRow = 4 * w;
    uint8_t *const out = target != nullptr ? target : converter.Output();
    // Two rows at a time: a 4:2:0 chroma row serves exactly two. Every banded mode asks for the
    // same buffer (two bands and a pseudo-stereo head), so switching modes does not regrow it.
    constexpr int32_t kBand = 2;
    constexpr size_t kHead = 4 * 7;
    const size_t bandBytes = kHead + 2 * kBand * 4 * static_cast<size_t>(W);
    const auto grayRun = [&](uint8_t *p, size_t pixels) {
        if (gray) k.grayscale(p, pixels, view);
    };

    uint8_t *rows = Rows(bandBytes);
    if (rows == nullptr) return nullptr;
    if (plan.work == Work::PseudoMix) {
        // The band is converted behind the last 7 converted pixels of the band before it (blank
        // before the first), so pixel p meets pixel p - 7 across row ends too.
        std::memset(rows, 0, kHead);
        for (int32_t r = 0; r < H; r += kBand) {
            const int32_t n = std::min(kBand, H - r);
            if (!converter.ConvertRows(source, r, n, rows + kHead, frameRow)) return nullptr;
            const size_t pixels = static_cast<size_t>(n) * w;
            mix(out + static_cast<size_t>(r) * frameRow, rows + kHead, rows, pixels);
            std::memmove(rows, rows + 4 * pixels, kHead);
        }
        return out;
    }
    if (plan.wholeRows) {
        // Views of whole rows (mixed): row r of each is converted into the band, one after the other.
        uint8_t *second = rows + kBand * frameRow;
        for (int32_t r = 0; r < h32; r += kBand) {
            const int32_t n = std::min(kBand, h32 - r);
            if (!converter.ConvertRows(source, plan.views[0].top + r, n, rows, frameRow) ||
                !converter.ConvertRows(source, plan.views[1].top + r, n, second, frameRow))
                return nullptr;
            mix(out + static_cast<size_t>(r) * frameRow, rows, second, static_cast<size_t>(n) * w);
        }
        return out;
    }
    // Views side by side in each row.
    if (plan.work == Work::Mix && !gray && !swap && mix.dubois == nullptr && is420 && w % 2 == 0) {
        // Straight from the samples to the mixed picture.
        if (!converter.Accepts(source)) return nullptr;
        const int uPlane = st == Subtype::YV12 ? 2 : 1, vPlane = st == Subtype::YV12 ? 1 : 2;
        const auto row = [&source](int plane, int32_t r) {
            return source.plane[plane] + static_cast<ptrdiff_t>(r) * source.stride[plane];
        };
        for (int32_t r = 0; r < H; r += kBand) {
            const bool pair = r + 1 < H;
            uint8_t *o0 = out + static_cast<size_t>(r) * pictureRow;
            uint8_t *o1 = pair ? o0 + pictureRow : nullptr;
            const uint8_t *y1 = pair ? row(0, r + 1) : nullptr;
            if (st == Subtype::NV12)
                k.nv12MixRows(row(0, r), y1, row(1, r / 2), o0, o1, w32, view);
            else
                k.i420MixRows(row(0, r), y1, row(uPlane, r / 2), row(vPlane, r / 2), o0, o1, w32, view);
        }
        return out;
    }
    const size_t firstAt = 4 * static_cast<size_t>(plan.views[0].left);
    const size_t secondAt = 4 * static_cast<size_t>(plan.views[1].left);
    const size_t shownAt = 4 * static_cast<size_t>(plan.from[0].left);
    for (int32_t r = 0; r < H; r += kBand) {
        const int32_t n = std::min(kBand, H - r);
        if (!converter.ConvertRows(source, r, n, rows, frameRow)) return nullptr;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t *band = rows + static_cast<size_t>(i) * frameRow;
            uint8_t *dst = out + static_cast<size_t>(r + i) * pictureRow;
            if (plan.work == Work::Mix) {
                mix(dst, band + firstAt, band + secondAt, w);
            } else {
                std::memcpy(dst, band + shownAt, pictureRow);
                grayRun(dst, w);
            }
        }
    }
    return out;
}

bool CStereoCompositor::MovesWhileReading(const OwnRendererSettings &settings, Subtype subtype, int32_t W, int32_t H) {
    if (W <= 0 || H <= 0 || ActiveDisplayOutput(settings.mode, settings.displayOutput) != nullptr ||
        subtype == Subtype::Unknown || !ShiftsViews(settings, W, H))
        return false;
    int32_t w32 = 0, h32 = 0;
    StereoOutputSize(settings.mode, settings.view, W, H, &w32, &h32);
    return PlanFrame(settings, W, H).work == Work::Mix && w32 > 0 && h32 > 0 && w32 == settings.width &&
           h32 == settings.height;
}

const uint8_t *CStereoCompositor::ComposeMoved(CColorSpaceConverter &converter, const SourceFrame &source,
                                               const OwnRendererSettings &settings, uint8_t *target) {
    const int32_t W = converter.Width(), H = converter.Height();
    const Subtype st = converter.GetSubtype();
    if (!converter.IsValid() || !MovesWhileReading(settings, st, W, H)) return nullptr;
    const bool packed = st == Subtype::RGB32;
    if (packed ? source.plane[0] == nullptr || source.stride[0] < 4 * W : !converter.Accepts(source)) return nullptr;
    const FramePlan &plan = PlanFrame(settings, W, H);
    const int32_t w = settings.width, h = settings.height;
    // The moves as ShiftViews makes them: the left view as shown (from[0]) by half, the right by
    // the rest, each clamped to a quarter of the left view's size.
    const int32_t maxX = plan.from[0].Width() / 4, maxY = plan.from[0].Height() / 4;
    const int32_t p = std::clamp(settings.parallax, -maxX, maxX);
    const int32_t v = std::clamp(settings.verticalShift, -maxY, maxY);
    const int32_t swap = settings.swapViews == 1 ? 1 : 0;
    int32_t dx[2], dy[2];  // by the frame's view
    dx[swap] = LeftViewMove(p), dy[swap] = LeftViewMove(v);
    dx[1 - swap] = p + LeftViewMove(p), dy[1 - swap] = v + LeftViewMove(v);

    // Converted frame rows live in rings of ringRows rows, a row at slot row % ringRows, converted
    // in pairs from an even row (a 4:2:0 chroma row serves two). Views side by side read the same
    // rows, at most |dy0 - dy1| apart: one ring. Views one above the other read rows of their own:
    // a ring each.
    const int rings = plan.wholeRows ? 2 : 1;
    const int32_t span = plan.wholeRows ? 1 : std::abs(dy[0] - dy[1]) + 1;
    const int32_t ringRows = (span + 3) & ~1;
    const size_t frameRow = 4 * static_cast<size_t>(W), pictureRow = 4 * static_cast<size_t>(w);
    size_t bytes = pictureRow;  // the black run
    if (!packed) bytes += static_cast<size_t>(rings) * static_cast<size_t>(ringRows) * frameRow;
    uint8_t *memory = GrowOwn(moved_, movedCapacity_, bytes);
    if (memory == nullptr) return nullptr;
    uint8_t *const black = memory;
    std::memset(black, 0, pictureRow);
    struct Ring {
        uint8_t *rows;
        int32_t next;  // the first row not converted yet
    } ring[2] = {{memory + pictureRow, H}, {memory + pictureRow + static_cast<size_t>(ringRows) * frameRow, H}};
    // Each ring starts at the first row its views read (a view moved down reads its first row
    // first, one moved up the row it moved by), from the even row before it.
    for (int f = 0; f < 2; ++f) {
        Ring &r = ring[plan.wholeRows ? f : 0];
        r.next = std::min(r.next, (plan.views[f].top + std::max(0, -dy[f])) & ~1);
    }
    // Frame row s, converted; null when it cannot be.
    const auto frameRowAt = [&](int f, int32_t s) -> const uint8_t * {
        if (packed) return source.plane[0] + static_cast<ptrdiff_t>(s) * source.stride[0];
        Ring &r = ring[plan.wholeRows ? f : 0];
        while (r.next <= s) {
            const int32_t n = std::min(2, H - r.next);
            if (!converter.ConvertRows(source, r.next, n, r.rows + static_cast<size_t>(r.next % ringRows) * frameRow,
                                       frameRow))
                return nullptr;
            r.next += 2;
        }
        return r.rows + static_cast<size_t>(s % ringRows) * frameRow;
    };

    uint8_t *const out = target != nullptr ? target : Buffer(pictureRow * static_cast<size_t>(h));
    if (out == nullptr) return nullptr;
    const PipelineKernels &k = ActiveKernels();
    const Mixer mix(k, settings, settings.grayscale.load(std::memory_order_relaxed) == 1);
    // The columns of the picture where a view turns from black to its pixels or back.
    int32_t cuts[6];
    int cutCount = 0;
    cuts[cutCount++] = 0;
    cuts[cutCount++] = w;
    for (int f = 0; f < 2; ++f) {
        cuts[cutCount++] = std::clamp(dx[f], 0, w);
        cuts[cutCount++] = std::clamp(plan.views[f].Width() + dx[f], 0, w);
    }
    std::sort(cuts, cuts + cutCount);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row[2];
        for (int f = 0; f < 2; ++f) {
            // Row y of view f as moved: its row y - dy, black where that lies outside the view.
            // The ring keeps every row the two views read at once, so neither read is lost.
            const PixelRect &view = plan.views[f];
            const int32_t from = y - dy[f];
            if (from < 0 || from >= view.Height()) {
                row[f] = nullptr;
                continue;
            }
            row[f] = frameRowAt(f, view.top + from);
            if (row[f] == nullptr) return nullptr;
            row[f] += 4 * static_cast<size_t>(view.left);
        }
        uint8_t *dst = out + static_cast<size_t>(y) * pictureRow;
        for (int c = 0; c + 1 < cutCount; ++c) {
            const int32_t x0 = cuts[c], x1 = cuts[c + 1];
            if (x0 >= x1) continue;
            const uint8_t *at[2];
            for (int f = 0; f < 2; ++f) {
                const int32_t sx = x0 - dx[f];
                at[f] = row[f] != nullptr && sx >= 0 && sx < plan.views[f].Width() ? row[f] + 4 * static_cast<size_t>(sx)
                                                                                   : black + 4 * static_cast<size_t>(x0);
            }
            mix(dst + 4 * static_cast<size_t>(x0), at[0], at[1], static_cast<size_t>(x1 - x0));
        }
    }
    return out;
}

uint8_t *CStereoCompositor::ConvertMoved(CColorSpaceConverter &converter, const SourceFrame &source,
                                         const OwnRendererSettings &settings, uint8_t *out) {
    const int32_t W = converter.Width(), H = converter.Height();
    const Subtype st = converter.GetSubtype();
    PixelRect views[2] = {PixelRect{0, 0, 0, 0}, PixelRect{0, 0, 0, 0}};  // a mode without views: none
    if (out == nullptr || !converter.IsValid() || st == Subtype::Unknown) return nullptr;
    ViewRects(settings.mode, W, H, &views[0], &views[1]);
    const bool packed = st == Subtype::RGB32;
    if (packed ? source.plane[0] == nullptr || source.stride[0] < 4 * W : !converter.Accepts(source)) return nullptr;
    const size_t frameRow = 4 * static_cast<size_t>(W);
    // The moves as ShiftViews makes them (by the frame's view); no move leaves the frame as it is.
    const int32_t swap = settings.swapViews == 1 ? 1 : 0;
    int32_t dx[2] = {0, 0}, dy[2] = {0, 0};
    if (ShiftsViews(settings, W, H)) {
        const int32_t maxX = views[swap].Width() / 4, maxY = views[swap].Height() / 4;
        const int32_t p = std::clamp(settings.parallax, -maxX, maxX);
        const int32_t v = std::clamp(settings.verticalShift, -maxY, maxY);
        dx[swap] = LeftViewMove(p), dy[swap] = LeftViewMove(v);
        dx[1 - swap] = p + LeftViewMove(p), dy[1 - swap] = v + LeftViewMove(v);
    }
    // Rows are converted in pairs from an even row into a ring, top to bottom: row r of the frame
    // reads row r - dy of its view (and, for pixels of no view, row r itself), so the rows read at
    // once lie at most the spread of the moves apart.
    const int32_t lowMove = std::min({dy[0], dy[1], 0}), highMove = std::max({dy[0], dy[1], 0});
    const int32_t ringRows = (highMove - lowMove + 4) & ~1;
    uint8_t *ringRowsAt = nullptr;
    if (!packed) {
        ringRowsAt = GrowOwn(moved_, movedCapacity_, static_cast<size_t>(ringRows) * frameRow);
        if (ringRowsAt == nullptr) return nullptr;
    }
    int32_t next = 0;  // the first row not converted yet
    const auto frameRowAt = [&](int32_t s) -> const uint8_t * {
        if (packed) return source.plane[0] + static_cast<ptrdiff_t>(s) * source.stride[0];
        while (next <= s) {
            const int32_t n = std::min(2, H - next);
            if (!converter.ConvertRows(source, next, n, ringRowsAt + static_cast<size_t>(next % ringRows) * frameRow,
                                       frameRow))
                return nullptr;
            next += 2;
        }
        return ringRowsAt + static_cast<size_t>(s % ringRows) * frameRow;
    };
    for (int32_t r = 0; r < H; ++r) {
        uint8_t *dst = out + static_cast<size_t>(r) * frameRow;
        int32_t covered = 0;  // pixels of this row inside a view
        for (int f = 0; f < 2; ++f) {
            const PixelRect &view = views[f];
            if (r < view.top || r >= view.bottom) continue;
            const int32_t vw = view.Width(), from = r - view.top - dy[f];
            covered += vw;
            uint8_t *at = dst + 4 * static_cast<size_t>(view.left);
            const int32_t keep = vw - std::min(vw, std::abs(dx[f]));
            if (from < 0 || from >= view.Height() || keep == 0) {
                std::memset(at, 0, 4 * static_cast<size_t>(vw));
                continue;
            }
            const uint8_t *src = frameRowAt(view.top + from);
            if (src == nullptr) return nullptr;
            src += 4 * static_cast<size_t>(view.left);
            const size_t gap = 4 * static_cast<size_t>(vw - keep);
            if (dx[f] >= 0) {
                std::memset(at, 0, gap);
                std::memcpy(at + gap, src, 4 * static_cast<size_t>(keep));
            } else {
                std::memcpy(at, src + gap, 4 * static_cast<size_t>(keep));
                std::memset(at + 4 * static_cast<size_t>(keep), 0, gap);
            }
        }
        if (covered < W) {
            // Pixels of no view (an odd width's last column, an odd height's last row) stay as
            // they were converted.
            const uint8_t *src = frameRowAt(r);
            if (src == nullptr) return nullptr;
            if (covered == 0) {
                std::memcpy(dst, src, frameRow);
                continue;
            }
            for (int32_t x = 0; x < W; ++x) {
                const bool inView = (r >= views[0].top && r < views[0].bottom && x >= views[0].left && x < views[0].right) ||
                                    (r >= views[1].top && r < views[1].bottom && x >= views[1].left && x < views[1].right);
                if (!inView) std::memcpy(dst + 4 * static_cast<size_t>(x), src + 4 * static_cast<size_t>(x), 4);
            }
        }
    }
    return out;
}

const uint8_t *CStereoCompositor::ComposeFrame(const OwnRendererSettings &settings, uint8_t *frame,
                                               int32_t frameWidth, int32_t frameHeight) {
    if (frame == nullptr || frameWidth <= 0 || frameHeight <= 0) return nullptr;
    if (ActiveDisplayOutput(settings.mode, settings.displayOutput) != nullptr)
        return ComposeDisplay(settings, frame, frameWidth, frameHeight);
    const int32_t mode = settings.mode;
    const int32_t view = settings.view;
    int32_t w32 = 0, h32 = 0;
    StereoOutputSize(mode, view, frameWidth, frameHeight, &w32, &h32);
    if (w32 <= 0 || h32 <= 0 || w32 != settings.width || h32 != settings.height) return nullptr;
    size_t pictureBytes = 0, frameBytes = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(w32), static_cast<size_t>(h32), &pictureBytes) ||
        __builtin_mul_overflow(pictureBytes, size_t{4}, &pictureBytes) ||
        __builtin_mul_overflow(static_cast<size_t>(frameWidth), static_cast<size_t>(frameHeight),
                               &frameBytes) ||
        __builtin_mul_overflow(frameBytes, size_t{4}, &frameBytes))
        return nullptr;

    const PipelineKernels &k = ActiveKernels();
    const bool gray = settings.grayscale.load(std::memory_order_relaxed) == 1;
    const size_t W = static_cast<size_t>(frameWidth), H = static_cast<size_t>(frameHeight);
    const size_t w = static_cast<size_t>(w32), h = static_cast<size_t>(h32);
    const size_t frameRow = 4 * W, pictureRow = 4 * w;
    const Mixer mix(k, settings, gray);
    const bool swap = mix.swap;
    // Grays one finished row (or run) while it is still in the cache.
    const auto grayRun = [&](uint8_t *p, size_t pixels) {
        if (gray) k.grayscale(p, pixels, view);
    };

    const FramePlan &plan = PlanFrame(settings, frameWidth, frameHeight);
    const auto viewRow = [&](const PixelRect &v, size_t r) {
        return frame + (static_cast<size_t>(v.top) + r) * frameRow + 4 * static_cast<size_t>(v.left);
    };

    switch (plan.work) {
        case Work::Halves:
            for (size_t r = 0; r < H; ++r) {
                uint8_t *row = frame + r * frameRow;
                // The halves are the views: exchanging them comes first.
                if (swap) k.swapRuns(row, row + 4 * (W - W / 2), W / 2);
                if (view == STREVO_VIEW_GREEN_MAGENTA) {
                    k.mirrorRow(row, W);
                } else if (view == STREVO_VIEW_FIRST) {
                    // The halves change places; an odd width keeps its middle pixel in the middle.
                    k.swapRuns(row, row + 4 * (W - W / 2), W / 2);
                }
                grayRun(row, W);
            }
            return frame;

        case Work::Mix:
            if (plan.wholeRows) {
                mix(frame, viewRow(plan.views[0], 0), viewRow(plan.views[1], 0), w * h);
                return frame;
            }
            // Picture rows are packed at the front of the frame: picture row r never lies past
            // frame row r, so no source byte is overwritten unread.
            for (size_t r = 0; r < h; ++r) mix(frame + r * pictureRow, viewRow(plan.views[0], r), viewRow(plan.views[1], r), w);
            return frame;

        case Work::OneView:
            if (plan.wholeRows) {
                uint8_t *picture = viewRow(plan.from[0], 0);
                grayRun(picture, w * h);
                return picture;
            }
            for (size_t r = 0; r < h; ++r) {
                uint8_t *dst = frame + r * pictureRow;
                const uint8_t *src = viewRow(plan.from[0], r);
                if (src != dst) std::memmove(dst, src, pictureRow);
                grayRun(dst, w);
            }
            return frame;

        case Work::SecondHalfBytes:
            // The second half of the frame's bytes as they are (after the views of every row
            // changed places, when asked).
            if (swap)
                for (size_t r = 0; r < h; ++r) k.swapRuns(frame + r * frameRow, frame + r * frameRow + pictureRow, w);
            grayRun(frame + pictureBytes, w * h);
            return frame + pictureBytes;

        case Work::FirstBytes: {
            // The whole frame, or its first half of bytes: the views change places in it first.
            const size_t viewPixels = W * (H / 2);
            if (swap) k.swapRuns(frame, frame + 4 * viewPixels, viewPixels);
            grayRun(frame, w * h);
            return frame;
        }

        case Work::Rearranged: {
            uint8_t *picture = Buffer(pictureBytes);
            if (picture == nullptr) return nullptr;
            const bool stream = pictureBytes >= kStreamBytes;
            // Row by row, both views: each frame row is read once, front to back.
            const size_t rows = static_cast<size_t>(std::max(plan.to[0].Height(), plan.to[1].Height()));
            for (size_t r = 0; r < rows; ++r)
                for (int v = 0; v < 2; ++v) {
                    const PixelRect &to = plan.to[v];
                    if (r >= static_cast<size_t>(to.Height())) continue;
                    k.copyRun(picture + (static_cast<size_t>(to.top) + r) * pictureRow + 4 * static_cast<size_t>(to.left),
                              viewRow(plan.from[v], r), static_cast<size_t>(to.Width()), stream, gray, view);
                }
            if (stream) k.streamFence();
            return picture;
        }

        case Work::PseudoMix:
            mix.Pseudo(frame, w * h);
            return frame;

        case Work::PseudoView:
            // The first view is the frame, the second the frame moved on: exchanged, each single
            // view shows the other.
            if ((view == STREVO_VIEW_SECOND) != (swap && (view == STREVO_VIEW_FIRST || view == STREVO_VIEW_SECOND))) {
                // The picture moves 8 pixels on in memory order; the 8 it leaves are blank.
                const size_t shift = std::min<size_t>(pictureBytes, 4 * kPseudoMove);
                std::memmove(frame + shift, frame, pictureBytes - shift);
                std::memset(frame, 0, shift);
            }
            grayRun(frame, w * h);
            return frame;

        default:
            grayRun(frame, w * h);
            return frame;
    }
}

}  // namespace strevo
