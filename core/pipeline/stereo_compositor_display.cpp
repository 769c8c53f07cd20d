// CStereoCompositor's display outputs: both views of a frame scaled into their places for a 3D
// display (interleaved rows, columns or checkerboard, halves, frame packing), with ghost-busting
// and the grayscale pass on the rows as they are placed.
#include <algorithm>
#include <cstring>

#include "pipeline/kernels.h"
#include "pipeline/stereo_compositor.h"

namespace strevo {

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
    uint8_t *grown = GrowOwn(p, capacity, count * sizeof(Tap));
    taps_ = reinterpret_cast<Tap *>(grown);
    tapsCapacity_ = capacity / sizeof(Tap);
    return taps_;
}

namespace {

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

// The rows of a frame's two views as a display output reads them: a 32-bit frame where it lies, or
// a decoded frame whose view rows are converted when first read, into a few rows kept per view, so
// the whole frame is never converted into memory and read back.
class DisplayRows {
public:
    // Rows kept per view: a picture row reads at most two neighbouring rows of a view at once.
    static constexpr int32_t kKept = 4;

    // A 32-bit frame, rows stride bytes apart.
    DisplayRows(const uint8_t *frame, ptrdiff_t stride) : frame_(frame), stride_(stride) {}
    // A decoded frame that converter converts (its planes accepted); kept holds 2 x kKept rows of
    // the views' width (SetViews). pairs: a row of a 4:2:0 frame is converted with the next one,
    // which shares its chroma (for outputs that read every row of a view).
    DisplayRows(const CColorSpaceConverter &converter, const SourceFrame &source, uint8_t *kept, bool pairs)
        : converter_(&converter), source_(&source), kept_(kept), pairs_(pairs) {
        for (auto &view : tags_) std::fill(std::begin(view), std::end(view), -1);
    }

    // Must be set before rows are read: the views in the frame, in the order shown, and how many
    // pixels of each a row holds.
    void SetViews(const PixelRect views[2], int32_t width) {
        views_[0] = views[0], views_[1] = views[1];
        width_ = width;
    }
    bool Converted() const { return converter_ != nullptr; }
    // Where a 32-bit frame's view v starts, and its stride.
    const uint8_t *Origin(int v) const {
        return frame_ + views_[v].top * stride_ + ptrdiff_t{4} * views_[v].left;
    }
    ptrdiff_t Stride() const { return stride_; }

    // Row y of view v from its left edge (width pixels); null when it could not be converted. A
    // converted row stays until kKept more rows of its view are read.
    const uint8_t *Row(int v, int32_t y) {
        if (!Converted()) return Origin(v) + y * stride_;
        const int32_t slot = y % kKept;
        uint8_t *at = Slot(v, slot);
        if (tags_[v][slot] == y) return at;
        const int32_t frameRow = views_[v].top + y;
        const bool pair = pairs_ && frameRow % 2 == 0 && y + 1 < views_[v].Height() &&
                          frameRow + 1 < converter_->Height() && IsPairedSubtype();
        uint8_t *next = pair ? Slot(v, (y + 1) % kKept) : nullptr;
        if (!converter_->ConvertSpan(*source_, frameRow, views_[v].left, width_, at, next)) return nullptr;
        tags_[v][slot] = y;
        if (pair) tags_[v][(y + 1) % kKept] = y + 1;
        return at;
    }
    // Row y of view v into dst; converted straight there when it is not kept. False when it could
    // not be converted.
    bool CopyRow(uint8_t *dst, int v, int32_t y) {
        if (Converted() && tags_[v][y % kKept] != y)
            return converter_->ConvertSpan(*source_, views_[v].top + y, views_[v].left, width_, dst);
        const uint8_t *row = Row(v, y);
        if (row != nullptr) std::memcpy(dst, row, size_t{4} * static_cast<size_t>(width_));
        return row != nullptr;
    }
    // Rows [y, y + count) of view v of a converted frame into out, rows outStride bytes apart.
    bool ConvertRows(int v, int32_t y, int32_t count, uint8_t *out, size_t outStride) const {
        for (int32_t i = 0; i < count;) {
            const int32_t frameRow = views_[v].top + y + i;
            const bool pair = frameRow % 2 == 0 && i + 1 < count && IsPairedSubtype();
            if (!converter_->ConvertSpan(*source_, frameRow, views_[v].left, width_, out + static_cast<size_t>(i) * outStride,
                                         pair ? out + static_cast<size_t>(i + 1) * outStride : nullptr))
                return false;
            i += pair ? 2 : 1;
        }
        return true;
    }

private:
    bool IsPairedSubtype() const {
        const Subtype s = converter_->GetSubtype();
        return s == Subtype::YV12 || s == Subtype::I420 || s == Subtype::IYUV || s == Subtype::NV12;
    }
    uint8_t *Slot(int v, int32_t slot) const {
        return kept_ + (static_cast<size_t>(v) * kKept + static_cast<size_t>(slot)) * 4 * static_cast<size_t>(width_);
    }

