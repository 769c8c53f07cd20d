// COwnVideoRenderer: the own renderer's frame path (convert, compose, present, or hand the frame to
// the application). Its element is in own_video_sink.cpp, the wrapper the channel drives in
// own_video_face.cpp.
#include "renderers/own_video.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <gst/base/gstbasesink.h>

#include "pipeline/letterbox.h"

#include "platform/presentation_x11.h"
#include "renderers/renderer_common.h"

namespace strevo {
namespace {

struct FormatRow {
    GstVideoFormat format;
    Subtype subtype;
};
// What each accepted raw format is called here. IYUV arrives as I420.
constexpr FormatRow kFormats[] = {
    {GST_VIDEO_FORMAT_YV12, Subtype::YV12},   {GST_VIDEO_FORMAT_I420, Subtype::I420},
    {GST_VIDEO_FORMAT_NV12, Subtype::NV12},   {GST_VIDEO_FORMAT_YUY2, Subtype::YUY2},
    {GST_VIDEO_FORMAT_BGR, Subtype::RGB24},   {GST_VIDEO_FORMAT_RGB15, Subtype::RGB555},
    {GST_VIDEO_FORMAT_RGB16, Subtype::RGB565}, {GST_VIDEO_FORMAT_BGRx, Subtype::RGB32},
};

// Larger frames are refused when caps are agreed, so no size computation can overflow.
constexpr int32_t kMaxDimension = 16384;

}  // namespace

Subtype SubtypeOfFormat(GstVideoFormat format) {
    for (const FormatRow &row : kFormats)
        if (row.format == format) return row.subtype;
    return Subtype::Unknown;
}

int32_t TopDownOfSubtype(Subtype) { return 1; }

double ReportedFrameRate(int32_t fpsNumerator, int32_t fpsDenominator) {
    if (fpsNumerator <= 0 || fpsDenominator <= 0) return 0.0;
    const int64_t averageTimePerFrame = int64_t{10'000'000} * fpsDenominator / fpsNumerator;
    if (averageTimePerFrame <= 0) return 0.0;
    return static_cast<double>(int64_t{10'000'000} / averageTimePerFrame);
}

COwnVideoRenderer::~COwnVideoRenderer() {
    // The converter goes first, then the record with its X11 objects.
    converter_.reset();
    settings_.reset();
}

Status COwnVideoRenderer::CheckMediaType(const GstCaps *caps) {
    if (!caps) return E_POINTER_;
    if (gst_caps_get_size(caps) == 0 || !gst_caps_is_fixed(caps)) return E_FAIL_;
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps)) return E_FAIL_;
    if (SubtypeOfFormat(GST_VIDEO_INFO_FORMAT(&info)) == Subtype::Unknown) return E_FAIL_;
    if (GST_VIDEO_INFO_WIDTH(&info) <= 0 || GST_VIDEO_INFO_HEIGHT(&info) <= 0 ||
        GST_VIDEO_INFO_WIDTH(&info) > kMaxDimension || GST_VIDEO_INFO_HEIGHT(&info) > kMaxDimension)
        return E_FAIL_;
    return S_OK_;
}

void COwnVideoRenderer::ReplaceRecordLocked(int32_t mode, int32_t view) {
    // The old record's X11 objects go to the new one. They are fitted to its window and size by
    // the next present, not here: a glasses click (a mode, then a view) changes the record twice
    // but the surfaces at most once, on the connection they already have.
    std::unique_ptr<PresentationSurfaces, PresentationSurfacesDeleter> kept;
    if (settings_) kept = std::move(settings_->surfaces);
    settings_.reset();
    auto record = std::unique_ptr<OwnRendererSettings>(new (std::nothrow) OwnRendererSettings());
    if (!record) return;
    record->topDown = TopDownOfSubtype(subtype_);
    record->mode = mode;
    record->view = view;
    record->grayscale = 0;
    StereoOutputSize(mode, view, videoWidth_, videoHeight_, &record->width, &record->height);
    ApplyViewOptionsLocked(*record);
    record->window = creationWindow_;
    ApplyShownSizeLocked(*record);  // sized for the window at once: one set of surfaces per rebuild
    record->surfaces = std::move(kept);
    surfacesRefused_ = false;  // a new record tries the window once more
    settings_ = std::move(record);
}

