// CStereoCompositor at the size shown: a picture the window shows smaller than its mode gives it is
// composed from a frame scaled down first (by area averaging), view by view, so conversion,
// mixing and presentation touch only the pixels that reach the screen.
#include <algorithm>
#include <cstring>
#include <new>

#include "pipeline/stereo_compositor.h"

namespace strevo {

namespace {

// The subtypes whose planes can be scaled before conversion; frames of other subtypes are scaled
// as 32-bit pixels.
bool Is420(Subtype s) { return s == Subtype::YV12 || s == Subtype::I420 || s == Subtype::IYUV || s == Subtype::NV12; }

// Whether the picture of this mode and view, composed from a scaled frame, is the picture composed
// at full size and then scaled: true where each picture pixel comes from view pixels at the same
// place. Pseudo-stereo's shift counts frame pixels, and a left/right frame's views outside 0..4
// show the frame's second half of bytes as rows of another width.
bool ComposesScaled(int32_t mode, int32_t view) {
    // On a frame scaled to half its width, the fixed shift of 7 pixels would look like 14 pixels
    // of the full frame, so the scaling has to come last.
    if (mode == STREVO_MODE_PSEUDO_STEREO) return false;
    if (mode == STREVO_MODE_LEFT_RIGHT) return view >= STREVO_VIEW_BLUE_YELLOW && view <= STREVO_VIEW_SECOND;
    return true;
}

// Each factor is widened before multiplying, so large sizes do not overflow 32-bit arithmetic.
size_t PixelBytes(int32_t w, int32_t h) { return size_t{4} * static_cast<size_t>(w) * static_cast<size_t>(h); }

// The 4:2:0 chroma rectangle under a luma rectangle.
PixelRect ChromaOf(const PixelRect &r) {
    // The left and top edges round down and the far edges round up, so chroma samples partly under
    // the rectangle are included: luma columns 3..6 (left 3, width 4) give chroma left 1 and width
    // 4 - 1 = 3.
    return PixelRect::At(r.left / 2, r.top / 2, (r.left + r.Width() + 1) / 2 - r.left / 2, (r.top + r.Height() + 1) / 2 - r.top / 2);
}

}  // namespace

// Works back from the largest picture wanted to the frame size that gives it, then forward again
// to the picture that frame really gives. Each side is limited on its own, so the proportions may
// change; a limit of zero or less leaves its side alone, and nothing is ever enlarged.
ShownSize ShownPictureSize(int32_t mode, int32_t view, int32_t W, int32_t H, int32_t maxWidth, int32_t maxHeight) {
    ShownSize s{W, H, 0, 0};
    StereoPictureSize(mode, view, W, H, &s.width, &s.height);
    if (W <= 0 || H <= 0 || s.width <= 0 || s.height <= 0) return s;
    const ModeRow *m = ModeOf(mode);
    // StereoPictureSize leaves the height alone for this view, so the inverse below must use 1/1
    // for it too.
    const bool whole = m != nullptr && m->wholeFrameView && view == static_cast<int32_t>(StereoView::WholeFrame);
    const int64_t wn = m ? m->widthNum : 1, wd = m ? m->widthDen : 1;
    const int64_t hn = m && !whole ? m->heightNum : 1, hd = m && !whole ? m->heightDen : 1;
    // The mode's ratio is inverted: a left/right frame 1920 wide gives a picture 960 wide, and a
    // limit of 480 gives a frame of 480 * 2 / 1 = 960. The floor of 1 keeps the frame from
    // vanishing.
    if (maxWidth > 0 && maxWidth < s.width)
        s.frameWidth = static_cast<int32_t>(std::max<int64_t>(1, maxWidth * wd / wn));
    if (maxHeight > 0 && maxHeight < s.height)
        s.frameHeight = static_cast<int32_t>(std::max<int64_t>(1, maxHeight * hd / hn));
    // Integer division can miss the limit, so the size is computed anew: with a width ratio of
    // 2/1, a limit of 1001 gives a frame of 500 and a picture of 1000, while a limit of 1 gives a
    // picture of 2.
    StereoPictureSize(mode, view, s.frameWidth, s.frameHeight, &s.width, &s.height);
    return s;
}

// Decides how a picture reaches the wanted size: from a frame scaled first, in one or two regions,
// or composed at full size and scaled after (afterCompose). A plan with valid false means neither
// applies, which includes a wanted size equal to the full one. The result refers to the single
// cached plan_, so the next call may overwrite it.
const CStereoCompositor::ShownPlan &CStereoCompositor::PlanShown(const OwnRendererSettings &settings, int32_t W,
                                                                 int32_t H, Subtype subtype, int32_t width,
                                                                 int32_t height) {
    ShownPlan &p = plan_;
    // Only a valid plan is reused. A failed one is worked out again on the next call, which gives
    // a failed converter allocation another try.
    if (p.valid && p.mode == settings.mode && p.view == settings.view && p.swap == settings.swapViews &&
        p.frameWidth == W && p.frameHeight == H && p.subtype == subtype && p.width == width && p.height == height)
        return p;
    // Clearing the plan first makes every early return below hand back valid == false unless it
    // was set on the way.
    p = ShownPlan{};
    p.mode = settings.mode, p.view = settings.view, p.swap = settings.swapViews, p.frameWidth = W, p.frameHeight = H;
    p.subtype = subtype, p.width = width, p.height = height;
    int32_t w = 0, h = 0;
    StereoPictureSize(settings.mode, settings.view, W, H, &w, &h);
    const ShownSize shown = ShownPictureSize(settings.mode, settings.view, W, H, width, height);
    // Only a size this frame can be shown at, and smaller than its picture on some side.
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0 || width <= 0 || height <= 0 || width > w || height > h ||
        (width == w && height == h))
        return p;
    p.afterCompose = !ComposesScaled(settings.mode, settings.view);
    // Scaling a finished picture can reach any smaller size, so this route skips the exact-size
    // test below.
    if (p.afterCompose) {
        p.valid = true;
        return p;
    }
    // The scaled frame must give exactly the wanted size. A picture 1001 wide in a mode that
    // doubles the width cannot be had from a whole number of frame pixels, so the plan stays
    // invalid.
    if (shown.width != width || shown.height != height) return p;
    p.scaledWidth = shown.frameWidth;
    p.scaledHeight = shown.frameHeight;
    p.planes420 = Is420(subtype);
    p.regions = 1;
    p.from[0] = PixelRect::At(0, 0, W, H);
    p.to[0] = PixelRect::At(0, 0, p.scaledWidth, p.scaledHeight);
    // Each view on its own where the frame packs two, so no filter reaches across the seam, when the
    // views cover the frame and the scaled frame exactly and, for 4:2:0 planes, start on a chroma
    // sample. A picture that moves the frame's halves (swapped, or exchanged as a view) needs that:
    // without it, it is composed at full size and scaled after.
    const ViewPacking packing = PackingOf(settings.mode);
    const bool swap = settings.swapViews == 1;
    // With top/bottom packing, this leaves the whole-frame view and view numbers outside the
    // table; the anaglyph and single views are excluded.
    const bool halvesMove =
        (packing == ViewPacking::Halves && (swap || settings.view == STREVO_VIEW_FIRST)) ||
        (packing == ViewPacking::TopBottom && swap && !IsAnaglyph(settings.view) &&
         settings.view != STREVO_VIEW_FIRST && settings.view != STREVO_VIEW_SECOND);
    PixelRect from[2], to[2];
    // Checks that the first rectangle starts at the origin, the second ends at the far corner and
    // the two meet without a gap. A side-by-side frame 1919 wide fails: its views are 959 wide
    // each and end at 1918. Halves of an odd width fail too, because of the middle pixel between
    // them.
    const auto covers = [](const PixelRect r[2], int32_t areaWidth, int32_t areaHeight) {
        return r[0].Width() > 0 && r[0].Height() > 0 && r[0].left == 0 && r[0].top == 0 &&
               r[1].left + r[1].Width() == areaWidth && r[1].top + r[1].Height() == areaHeight &&
               (r[0].Width() == areaWidth ? r[1].top == r[0].Height() : r[1].left == r[0].Width());
    };
    // ViewRects fills the rectangles before covers reads them, so the order of these tests
    // matters. The parity test keeps a chroma sample from belonging to both views: in a frame 1922
    // wide the second view starts at 961, inside the sample that serves columns 960 and 961.
    if ((packing == ViewPacking::SideBySide || packing == ViewPacking::TopBottom || halvesMove) &&
        ViewRects(settings.mode, W, H, &from[0], &from[1]) &&
        ViewRects(settings.mode, p.scaledWidth, p.scaledHeight, &to[0], &to[1]) && covers(from, W, H) &&
        covers(to, p.scaledWidth, p.scaledHeight) &&
        (!p.planes420 || (from[1].left % 2 == 0 && from[1].top % 2 == 0 && to[1].left % 2 == 0 && to[1].top % 2 == 0))) {
        p.regions = 2;
        for (int i = 0; i < 2; ++i) p.from[i] = from[i], p.to[i] = to[i];
    } else if (halvesMove) {
        // The scaled sizes already stored in the plan are not used on this route.
        p.afterCompose = true;
        p.valid = true;
        return p;
    }
    if (p.planes420) {
        // The scaled frame's converter: made once for each scaled size.
        if (!scaledConverter_ || scaledConverter_->Width() != p.scaledWidth ||
            scaledConverter_->Height() != p.scaledHeight || scaledConverter_->GetSubtype() != subtype) {
            // A converter that could not be allocated or is not valid is dropped at once, so a
            // non-null scaledConverter_ is usable and allocations_ counts only successes.
            scaledConverter_.reset(new (std::nothrow) CColorSpaceConverter(p.scaledWidth, p.scaledHeight, subtype));
            if (scaledConverter_ && scaledConverter_->IsValid()) ++allocations_;
            else scaledConverter_.reset();
        }
        if (!scaledConverter_) return p;
    }
    p.valid = true;
    return p;
}

