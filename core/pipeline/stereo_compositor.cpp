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
    std::free(kept_);
    std::free(band_);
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
    if (ActiveDisplayOutput(settings.mode, settings.displayOutput) != nullptr)
        return ConvertAndComposeDisplay(converter, source, settings, target);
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