bool COwnVideoRenderer::FitSurfacesLocked(bool anySize) {
    OwnRendererSettings &record = *settings_;
    if (anySize ? PresentationSurfacesUsable(record) : PresentationSurfacesFit(record)) return true;
    // A window that refused surfaces is not asked again at every frame: a record without them
    // simply shows nothing until the next record or window.
    if (!record.surfaces && surfacesRefused_) return false;
    surfacesRefused_ = !CreatePresentationSurfaces(record);
    return !surfacesRefused_;
}

void COwnVideoRenderer::ApplyViewOptionsLocked(OwnRendererSettings &record) const {
    record.colours = colours_;
    record.swapViews = swapViews_;
    record.displayOutput = displayOutput_;
    record.parallax = parallax_;
    record.verticalShift = verticalShift_ + alignShift_;
    record.crosstalk = crosstalk_;
    record.displayAspect = KeptAspectLocked(record.mode, record.view, record.displayOutput);
}

double COwnVideoRenderer::KeptAspectLocked(int32_t mode, int32_t view, int32_t displayOutput) const {
    // A sphere's view fills its whole area: nothing to keep.
    if (keepAspect_ != 1 || !infoValid_ || IsSphere(sphere_.projection)) return 0.0;
    // Pixel aspect from the caps; views marked half-size by the stream's multiview flags are taken
    // as such, otherwise the frame's shape decides.
    const int parN = GST_VIDEO_INFO_PAR_N(&info_), parD = GST_VIDEO_INFO_PAR_D(&info_);
    const double par = parN > 0 && parD > 0 ? static_cast<double>(parN) / parD : 1.0;
    const bool half = (GST_VIDEO_INFO_MULTIVIEW_FLAGS(&info_) & GST_VIDEO_MULTIVIEW_FLAGS_HALF_ASPECT) != 0;
    double aspect =
        PictureDisplayAspect(mode, view, videoWidth_, videoHeight_, par, half ? ViewSize::Half : ViewSize::Unknown);
    if (const DisplayOutputRow *output = ActiveDisplayOutput(mode, displayOutput))
        aspect *= DisplayAspectFactor(*output);
    return aspect;
}

void COwnVideoRenderer::SetDisplayOutput(int32_t value) {
    if (DisplayOutputOf(value) == nullptr) return;  // not an output: ignored
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    displayOutput_ = value;
    if (!settings_) return;
    ApplyViewOptionsLocked(*settings_);
    if (ActiveDisplayOutput(settings_->mode, settings_->displayOutput) == nullptr) {
        // Mode and view decide again: their picture size, as a rebuild would give it.
        int32_t w = 0, h = 0;
        StereoOutputSize(settings_->mode, settings_->view, videoWidth_, videoHeight_, &w, &h);
        settings_->width = w;
        settings_->height = h;
        ApplyShownSizeLocked(*settings_);  // the next present fits the surfaces to it
    }
    PresentLastFrameLocked();
}

void COwnVideoRenderer::SetViewShift(ViewShift which, int32_t value) {
    // Far beyond any view's quarter: the compositor clamps to the view it moves.
    constexpr int32_t kLimit = 1 << 20;
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (which == ViewShift::Parallax) {
        parallax_ = std::clamp(value, -kLimit, kLimit);
    } else if (which == ViewShift::Vertical) {
        verticalShift_ = std::clamp(value, -kLimit, kLimit);
    } else if (which == ViewShift::AutoAlign && (value == 0 || value == 1)) {
        autoAlign_ = value == 1;
        alignShift_ = 0;
        nextAlign_ = {};
    } else {
        return;
    }
    if (!settings_) return;
    ApplyViewOptionsLocked(*settings_);
    PresentLastFrameLocked();
}

void COwnVideoRenderer::SetCrosstalk(float percent) {
    if (std::isnan(percent)) return;
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    crosstalk_ = std::clamp(percent, 0.0f, kMaxCrosstalkPercent);
    if (!settings_) return;
    ApplyViewOptionsLocked(*settings_);
    PresentLastFrameLocked();
}