// Fills the one scaledSettings_ member with the picture settings for an already scaled frame; a
// later call overwrites what an earlier reference showed.
OwnRendererSettings &CStereoCompositor::ScaledSettings(const OwnRendererSettings &settings, int32_t width,
                                                       int32_t height) {
    OwnRendererSettings &s = scaledSettings_;
    CopyPictureSettings(settings, s);
    s.width = width;
    s.height = height;
    s.shownWidth = s.shownHeight = 0;
    s.displayOutput = 0;  // the views are composed as the mode says; outputs take another path
    s.parallax = s.verticalShift = 0;  // views already moved are scaled as they lie
    return s;
}

// Scales a 32-bit frame into scaled_, region by region, with rows packed at 4 * scaledWidth bytes
// whatever the source stride. Returns null when the buffer or a scale fails; the pixels last until
// scaled_ is next used.
uint8_t *CStereoCompositor::ScalePixels(const ShownPlan &p, const uint8_t *frame, ptrdiff_t stride) {
    uint8_t *scaled = GrowOwn(scaled_, scaledCapacity_, PixelBytes(p.scaledWidth, p.scaledHeight));
    if (scaled == nullptr) return nullptr;
    const ptrdiff_t dstStride = ptrdiff_t{4} * p.scaledWidth;
    for (int32_t i = 0; i < p.regions; ++i) {
        const PixelRect &f = p.from[i], &t = p.to[i];
        if (!area_.Scale(frame + f.top * stride + 4 * static_cast<ptrdiff_t>(f.left), stride, f.Width(), f.Height(),
                         scaled + t.top * dstStride + 4 * static_cast<ptrdiff_t>(t.left), dstStride, t.Width(), t.Height(), 4))
            return nullptr;
    }
    return scaled;
}

