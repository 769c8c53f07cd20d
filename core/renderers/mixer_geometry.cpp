// MixerOutput's geometry: the destination, the mixer's output size and every stream's place in it
// (letterboxed video area, per-stream rectangles and alpha), handed to the mixer's thread.
#include "renderers/mixer_output.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include <gst/video/gstvideoaggregator.h>
#include <gst/video/videooverlay.h>

#include "renderers/mixer_rects.h"

namespace strevo {

using mixer::FiniteRect;
using mixer::kMaxCoordinate;
using mixer::kMaxSide;
using mixer::SubRect;

Status MixerOutput::SetDestination(const PixelRect *rect) {
    if (rect) {
        const int64_t w = int64_t{rect->right} - rect->left, h = int64_t{rect->bottom} - rect->top;
        if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return E_INVALIDARG_;
        for (int32_t v : {rect->left, rect->top, rect->right, rect->bottom})
            if (v < -kMaxCoordinate || v > kMaxCoordinate) return E_INVALIDARG_;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(geometryLock_);
        const std::optional<PixelRect> client = link_.ClientRect(window_);
        if (client) windowRect_ = *client;
        if (rect) {
            destination_ = *rect;
        } else if (client) {
            destination_ = *client;
        } else {
            return E_FAIL_;
        }
        if (kind_ == SinkKind::GL && !fullscreenWindow_ && !DrawingLost()) {
            gst_video_overlay_set_render_rectangle(GST_VIDEO_OVERLAY(sink_.get()), destination_.left,
                                                   destination_.top, destination_.Width(),
                                                   destination_.Height());
        }
        ApplyGeometryLocked();
    }
    Expose();
    return S_OK_;
}

PixelRect MixerOutput::Destination() {
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    return destination_;
}


bool MixerOutput::NativeSize(int32_t *width, int32_t *height) {
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    if (nativeWidth_ <= 0 || nativeHeight_ <= 0) return false;
    *width = nativeWidth_;
    *height = nativeHeight_;
    return true;
}

PixelRect MixerOutput::VideoAreaLocked() const {
    if (kind_ == SinkKind::GL) {
        if (nativeWidth_ <= 0 || nativeHeight_ <= 0) return PixelRect{};
        return PixelRect{0, 0, outputWidth_, outputHeight_};
    }
    if (nativeWidth_ <= 0 || nativeHeight_ <= 0) return destination_;
    return LetterboxRect(destination_, DisplayAspect(nativeWidth_, nativeHeight_, parN_, parD_));
}

namespace {

// Sets a mixer input's place in the output picture, or its own size at (0, 0) while nothing is
// known (an empty place).
void PlaceMixerInput(GstPad *pad, const PixelRect &place, float alpha) {
    if (place.Width() <= 0 || place.Height() <= 0) {
        g_object_set(pad, "xpos", 0, "ypos", 0, "width", -1, "height", -1, "alpha",
                     static_cast<double>(alpha), nullptr);
        return;
    }
    g_object_set(pad, "xpos", place.left, "ypos", place.top, "width",
                 std::min(place.Width(), kMaxSide), "height", std::min(place.Height(), kMaxSide),
                 "alpha", static_cast<double>(alpha), nullptr);
}

}  // namespace

void MixerOutput::PublishPlacementLocked() {
    std::vector<Placement::Stream> streams;
    for (const StreamState &s : streamStates_) {
        if (s.mixerPad)
            streams.push_back({GstRef<GstPad>::Borrow(s.mixerPad.get()), s.alpha, s.hasRect, s.rect});
    }
    std::lock_guard<std::mutex> lock(placementLock_);
    Placement &p = placement_;
    // The old list goes when this returns, after the lock: a released input's last reference.
    p.streams.swap(streams);
    p.wholePicture = kind_ == SinkKind::GL && nativeWidth_ > 0 && nativeHeight_ > 0;
    const PixelRect area = VideoAreaLocked();
    if (p.areas[0].width != outputWidth_ || p.areas[0].height != outputHeight_) {
        std::move_backward(p.areas.begin(), p.areas.end() - 1, p.areas.end());
    }
    p.areas[0] = Placement::SizedArea{outputWidth_, outputHeight_, area};
    placementGeneration_.fetch_add(1, std::memory_order_release);
}

// The mixer's thread, once per picture, after it has taken the output buffer (at the size it
// negotiated last) and before it composes into it. A new output size reaches the mixer a picture
// or more after it was asked for; streams placed at once for the new size were composed into
// pictures of the old one until then: cut off, or partly black, and a pause in between kept such
// a picture on the screen. Placed here, each picture's streams fit the picture's own size.
void MixerOutput::OnSamplesSelected(GstElement *mixer, GstSegment *, guint64, guint64, guint64,
                                    GstStructure *, gpointer data) {
    auto *self = static_cast<MixerOutput *>(data);
    const GstVideoInfo &info = GST_VIDEO_AGGREGATOR(mixer)->info;
    const int32_t width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    const uint64_t generation = self->placementGeneration_.load(std::memory_order_acquire);
    if (generation == self->placedGeneration_ && width == self->placedWidth_ &&
        height == self->placedHeight_)
        return;
    PixelRect area;
    {
        std::lock_guard<std::mutex> lock(self->placementLock_);
        const Placement &p = self->placement_;
        if (p.wholePicture) {
            area = PixelRect{0, 0, width, height};
        } else {
            // The area asked for with the output size this picture has; the newest when that
            // size is not one asked for lately.
            area = p.areas[0].area;
            for (const Placement::SizedArea &a : p.areas) {
                if (a.width == width && a.height == height) {
                    area = a.area;
                    break;
                }
            }
        }
        for (const Placement::Stream &s : p.streams)
            PlaceMixerInput(s.pad.get(), s.hasRect ? SubRect(area, s.rect) : area, s.alpha);
        self->placedGeneration_ = generation;
        self->placedWidth_ = width;
        self->placedHeight_ = height;
    }
    std::lock_guard<std::mutex> frames(self->frameLock_);
    self->composedArea_ = area;
}

void MixerOutput::ApplyGeometryLocked() {
    int32_t width = 0, height = 0, parN = 0, parD = 0;  // a pixel aspect of 0/0 is left open
    if (kind_ == SinkKind::XImage) {
        // The picture covers the whole window, which ximagesink draws it into unscaled.
        width = std::clamp(windowRect_.Width(), 1, kMaxSide);
        height = std::clamp(windowRect_.Height(), 1, kMaxSide);
    } else if (nativeWidth_ > 0 && nativeHeight_ > 0) {
        // The mixing space is stream 0's picture, at the size it is shown when that is smaller:
        // glimagesink then uploads no more than it shows; it enlarges pictures itself.
        const PixelRect shown = LetterboxRect(fullscreenWindow_ ? fullscreenRect_ : destination_,
                                              DisplayAspect(nativeWidth_, nativeHeight_, parN_, parD_));
        if (shown.Width() < nativeWidth_ || shown.Height() < nativeHeight_) {
            width = shown.Width();
            height = shown.Height();
            parN = parD = 1;
        } else {
            width = nativeWidth_;
            height = nativeHeight_;
            parN = parN_;
            parD = parD_;
        }
    }
    if (width > 0 && (width != outputWidth_ || height != outputHeight_ || parN != outputParN_ ||
                      parD != outputParD_)) {
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height",
                                            G_TYPE_INT, height, nullptr);
        if (parN > 0)
            gst_caps_set_simple(caps, "pixel-aspect-ratio", GST_TYPE_FRACTION, parN, parD, nullptr);
        // RGB for the GL sink: the mixer converts while it scales, and the sink draws the
        // picture without a conversion pass of its own.
        if (kind_ == SinkKind::GL) gst_caps_set_simple(caps, "format", G_TYPE_STRING, "RGBA", nullptr);
        g_object_set(size_.get(), "caps", caps, nullptr);
        gst_caps_unref(caps);
        outputWidth_ = width;
        outputHeight_ = height;
        outputParN_ = parN;
        outputParD_ = parD;
    }
    PublishPlacementLocked();
    RebuildOverlayLocked(VideoAreaLocked());
}