void COwnVideoRenderer::SetSphere(SphereSetting which, float value) {
    if (std::isnan(value)) return;
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    SphereView next = sphere_;
    switch (which) {
        case SphereSetting::Projection:
            if (!(value > -1.0f && value < 4.0f)) return;  // other values are ignored
            next.projection = static_cast<int32_t>(value);
            break;
        case SphereSetting::Yaw:
            if (!WrapYaw(value, &next.yaw)) return;
            break;
        case SphereSetting::Pitch:
            if (!ClampPitch(value, &next.pitch)) return;
            break;
        case SphereSetting::FieldOfView:
            if (!ClampFieldOfView(value, &next.fov)) return;
            break;
        default:
            return;
    }
    sphere_ = next;
    if (!settings_) return;
    ApplyViewOptionsLocked(*settings_);
    ApplyShownSizeLocked(*settings_);
    PresentLastFrameLocked();
}

void COwnVideoRenderer::FollowMeasuredAlignmentLocked() {
    if (!autoAlign_ || !settings_) return;
    const auto now = std::chrono::steady_clock::now();
    DisparityRange measured;
    if (now < nextAlign_ || !disparity_.Latest(&measured) || !std::isfinite(measured.vertical)) return;
    const int32_t target = static_cast<int32_t>(std::lround(std::clamp(-measured.vertical, -4096.0f, 4096.0f)));
    const int32_t gap = target - alignShift_;
    if (gap == 0) return;
    // Half the way, at least a pixel: a 6-row offset is cancelled in three steps over two seconds.
    const int32_t step = std::max(1, (std::abs(gap) + 1) / 2);
    alignShift_ += gap > 0 ? step : -step;
    settings_->verticalShift = verticalShift_ + alignShift_;
    nextAlign_ = now + std::chrono::seconds(1);
}

bool COwnVideoRenderer::FitDisplayPictureLocked() {
    OwnRendererSettings &record = *settings_;
    PixelRect at;
    if (!TrackedWindowPlacement(record, &at)) return false;
    PixelRect dest = LetterboxRect(PixelRect::At(0, 0, at.Width(), at.Height()), record.displayAspect);
    if (dest.Width() != record.width || dest.Height() != record.height || record.shownWidth != 0 ||
        record.shownHeight != 0) {
        // The picture is composed at the size it is shown: new surfaces for the new size.
        record.width = dest.Width();
        record.height = dest.Height();
        record.shownWidth = record.shownHeight = 0;
        if (!FitSurfacesLocked(false) || !TrackedWindowPlacement(record, &at)) return false;
        dest = LetterboxRect(PixelRect::At(0, 0, at.Width(), at.Height()), record.displayAspect);
        if (dest.Width() != record.width || dest.Height() != record.height) return false;  // resized meanwhile
    }
    record.screenX = at.left + dest.left;
    record.screenY = at.top + dest.top;
    return true;
}

bool COwnVideoRenderer::ApplyShownSizeLocked(OwnRendererSettings &record) const {
    int32_t width = 0, height = 0;
    int32_t viewWidth = 0, viewHeight = 0;
    if (IsSphere(sphere_.projection) && windowWidth_ > 0 && windowHeight_ > 0 &&
        ActiveDisplayOutput(record.mode, record.displayOutput) == nullptr) {
        // A sphere is composed at the window's size, as near as the mode's picture gives it: the
        // frame of remapped views whose picture fills the window.
        if (SphereViewSize(record.mode, record.view, 0, windowWidth_, windowHeight_, &viewWidth, &viewHeight)) {
            const ViewPacking packing = PackingOf(record.mode);
            const int32_t fw = packing == ViewPacking::SideBySide ? 2 * viewWidth : viewWidth;
            const int32_t fh = packing == ViewPacking::TopBottom ? 2 * viewHeight : viewHeight;
            StereoOutputSize(record.mode, record.view, fw, fh, &width, &height);
            if (width <= 0 || height <= 0) width = height = 0;
        }
    } else if (windowWidth_ > 0 && windowHeight_ > 0 && ActiveDisplayOutput(record.mode, record.displayOutput) == nullptr) {
        const PixelRect dest = LetterboxRect(PixelRect::At(0, 0, windowWidth_, windowHeight_), record.displayAspect);
        const ShownSize shown =
            ShownPictureSize(record.mode, record.view, videoWidth_, videoHeight_, dest.Width(), dest.Height());
        if ((shown.width != record.width || shown.height != record.height) && shown.width > 0 && shown.height > 0)
            width = shown.width, height = shown.height;
    }
    const bool changed = width != record.shownWidth || height != record.shownHeight;
    record.shownWidth = width;
    record.shownHeight = height;
    return changed;
}