// Scales the planes of a 4:2:0 frame without converting them, keeping the source's plane
// numbering, so the converter for the scaled size reads them as the same subtype. The descriptor
// is filled only on success and points into scaled_, which must stay untouched until it has been
// converted.
bool CStereoCompositor::ScalePlanes(const ShownPlan &p, const SourceFrame &source, SourceFrame *scaled) {
    const int32_t W = p.scaledWidth, H = p.scaledHeight;
    const int32_t cw = (W + 1) / 2, ch = (H + 1) / 2;
    const bool nv12 = p.subtype == Subtype::NV12;
    const size_t lumaBytes = static_cast<size_t>(W) * static_cast<size_t>(H);
    const size_t chromaBytes = static_cast<size_t>(cw) * static_cast<size_t>(ch);
    // One block holds luma and then chroma: 960 x 540 takes 518400 bytes plus twice 480 x 270 =
    // 129600, so 777600. For NV12 the two chroma parts form one interleaved plane with rows of 2 *
    // cw bytes.
    uint8_t *planes = GrowOwn(scaled_, scaledCapacity_, lumaBytes + 2 * chromaBytes);
    if (planes == nullptr) return false;
    uint8_t *out[3] = {planes, planes + lumaBytes, nv12 ? nullptr : planes + lumaBytes + chromaBytes};
    const int32_t outStride[3] = {W, nv12 ? 2 * cw : cw, nv12 ? 0 : cw};
    // One plane's rectangle: samples of `bytes` bytes, at luma or chroma resolution.
    const auto scale = [&](int c, const PixelRect &f, const PixelRect &t, int32_t bytes) {
        return area_.Scale(source.plane[c] + static_cast<ptrdiff_t>(f.top) * source.stride[c] + ptrdiff_t{f.left} * bytes,
                           source.stride[c], f.Width(), f.Height(),
                           out[c] + static_cast<ptrdiff_t>(t.top) * outStride[c] + ptrdiff_t{t.left} * bytes, outStride[c],
                           t.Width(), t.Height(), bytes);
    };
    for (int32_t i = 0; i < p.regions; ++i) {
        const PixelRect &f = p.from[i], &t = p.to[i];
        // With two regions the plan has made sure that both start on even positions, so their
        // chroma rectangles meet without overlapping.
        const PixelRect fc = ChromaOf(f), tc = ChromaOf(t);
        if (!scale(0, f, t, 1)) return false;
        if (nv12 ? !scale(1, fc, tc, 2) : !(scale(1, fc, tc, 1) && scale(2, fc, tc, 1))) return false;
    }
    for (int c = 0; c < 3; ++c) {
        scaled->plane[c] = out[c];
        scaled->stride[c] = outStride[c];
    }
    return true;
}