GstPadProbeReturn MixerOutput::OnMixerInputEvent(GstPad *, GstPadProbeInfo *info, gpointer data) {
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstVideoInfo vinfo;
    if (!caps || !gst_video_info_from_caps(&vinfo, caps)) return GST_PAD_PROBE_OK;
    auto *self = static_cast<MixerOutput *>(data);
    std::lock_guard<std::recursive_mutex> lock(self->geometryLock_);
    self->nativeWidth_ = GST_VIDEO_INFO_WIDTH(&vinfo);
    self->nativeHeight_ = GST_VIDEO_INFO_HEIGHT(&vinfo);
    self->parN_ = std::max(1, GST_VIDEO_INFO_PAR_N(&vinfo));
    self->parD_ = std::max(1, GST_VIDEO_INFO_PAR_D(&vinfo));
    // Placed before the mixer sees the caps, so the first picture is already letterboxed.
    self->ApplyGeometryLocked();
    return GST_PAD_PROBE_OK;
}


Status MixerOutput::SetAlpha(int32_t stream, float alpha) {
    if (stream < 0 || stream >= streams_) return E_INVALIDARG_;
    if (!std::isfinite(alpha) || alpha < 0.0f || alpha > 1.0f) return E_INVALIDARG_;
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    StreamState &s = streamStates_[static_cast<size_t>(stream)];
    s.alpha = alpha;
    // The alpha takes effect at once; the next picture's placement keeps it.
    if (s.mixerPad) g_object_set(s.mixerPad.get(), "alpha", static_cast<double>(alpha), nullptr);
    PublishPlacementLocked();
    return S_OK_;
}

bool MixerOutput::GetAlpha(int32_t stream, float *alpha) {
    if (stream < 0 || stream >= streams_ || !alpha) return false;
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    *alpha = streamStates_[static_cast<size_t>(stream)].alpha;
    return true;
}

Status MixerOutput::SetStreamRect(int32_t stream, const NormalizedRect &rect) {
    if (stream < 0 || stream >= streams_) return E_INVALIDARG_;
    if (!FiniteRect(rect) || rect.right <= rect.left || rect.bottom <= rect.top) return E_INVALIDARG_;
    // A stream may reach beyond the video area, but not so far that its picture gets huge.
    for (float v : {rect.left, rect.top, rect.right, rect.bottom})
        if (v < -4.0f || v > 4.0f) return E_INVALIDARG_;
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    StreamState &s = streamStates_[static_cast<size_t>(stream)];
    s.hasRect = true;
    s.rect = rect;
    PublishPlacementLocked();
    return S_OK_;
}

}  // namespace strevo