bool COwnVideoRenderer::FitShownPictureLocked() {
    OwnRendererSettings &record = *settings_;
    PixelRect at;
    if (TrackedWindowPlacement(record, &at)) windowWidth_ = at.Width(), windowHeight_ = at.Height();
    ApplyShownSizeLocked(record);
    return true;
}

void COwnVideoRenderer::SetColours(int32_t value) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    colours_ = value;
    if (!settings_) return;
    ApplyViewOptionsLocked(*settings_);
    PresentLastFrameLocked();
}

void COwnVideoRenderer::SetSwapViews(int32_t value) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (value != swapViews_) disparity_.Forget();
    swapViews_ = value;
    if (!settings_) return;
    ApplyViewOptionsLocked(*settings_);
    PresentLastFrameLocked();
}

void COwnVideoRenderer::SetKeepAspect(int32_t value) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    keepAspect_ = value;
    if (!settings_) return;
    ApplyViewOptionsLocked(*settings_);
    PresentLastFrameLocked();
}

Status COwnVideoRenderer::SetMediaType(const GstCaps *caps) {
    if (Failed(CheckMediaType(caps))) return VFW_E_TYPE_NOT_ACCEPTED;
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps)) return VFW_E_TYPE_NOT_ACCEPTED;
    const Subtype subtype = SubtypeOfFormat(GST_VIDEO_INFO_FORMAT(&info));
    const int32_t width = GST_VIDEO_INFO_WIDTH(&info);
    const int32_t height = GST_VIDEO_INFO_HEIGHT(&info);

    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    videoWidth_ = width;
    videoHeight_ = height;
    frameRate_ = ReportedFrameRate(GST_VIDEO_INFO_FPS_N(&info), GST_VIDEO_INFO_FPS_D(&info));
    info_ = info;
    infoValid_ = true;
    disparity_.Forget();  // measured on frames of another format or size

    const bool newSubtype = subtype != subtype_;
    const bool converterFits = converter_ && converter_->GetSubtype() == subtype &&
                               converter_->Width() == width && converter_->Height() == height;
    if (settings_) ApplyViewOptionsLocked(*settings_);  // the pixel aspect may have changed
    if (!newSubtype && converterFits) return S_OK_;

    if (newSubtype) {
        const bool first = subtype_ == Subtype::Unknown;
        subtype_ = subtype;
        if (first) {
            // The first media type: what the caller set before any frame came applies to it.
            ReplaceRecordLocked(firstMode_, firstView_);
            if (settings_) settings_->grayscale.store(firstGrayscale_);
        } else {
            frameCallback_ = nullptr;
            ReplaceRecordLocked(0, 0);
        }
    } else if (settings_) {
        // Same subtype, new frame size: the picture size follows, the mode, view and callback stay.
        ReplaceRecordLocked(settings_->mode, settings_->view);
    }
    // The converter always matches the frames it reads: a new subtype or size gets a new one.
    converter_.reset(new (std::nothrow) CColorSpaceConverter(width, height, subtype));
    if (converter_ && !converter_->IsValid()) converter_.reset();
    return converter_ ? S_OK_ : VFW_E_TYPE_NOT_ACCEPTED;
}

namespace {

SourceFrame SourceOf(const GstVideoFrame &frame) {
    SourceFrame source;
    for (guint i = 0; i < GST_VIDEO_FRAME_N_PLANES(&frame) && i < 3; ++i) {
        source.plane[i] = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, i));
        source.stride[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i);
    }
    return source;
}

// Text drawn at a depth into each view of the whole frame, for the plan's hook.
struct TextIntoFrame {
    COwnVideoRenderer *renderer;
    GstBuffer *buffer;
    int32_t disparity;
};

}  // namespace

DecodedFrame COwnVideoRenderer::DecodedOf(const GstVideoFrame &frame) const {
    DecodedFrame decoded;
    decoded.planes = SourceOf(frame);
    decoded.subtype = subtype_;
    decoded.width = videoWidth_;
    decoded.height = videoHeight_;
    return decoded;
}

void COwnVideoRenderer::DrawTextIntoFrame(void *context, uint8_t *frame, int32_t width, int32_t height) {
    const auto *text = static_cast<const TextIntoFrame *>(context);
    text->renderer->DrawOverlaysLocked(text->buffer, true, frame, width, height, text->disparity);
}