// A shortcut that skips scaling the chroma and the separate conversion. Null means it does not
// apply or could not be done, not that the frame has failed: the caller then goes on to the
// general route.
const uint8_t *CStereoCompositor::MixHalvedLuma(const ShownPlan &p, const SourceFrame &source,
                                                const OwnRendererSettings &scaled, uint8_t *target) {
    // A side-by-side anaglyph of a planar 4:2:0 frame halved each way: the halved luma has the
    // chroma's resolution, so each pixel takes its own chroma sample as decoded.
    const int32_t W = p.scaledWidth, H = p.scaledHeight, half = W / 2;
    const bool planar = p.subtype == Subtype::I420 || p.subtype == Subtype::IYUV || p.subtype == Subtype::YV12;
    // For a 1920 x 1080 frame, W x H is 960 x 540, which is also the size of its chroma planes,
    // and each view is 480 wide. Swapped views, grayscale and Dubois colours are turned away
    // because the row kernel is given only the view number.
    if (!planar || 2 * W != p.frameWidth || 2 * H != p.frameHeight || W % 2 != 0 || half != scaled.width ||
        H != scaled.height || scaled.swapViews == 1 || scaled.grayscale.load(std::memory_order_relaxed) == 1 ||
        scaled.colours == static_cast<int32_t>(AnaglyphColours::Dubois))
        return nullptr;
    // The plan for the scaled frame must also be a mix of views starting at columns 0 and half,
    // the layout the kernel call below relies on.
    const FramePlan &plan = PlanFrame(scaled, W, H);
    if (plan.work != Work::Mix || plan.wholeRows || plan.views[0].left != 0 || plan.views[1].left != half)
        return nullptr;
    // Only luma is written to scaled_, which the general route fills anew if this one gives up.
    uint8_t *luma = GrowOwn(scaled_, scaledCapacity_, static_cast<size_t>(W) * static_cast<size_t>(H));
    uint8_t *out = target != nullptr ? target : GrowOwn(shown_, shownCapacity_, PixelBytes(half, H));
    if (luma == nullptr || out == nullptr) return nullptr;
    for (int32_t i = 0; i < p.regions; ++i) {
        const PixelRect &f = p.from[i], &t = p.to[i];
        if (!area_.Scale(source.plane[0] + static_cast<ptrdiff_t>(f.top) * source.stride[0] + f.left, source.stride[0],
                         f.Width(), f.Height(), luma + static_cast<ptrdiff_t>(t.top) * W + t.left, W, t.Width(),
                         t.Height(), 1))
            return nullptr;
    }
    // YV12 stores V before U, so its planes 1 and 2 trade places here.
    const int uPlane = p.subtype == Subtype::YV12 ? 2 : 1, vPlane = p.subtype == Subtype::YV12 ? 1 : 2;
    const PipelineKernels &k = ActiveKernels();
    // Row r of the halved luma pairs with row r of the source's own chroma, read in place through
    // its stride.
    for (int32_t r = 0; r < H; ++r)
        k.i444MixRow(luma + static_cast<size_t>(r) * static_cast<size_t>(W),
                     source.plane[uPlane] + static_cast<ptrdiff_t>(r) * source.stride[uPlane],
                     source.plane[vPlane] + static_cast<ptrdiff_t>(r) * source.stride[vPlane],
                     out + static_cast<size_t>(r) * 4 * static_cast<size_t>(half), half, scaled.view);
    return out;
}