    const uint8_t *frame_ = nullptr;
    ptrdiff_t stride_ = 0;
    const CColorSpaceConverter *converter_ = nullptr;
    const SourceFrame *source_ = nullptr;
    uint8_t *kept_ = nullptr;
    int32_t width_ = 0;
    bool pairs_ = false;
    PixelRect views_[2];
    int32_t tags_[2][kKept] = {};
};

const uint8_t *CStereoCompositor::ComposeDisplay(const OwnRendererSettings &settings, const uint8_t *frame,
                                                 int32_t frameWidth, int32_t frameHeight, uint8_t *target,
                                                 ptrdiff_t frameStride) {
    if (frame == nullptr || frameWidth <= 0 || (frameStride != 0 && frameStride < ptrdiff_t{4} * frameWidth))
        return nullptr;
    DisplayRows rows(frame, frameStride != 0 ? frameStride : ptrdiff_t{4} * frameWidth);
    return ComposeDisplayRows(settings, rows, frameWidth, frameHeight, target);
}

bool CStereoCompositor::ReadsDisplayRowsConverted(const OwnRendererSettings &settings, Subtype subtype, int32_t W,
                                                  int32_t H) {
    PixelRect views[2];
    if (ActiveDisplayOutput(settings.mode, settings.displayOutput) == nullptr || subtype == Subtype::RGB32 ||
        subtype == Subtype::Unknown || !ViewRects(settings.mode, W, H, &views[0], &views[1]))
        return false;
    // Views whose pixel pairs share chroma are converted from a chroma sample's edge.
    const bool pairs = subtype != Subtype::RGB24 && subtype != Subtype::RGB555 && subtype != Subtype::RGB565;
    return views[0].Width() > 0 && views[0].Height() > 0 &&
           (!pairs || (views[0].left % 2 == 0 && views[1].left % 2 == 0));
}

const uint8_t *CStereoCompositor::ConvertAndComposeDisplay(CColorSpaceConverter &converter, const SourceFrame &source,
                                                           const OwnRendererSettings &settings, uint8_t *target) {
    const int32_t W = converter.Width(), H = converter.Height();
    if (!converter.IsValid() || !ReadsDisplayRowsConverted(settings, converter.GetSubtype(), W, H)) {
        const uint8_t *frame = converter.Convert(source);
        return frame == nullptr ? nullptr : ComposeDisplay(settings, frame, W, H, target);
    }
    if (!converter.Accepts(source)) return nullptr;
    PixelRect views[2];
    ViewRects(settings.mode, W, H, &views[0], &views[1]);
    const int32_t vw = views[settings.swapViews == 1 ? 1 : 0].Width();
    uint8_t *kept = GrowOwn(kept_, keptCapacity_, size_t{2} * DisplayRows::kKept * 4 * static_cast<size_t>(vw));
    if (kept == nullptr) return nullptr;
    // Interleaved rows read every other row of each view: those are converted one at a time.
    const DisplayOutputRow *output = ActiveDisplayOutput(settings.mode, settings.displayOutput);
    const bool pairs = !(output->shown == ShownViews::One && output->parityX == 0);
    DisplayRows rows(converter, source, kept, pairs);
    return ComposeDisplayRows(settings, rows, W, H, target);
}

const uint8_t *CStereoCompositor::ComposeDisplayRows(const OwnRendererSettings &settings, DisplayRows &rows,
                                                     int32_t frameWidth, int32_t frameHeight, uint8_t *target) {
    const DisplayOutputRow *output = ActiveDisplayOutput(settings.mode, settings.displayOutput);
    const int32_t w = settings.width, h = settings.height;
    if (output == nullptr || frameWidth <= 0 || frameHeight <= 0 || w <= 0 || h <= 0) return nullptr;
    PixelRect views[2];
    if (!ViewRects(settings.mode, frameWidth, frameHeight, &views[0], &views[1])) return nullptr;
    if (settings.swapViews == 1) std::swap(views[0], views[1]);
    rows.SetViews(views, views[0].Width());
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
    const size_t pictureRow = 4 * static_cast<size_t>(w);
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
        for (int v = 0; v < 2; ++v) {
            uint8_t *place = picture + static_cast<size_t>(places[v].top) * pictureRow + 4 * static_cast<size_t>(places[v].left);
            if (!AverageView(rows, v, vw, vh, place, pictureRow, places[v].Width(), places[v].Height())) return nullptr;
        }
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
        k.streamFence();  // squeezed rows were streamed: visible before the picture is handed on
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
    // stream is false (a row read again at once). False when a row of the frame could not be read.
    const auto viewRow = [&](uint8_t *dst, int32_t v, int32_t y, bool stream = true) {
        const Fit &fit = fits[v];
        const Tap &ty = fit.y[y];
        if (ty.f == 0 && fit.sameWidth) return rows.CopyRow(dst, v, ty.i0);
        const uint8_t *a = rows.Row(v, ty.i0);
        const uint8_t *b = ty.f == 0 ? a : rows.Row(v, ty.i1);
        if (a == nullptr || b == nullptr) return false;
        if (ty.f == 0) {
            scaleWidth(dst, a, fit, stream);
        } else if (fit.sameWidth) {
            k.blendRows(dst, a, b, 4 * static_cast<size_t>(fit.dw), ty.f, stream);
        } else {
            scaleWidth(dst, a, fit, stream);
            scaleWidth(blendRow, b, fit, stream);
            k.blendRows(dst, dst, blendRow, 4 * static_cast<size_t>(fit.dw), ty.f, stream);
        }
        return true;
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
                    // A row the view shows unscaled is read where it lies (or is kept converted).
                    if ((made[v] = rows.Row(v, ty.i0)) == nullptr) return false;
                    continue;
                }
                if (!viewRow(scratch[v], v, at[v], false)) return false;
                if (gray) GrayRow(scratch[v], static_cast<size_t>(fit.dw));
                made[v] = scratch[v];
            }
            return true;
        };
        if (interleaved) {
            for (int32_t y = 0; y < h; ++y) {
                uint8_t *row = picture + static_cast<size_t>(y) * pictureRow;
                if (!bothRows(y, y)) return nullptr;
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
                if (!bothRows(std::min(y, h0 - 1), std::min(y, h1 - 1))) return nullptr;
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
                if (!viewRow(row, static_cast<int32_t>(rowTerm & 1), y)) return nullptr;
            } else {
                // Pixel x shows the first view where x has the parity firstAt.
                const auto firstAt = static_cast<int32_t>((int64_t{settings.screenX} + rowTerm) & 1);
                const Tap &ty = whole.y[y];
                if (whole.sameWidth && ty.f == 0) {
                    const uint8_t *first = rows.Row(0, ty.i0), *second = rows.Row(1, ty.i0);
                    if (first == nullptr || second == nullptr) return nullptr;
                    k.selectPixels(row, first, second, whole.dw, firstAt, true);
                } else {
                    if (!viewRow(row, 0, y) || !viewRow(otherView, 1, y)) return nullptr;
                    k.selectPixels(row, row, otherView, whole.dw, firstAt, true);
                }
            }
        } else {
            bool covered = false;
            for (int v = 0; v < 2; ++v) {
                const PixelRect &place = places[v];
                if (y < place.top || y >= place.bottom) continue;
                if (!viewRow(row + 4 * static_cast<size_t>(place.left), v, y - place.top)) return nullptr;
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

bool CStereoCompositor::AverageView(DisplayRows &rows, int v, int32_t vw, int32_t vh, uint8_t *place,
                                    size_t placeStride, int32_t pw, int32_t ph) {
    const auto pictureStride = static_cast<ptrdiff_t>(placeStride);
    // A view squeezed only down the rows (frame packing) is averaged in 8-bit weights.
    const bool averages = CAreaScaler::Averages(vw, vh, pw, ph), squeezed = averages && pw == vw;
    if (!rows.Converted())
        return squeezed ? area_.SqueezeBand(rows.Origin(v), rows.Stride(), 0, vw, vh, place, pictureStride, ph, 4, 0, ph)
                        : area_.Scale(rows.Origin(v), rows.Stride(), vw, vh, place, pictureStride, pw, ph, 4);
    const size_t viewRow = 4 * static_cast<size_t>(vw);
    if (!averages) {
        // A filter of libyuv's (a place a pixel off half the view, beside one less than half): it
        // takes the whole view, converted once.
        uint8_t *view = GrowOwn(band_, bandCapacity_, viewRow * static_cast<size_t>(vh));
        return view != nullptr && rows.ConvertRows(v, 0, vh, view, viewRow) &&
               area_.Scale(view, static_cast<ptrdiff_t>(viewRow), vw, vh, place, pictureStride, pw, ph, 4);
    }
    // A band of place rows at a time from about 16 view rows, converted into memory that stays in
    // the cache while they are averaged.
    const int32_t bandRows = std::max<int32_t>(1, static_cast<int32_t>(int64_t{16} * ph / vh));
    for (int32_t oy = 0; oy < ph; oy += bandRows) {
        const int32_t n = std::min(bandRows, ph - oy);
        int32_t first = 0, count = 0;
        if (!area_.SourceRows(vh, ph, oy, n, &first, &count)) return false;
        uint8_t *band = GrowOwn(band_, bandCapacity_, viewRow * static_cast<size_t>(count));
        uint8_t *out = place + static_cast<size_t>(oy) * placeStride;
        if (band == nullptr || !rows.ConvertRows(v, first, count, band, viewRow) ||
            !(squeezed ? area_.SqueezeBand(band, static_cast<ptrdiff_t>(viewRow), first, vw, vh, out, pictureStride, ph,
                                           4, oy, n)
                       : area_.ScaleBand(band, static_cast<ptrdiff_t>(viewRow), first, vw, vh, out, pictureStride, pw,
                                         ph, 4, oy, n)))
            return false;
    }
    return true;
}

}  // namespace strevo