const uint8_t *COwnVideoRenderer::ComposeLocked(CCompositionPlan &plan, const OwnRendererSettings &record,
                                                const GstVideoFrame &frame, int32_t textDisparity, uint8_t *target) {
    if (!converter_) return nullptr;
    TextIntoFrame text{this, frame.buffer, textDisparity};
    const FrameDrawing drawing{&COwnVideoRenderer::DrawTextIntoFrame, &text};
    return plan.Run(record, sphere_, *converter_, DecodedOf(frame), target, textDisparity != 0 ? &drawing : nullptr);
}

void COwnVideoRenderer::ComposeAndPresentLocked(const GstVideoFrame &frame) {
    // Surfaces of any size first: their connection tells where the window is and how big.
    if (!settings_ || !FitSurfacesLocked(true)) return;
    disparity_.Offer(frame.buffer, info_, settings_->mode, settings_->swapViews != 0);
    if (ActiveDisplayOutput(settings_->mode, settings_->displayOutput) != nullptr) {
        if (!FitDisplayPictureLocked()) return;
    } else if (!FitShownPictureLocked()) {
        return;
    }
    if (!FitSurfacesLocked(false)) return;
    FollowMeasuredAlignmentLocked();
    const int32_t width = PresentedWidth(*settings_), height = PresentedHeight(*settings_);
    // Text at a depth of its own is drawn into each view of the frame before it is composed; a
    // sphere's remapped views show it at screen depth.
    const int32_t textDisparity = IsSphere(sphere_.projection) ? 0 : TextDisparityLocked(frame, false);
    const uint8_t *composed = ComposeLocked(plan_, *settings_, frame, textDisparity, PresentationMemory(*settings_));
    if (!composed) return;
    // The compositor's picture is the frame buffer or its own: ours to draw into.
    if (textDisparity == 0 && CFrameOverlays::Carries(frame.buffer))
        DrawOverlaysLocked(frame.buffer, false, const_cast<uint8_t *>(composed), width, height);
    PresentFrame(*settings_, composed);
    presentCount_.fetch_add(1, std::memory_order_relaxed);
}

void COwnVideoRenderer::DrawOverlaysLocked(GstBuffer *buffer, bool intoFrame, uint8_t *picture, int32_t width,
                                           int32_t height, int32_t disparity) {
    if (!overlaysShown_ || !settings_ || !picture) return;
    const int32_t mode = settings_->mode, view = settings_->view;
    // Whether a Flat frame's halves are views is asked only where it matters.
    const bool halvesAreViews =
        PackingOf(mode) == ViewPacking::Halves && layoutQuery_ && IsSideBySide(layoutQuery_());
    const ShownViews shown = intoFrame ? FrameHolds(mode, halvesAreViews) : PictureShows(mode, view, halvesAreViews);
    PixelRect rects[2];
    int32_t count = ShownViewRects(shown, width, height, rects);
    if (const DisplayOutputRow *output = ActiveDisplayOutput(mode, settings_->displayOutput); output && !intoFrame) {
        // Interleaved views share the whole picture: drawn once, the text is in both.
        DisplayViewRects(*output, width, height, rects);
        count = output->shown == ShownViews::One ? 1 : 2;
    }
    const double aspect = OverlayAspectLocked(PackingOf(mode) == ViewPacking::Halves && !halvesAreViews);
    OverlayRegion regions[2];
    for (int32_t i = 0; i < count; ++i) regions[i] = {rects[i], aspect};
    if (disparity != 0 && count == 2) {
        // Split as the views themselves are moved; the left view as shown is the frame's second
        // one when they are exchanged.
        const int32_t left = settings_->swapViews == 1 ? 1 : 0;
        regions[left].shift = LeftViewMove(disparity);
        regions[1 - left].shift = disparity + LeftViewMove(disparity);
    }
    overlays_.Draw(buffer, videoWidth_, videoHeight_, regions, count, picture, ptrdiff_t{4} * width, width, height);
}

double COwnVideoRenderer::OverlayAspectLocked(bool flat) const {
    // Each view is seen at its true aspect: the text keeps its shape as the view is shown.
    const int parN = GST_VIDEO_INFO_PAR_N(&info_), parD = GST_VIDEO_INFO_PAR_D(&info_);
    const double par = parN > 0 && parD > 0 ? static_cast<double>(parN) / parD : 1.0;
    const bool half = (GST_VIDEO_INFO_MULTIVIEW_FLAGS(&info_) & GST_VIDEO_MULTIVIEW_FLAGS_HALF_ASPECT) != 0;
    return PictureDisplayAspect(flat ? STREVO_MODE_PSEUDO_STEREO : settings_->mode, settings_->view, videoWidth_,
                                videoHeight_, par, half ? ViewSize::Half : ViewSize::Unknown);
}