// Takes a packed picture and writes a packed one to target, or to shown_ without a target. A null
// picture passes through as null, so a compose call can be nested as the argument. A picture that
// itself lies in shown_ needs a target, since growing that buffer could move or overwrite it.
const uint8_t *CStereoCompositor::ScalePicture(const uint8_t *picture, int32_t w, int32_t h, int32_t width,
                                               int32_t height, uint8_t *target) {
    if (picture == nullptr) return nullptr;
    uint8_t *out = target != nullptr ? target : GrowOwn(shown_, shownCapacity_, PixelBytes(width, height));
    if (out == nullptr) return nullptr;
    return area_.Scale(picture, ptrdiff_t{4} * w, w, h, out, ptrdiff_t{4} * width, width, height, 4) ? out : nullptr;
}

// Converts a decoded frame and composes it at the shown size, choosing the route by the plan. Use
// the returned pointer: it need not be target, even when one is given. Null means that this size,
// frame or output cannot be served here.
const uint8_t *CStereoCompositor::ConvertAndComposeShown(CColorSpaceConverter &converter, const SourceFrame &source,
                                                         const OwnRendererSettings &settings, int32_t width,
                                                         int32_t height, uint8_t *target) {
    const int32_t W = converter.Width(), H = converter.Height();
    if (settings.width == width && settings.height == height)
        return ConvertAndCompose(converter, source, settings, target);
    if (ActiveDisplayOutput(settings.mode, settings.displayOutput) != nullptr || !converter.IsValid()) return nullptr;
    const Subtype subtype = converter.GetSubtype();
    if (subtype == Subtype::RGB32 || subtype == Subtype::Unknown) return nullptr;  // nothing to convert from
    const ShownPlan &p = PlanShown(settings, W, H, subtype, width, height);
    if (!p.valid) return nullptr;
    if (p.afterCompose) {
        int32_t w = 0, h = 0;
        StereoPictureSize(settings.mode, settings.view, W, H, &w, &h);
        // The unscaled settings drive this composition, so they must hold the full picture size.
        if (w != settings.width || h != settings.height) return nullptr;
        // The full-size picture is composed without target, which is meant for the smaller result.
        return ScalePicture(ConvertAndCompose(converter, source, settings), w, h, width, height, target);
    }
    OwnRendererSettings &scaledSettings = ScaledSettings(settings, width, height);
    if (p.planes420) {
        // The source planes are read directly on this route, not through converter.Convert, so the
        // frame has to be checked before either function below touches it.
        if (!converter.Accepts(source)) return nullptr;
        if (const uint8_t *mixed = MixHalvedLuma(p, source, scaledSettings, target)) return mixed;
        SourceFrame scaled;
        if (!ScalePlanes(p, source, &scaled)) return nullptr;
        // A valid plan with planes420 set guarantees that scaledConverter_ exists and matches the
        // scaled size.
        return ConvertAndCompose(*scaledConverter_, scaled, scaledSettings, target);
    }
    // Other subtypes are converted at full size first; only the composition gains from the smaller
    // frame.
    const uint8_t *frame = converter.Convert(source);
    if (frame == nullptr) return nullptr;
    uint8_t *scaled = ScalePixels(p, frame, ptrdiff_t{4} * W);
    return scaled == nullptr ? nullptr : ComposeFrame(scaledSettings, scaled, p.scaledWidth, p.scaledHeight);
}