int32_t COwnVideoRenderer::TextDisparityLocked(const GstVideoFrame &frame, bool intoFrame) {
    if (subtitleDepth_ != 1 || !overlaysShown_ || !settings_ || !CFrameOverlays::Carries(frame.buffer)) return 0;
    const OwnRendererSettings &record = *settings_;
    if (intoFrame ? FrameHolds(record.mode, false) == ShownViews::One
                  : !plan_.Compositor().ShowsBothViews(record, videoWidth_, videoHeight_))
        return 0;
    ViewPlane whole, left, right;
    PixelRect views[2];
    const bool swap = record.swapViews == 1;
    if (!BrightnessPlane(frame, &whole) || !SplitViewPlanes(whole, record.mode, swap, &left, &right) ||
        !ViewRects(record.mode, videoWidth_, videoHeight_, &views[0], &views[1]))
        return 0;
    // Where the text lies in the left view as shown, in that view's pixels.
    const PixelRect &shownLeft = views[swap ? 1 : 0];
    uint64_t cue = 0;
    PixelRect area =
        CFrameOverlays::TextArea(frame.buffer, videoWidth_, videoHeight_, {shownLeft, OverlayAspectLocked(false)}, &cue);
    area = PixelRect{area.left - shownLeft.left, area.top - shownLeft.top, area.right - shownLeft.left,
                     area.bottom - shownLeft.top};
    // The cue is measured for these views: other views (mode, exchange) make another cue.
    cue = cue * 31 + static_cast<uint64_t>(record.mode) * 2 + (swap ? 1 : 0);
    const int32_t parallax = intoFrame ? 0 : plan_.Compositor().AppliedParallax(record, videoWidth_, videoHeight_);
    return textDepth_.Disparity(left, right, area, cue, parallax);
}

Status COwnVideoRenderer::DoRenderSample(GstBuffer *buffer) {
    if (!buffer) return S_OK_;
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (!infoValid_ || !converter_) return S_OK_;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info_, buffer, GST_MAP_READ)) return S_OK_;
    const auto length = static_cast<int32_t>(
        std::min<gsize>(gst_buffer_get_size(buffer), std::numeric_limits<int32_t>::max()));
    if (frameCallback_) {
        // The application gets the 32-bit frame: converted, or the decoded pixels themselves.
        uint8_t *picture = plan_.WholeFrame(*converter_, DecodedOf(frame));
        // Subtitles go into each view the frame holds, so they lie at screen depth (or the depth
        // attribute 18 gives them) whatever the application makes of its views.
        if (picture && CFrameOverlays::Carries(buffer))
            DrawOverlaysLocked(buffer, true, picture, videoWidth_, videoHeight_, TextDisparityLocked(frame, true));
        if (picture) frameCallback_(picture, length, 0, 0, 0);
    } else {
        ComposeAndPresentLocked(frame);
    }
    gst_video_frame_unmap(&frame);
    return S_OK_;
}

bool COwnVideoRenderer::WithLastFrameLocked(const std::function<void(const GstVideoFrame &)> &use) {
    if (!infoValid_ || !converter_ || !owner_) return false;
    GstSample *sample = gst_base_sink_get_last_sample(GST_BASE_SINK(owner_));
    if (!sample) return false;
    bool used = false;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    // Only a frame of the agreed format: after a format change the last one may be of the old.
    GstVideoInfo info;
    GstCaps *caps = gst_sample_get_caps(sample);
    if (buffer && caps && gst_video_info_from_caps(&info, caps) &&
        GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_INFO_FORMAT(&info_) &&
        GST_VIDEO_INFO_WIDTH(&info) == videoWidth_ && GST_VIDEO_INFO_HEIGHT(&info) == videoHeight_) {
        GstVideoFrame frame;
        if (gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            use(frame);
            used = true;
            gst_video_frame_unmap(&frame);
        }
    }
    gst_sample_unref(sample);
    return used;
}

void COwnVideoRenderer::PresentLastFrameLocked() {
    if (frameCallback_) return;
    if (batchDepth_ > 0) {
        presentDue_ = true;  // shown once, when the batch ends
        return;
    }
    WithLastFrameLocked([this](const GstVideoFrame &frame) { ComposeAndPresentLocked(frame); });
}