// The counterpart for frames that are already 32-bit pixels. The caller's frame is only read:
// composition works on a scaled frame or on a packed copy.
const uint8_t *CStereoCompositor::ComposeShown(const OwnRendererSettings &settings, const uint8_t *frame,
                                               int32_t frameWidth, int32_t frameHeight, ptrdiff_t stride,
                                               int32_t width, int32_t height, uint8_t *target) {
    // A negative stride, as for rows stored bottom up, also fails this test.
    if (frame == nullptr || frameWidth <= 0 || frameHeight <= 0 || stride < ptrdiff_t{4} * frameWidth) return nullptr;
    if (ActiveDisplayOutput(settings.mode, settings.displayOutput) != nullptr) return nullptr;
    const ShownPlan &p = PlanShown(settings, frameWidth, frameHeight, Subtype::RGB32, width, height);
    // PlanShown gives no valid plan for the full size, so that case is let through here and
    // composed below without scaling.
    if (!p.valid && !(settings.width == width && settings.height == height)) return nullptr;
    if (!p.valid || p.afterCompose) {
        // Composed at full size in a packed copy (the frame is only read), then scaled.
        int32_t w = 0, h = 0;
        StereoPictureSize(settings.mode, settings.view, frameWidth, frameHeight, &w, &h);
        if (w != settings.width || h != settings.height) return nullptr;
        const size_t row = size_t{4} * static_cast<size_t>(frameWidth);
        // Room for the scaled picture is reserved behind the copy in one request, because growing
        // shown_ later could move the copy while the composed picture still lies in it.
        uint8_t *copy = GrowOwn(shown_, shownCapacity_, PixelBytes(frameWidth, frameHeight) +
                                                            (p.valid ? PixelBytes(width, height) : 0));
        if (copy == nullptr) return nullptr;
        // Copying row by row drops any padding the stride adds, as ComposeFrame is given no
        // stride.
        for (int32_t y = 0; y < frameHeight; ++y) std::memcpy(copy + row * static_cast<size_t>(y), frame + stride * y, row);
        const uint8_t *picture = ComposeFrame(settings, copy, frameWidth, frameHeight);
        if (!p.valid) return picture;
        // Passing a non-null output keeps ScalePicture from asking for shown_ itself.
        uint8_t *out = target != nullptr ? target : copy + PixelBytes(frameWidth, frameHeight);
        return ScalePicture(picture, w, h, width, height, out);
    }
    uint8_t *scaled = ScalePixels(p, frame, stride);
    return scaled == nullptr ? nullptr
                             : ComposeFrame(ScaledSettings(settings, width, height), scaled, p.scaledWidth,
                                            p.scaledHeight);
}

}  // namespace strevo