int32_t COwnVideoRenderer::Rebuild(int32_t mode, int32_t view) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (!settings_) {
        if (mode >= 0) firstMode_ = mode;
        firstView_ = view;
        firstGrayscale_ = 0;  // a mode or view change starts with grayscale off, as a rebuild does
        return 0;
    }
    ReplaceRecordLocked(mode < 0 ? settings_->mode : mode, view);
    disparity_.Forget();
    PresentLastFrameLocked();
    return 1;
}

bool COwnVideoRenderer::SetGrayscale(int32_t value) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (!settings_) {
        firstGrayscale_ = value;
        return false;
    }
    settings_->grayscale.store(value);
    PresentLastFrameLocked();
    return true;
}

void COwnVideoRenderer::Repaint() {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (!settings_) return;
    // A repaint asks where the window is, in case it moved just now.
    if (ActiveDisplayOutput(settings_->mode, settings_->displayOutput) != nullptr) ForgetWindowPlacement(*settings_);
    PresentLastFrameLocked();
}

void COwnVideoRenderer::BeginBatch() {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    ++batchDepth_;
}

void COwnVideoRenderer::EndBatch() {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (batchDepth_ == 0 || --batchDepth_ > 0 || !presentDue_) return;
    presentDue_ = false;
    PresentLastFrameLocked();
}

void COwnVideoRenderer::MoveToWindow(StrevoWindow window) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (window == 0) return;
    // Every record made from now on, the first one too, draws here.
    creationWindow_ = window;
    if (settings_ && window != settings_->window) {
        settings_->window = window;
        windowWidth_ = windowHeight_ = 0;  // the new window's size is asked with the next frame
        ApplyShownSizeLocked(*settings_);
        surfacesRefused_ = false;  // the next present makes surfaces for the new window
        PresentLastFrameLocked();
    }
}

bool COwnVideoRenderer::StereoDisparity(DisparityRange *out) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (!settings_ || (settings_->mode != STREVO_MODE_LEFT_RIGHT && settings_->mode != STREVO_MODE_TOP_BOTTOM))
        return false;
    return disparity_.Latest(out);
}

bool COwnVideoRenderer::ShownPicture(std::vector<uint8_t> *picture, int32_t *width, int32_t *height) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (!picture || !settings_ || frameCallback_) return false;
    bool made = false;
    WithLastFrameLocked([&](const GstVideoFrame &frame) {
        // The record's settings at the mode's full size (a display output's picture keeps the
        // size it is presented at: that is its picture).
        if (!picturePlan_) picturePlan_.reset(new (std::nothrow) CCompositionPlan());
        if (!picturePlan_) return;
        // A sphere's picture is the one presented, remapped for the size shown; other pictures are
        // the mode's at its full size (a display output's keeps the size it is presented at: that is
        // its picture).
        const bool sphere = IsSphere(sphere_.projection);
        OwnRendererSettings full;
        CopyPictureSettings(*settings_, full);
        if (!sphere) full.shownWidth = full.shownHeight = 0;
        // The text's depth first: it measures the decoded frame.
        const int32_t textDisparity = sphere ? 0 : TextDisparityLocked(frame, false);
        const uint8_t *composed = ComposeLocked(*picturePlan_, full, frame, textDisparity, nullptr);
        if (!composed) return;
        const int32_t w = PresentedWidth(full), h = PresentedHeight(full);
        try {
            picture->assign(composed, composed + size_t{4} * static_cast<size_t>(w) * static_cast<size_t>(h));
        } catch (const std::bad_alloc &) {
            return;
        }
        if (textDisparity == 0 && CFrameOverlays::Carries(frame.buffer))
            DrawOverlaysLocked(frame.buffer, false, picture->data(), w, h);
        if (width) *width = w;
        if (height) *height = h;
        made = true;
    });
    return made;
}

void COwnVideoRenderer::SetFrameCallback(StrevoFrameProc callback) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    frameCallback_ = callback;
}

StrevoFrameProc COwnVideoRenderer::FrameCallback() {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    return frameCallback_;
}

void COwnVideoRenderer::SetCreationWindow(StrevoWindow window) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    creationWindow_ = window;
}

void COwnVideoRenderer::SetOverlaysShown(bool shown) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (overlaysShown_ == shown) return;
    overlaysShown_ = shown;
    PresentLastFrameLocked();
}

void COwnVideoRenderer::SetSubtitleDepth(int32_t value) {
    if (value != 0 && value != 1) return;
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    if (subtitleDepth_ == value) return;
    subtitleDepth_ = value;
    textDepth_.Forget();
    if (settings_) PresentLastFrameLocked();
}

void COwnVideoRenderer::SetLayoutQuery(std::function<FoundLayout()> query) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    layoutQuery_ = std::move(query);
}

bool COwnVideoRenderer::NaturalSize(bool halfViews, int32_t *width, int32_t *height) {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    const int32_t W = videoWidth_, H = std::abs(videoHeight_);
    if (!infoValid_ || W <= 0 || H <= 0) return false;
    const int32_t mode = settings_ ? settings_->mode : firstMode_;
    const int32_t view = settings_ ? settings_->view : firstView_;
    const ViewPacking packing = PackingOf(mode);
    const bool sideBySide = packing == ViewPacking::SideBySide || packing == ViewPacking::Halves;
    // A view at its own size: half the frame, or the whole frame's size for squeezed views.
    const int32_t viewWidth = sideBySide && !halfViews ? W / 2 : W;
    const int32_t viewHeight = packing == ViewPacking::TopBottom && !halfViews ? H / 2 : H;
    int64_t w = 0, h = 0;
    if (const DisplayOutputRow *output = ActiveDisplayOutput(mode, displayOutput_)) {
        // Interleaved and half-size outputs carry both views in the picture of one; frame packing
        // stacks them with its band between.
        w = viewWidth;
        h = viewHeight;
        if (output->shown == ShownViews::Stacked && output->bandNum > 0 && output->bandDen > 0)
            h = 2 * int64_t{viewHeight} + int64_t{viewHeight} * output->bandNum / output->bandDen;
    } else {
        int32_t cw = 0, ch = 0;
        StereoOutputSize(mode, view, W, H, &cw, &ch);
        w = cw;
        h = ch;
        // One view shown alone or mixed: squeezed views are stretched back to their own size.
        if (packing == ViewPacking::SideBySide && cw == W / 2 && ch == H) w = viewWidth;
        if (packing == ViewPacking::TopBottom && cw == W && ch == H / 2) h = viewHeight;
    }
    const int parN = GST_VIDEO_INFO_PAR_N(&info_), parD = GST_VIDEO_INFO_PAR_D(&info_);
    if (parN > 0 && parD > 0 && parN != parD) w = (w * parN + parD / 2) / parD;
    // With the aspect kept, the picture is shown in the letterbox's shape (a frame of two full
    // views re-arranged for a 3D TV takes one view's shape, as the TV stretches it back): the
    // smallest size of that shape that shrinks neither side.
    const double aspect = KeptAspectLocked(mode, view, displayOutput_);
    if (aspect > 0.0 && w > 0 && h > 0) {
        if (static_cast<double>(w) / static_cast<double>(h) > aspect)
            h = std::llround(static_cast<double>(w) / aspect);
        else
            w = std::llround(static_cast<double>(h) * aspect);
    }
    if (w <= 0 || h <= 0 || w > std::numeric_limits<int32_t>::max() || h > std::numeric_limits<int32_t>::max())
        return false;
    if (width) *width = static_cast<int32_t>(w);
    if (height) *height = static_cast<int32_t>(h);
    return true;
}

COwnVideoRenderer::Format COwnVideoRenderer::CurrentFormat() {
    std::lock_guard<std::recursive_mutex> lock(settingsLock_);
    Format f;
    f.videoWidth = videoWidth_;
    f.videoHeight = videoHeight_;
    f.frameRate = frameRate_;
    f.subtype = subtype_;
    if (settings_) {
        f.hasSettings = true;
        f.window = settings_->window;
        f.mode = settings_->mode;
        f.view = settings_->view;
        f.grayscale = settings_->grayscale.load();
        f.colours = settings_->colours;
        f.swapViews = settings_->swapViews;
        f.displayOutput = settings_->displayOutput;
        f.screenX = settings_->screenX;
        f.screenY = settings_->screenY;
        f.displayAspect = settings_->displayAspect;
        f.width = settings_->width;
        f.height = settings_->height;
        f.hasSurfaces = static_cast<bool>(settings_->surfaces);
    }
    return f;
}

}  // namespace strevo
