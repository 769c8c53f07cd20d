// MixerOutput's current picture: the copy of what the sink was given last, the copy handed to
// callers, and ximagesink's redraw of a still picture for a new window size.
#include "renderers/mixer_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "renderers/mixer_rects.h"

namespace strevo {

using mixer::kMaxSide;

namespace {

// The part of `to` that lies inside `bounds`, and the matching part of `from` (which `to` shows
// scaled); false when nothing of `to` is inside.
bool ClipScaled(PixelRect &from, PixelRect &to, const PixelRect &bounds) {
    const PixelRect inside{std::max(to.left, bounds.left), std::max(to.top, bounds.top),
                           std::min(to.right, bounds.right), std::min(to.bottom, bounds.bottom)};
    if (inside.Width() <= 0 || inside.Height() <= 0 || to.Width() <= 0 || to.Height() <= 0) return false;
    const double sx = double(from.Width()) / to.Width(), sy = double(from.Height()) / to.Height();
    const PixelRect source{from.left + int32_t(std::lround((inside.left - to.left) * sx)),
                           from.top + int32_t(std::lround((inside.top - to.top) * sy)),
                           from.left + int32_t(std::lround((inside.right - to.left) * sx)),
                           from.top + int32_t(std::lround((inside.bottom - to.top) * sy))};
    if (source.Width() <= 0 || source.Height() <= 0) return false;
    from = source;
    to = inside;
    return true;
}

}  // namespace

bool MixerOutput::RedrawStillPicture() {
    GstMini<GstBuffer> picture;
    GstMini<GstCaps> caps;
    PixelRect from;
    {
        std::lock_guard<std::mutex> lock(frameLock_);
        if (!lastPicture_ || !lastCaps_) return false;
        picture.reset(gst_buffer_ref(lastPicture_.get()));
        caps.reset(gst_caps_ref(lastCaps_.get()));
        from = lastArea_;
    }
    GstVideoInfo in;
    if (!gst_video_info_from_caps(&in, caps.get())) return false;
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    PixelRect to = VideoAreaLocked();
    const PixelRect window{0, 0, std::clamp(windowRect_.Width(), 1, kMaxSide),
                          std::clamp(windowRect_.Height(), 1, kMaxSide)};
    const PixelRect picturePlace{0, 0, GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in)};
    if (window.Width() == picturePlace.Width() && window.Height() == picturePlace.Height() &&
        from.left == to.left && from.top == to.top && from.right == to.right && from.bottom == to.bottom)
        return false;  // the picture the sink has fits as it is
    // What of the old video area the picture holds, shown at the same place in the new one.
    PixelRect source = from, target = to;
    const PixelRect held{std::max(from.left, 0), std::max(from.top, 0), std::min(from.right, picturePlace.right),
                         std::min(from.bottom, picturePlace.bottom)};
    if (!ClipScaled(target, source, held) || !ClipScaled(source, target, window)) {
        source = target = PixelRect{};
    }

    GstVideoInfo out;
    if (!gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, static_cast<guint>(window.Width()),
                                   static_cast<guint>(window.Height())))
        return false;
    // The converter changes the format and the size only.
    GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&in);
    GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&in);
    GST_VIDEO_INFO_PAR_N(&out) = GST_VIDEO_INFO_PAR_N(&in);
    GST_VIDEO_INFO_PAR_D(&out) = GST_VIDEO_INFO_PAR_D(&in);
    std::vector<uint8_t> pixels(GST_VIDEO_INFO_SIZE(&out), 0);  // black
    // The converter writes through a buffer over those bytes, which stay ours.
    GstMini<GstBuffer> wrapped(gst_buffer_new_wrapped_full(GstMemoryFlags(0), pixels.data(), pixels.size(),
                                                           0, pixels.size(), nullptr, nullptr));
    if (!wrapped) return false;
    if (target.Width() > 0) {
        GstStructure *config = gst_structure_new(
            "config", GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, source.left,
            GST_VIDEO_CONVERTER_OPT_SRC_Y, G_TYPE_INT, source.top, GST_VIDEO_CONVERTER_OPT_SRC_WIDTH,
            G_TYPE_INT, source.Width(), GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT, G_TYPE_INT, source.Height(),
            GST_VIDEO_CONVERTER_OPT_DEST_X, G_TYPE_INT, target.left, GST_VIDEO_CONVERTER_OPT_DEST_Y,
            G_TYPE_INT, target.top, GST_VIDEO_CONVERTER_OPT_DEST_WIDTH, G_TYPE_INT, target.Width(),
            GST_VIDEO_CONVERTER_OPT_DEST_HEIGHT, G_TYPE_INT, target.Height(),
            GST_VIDEO_CONVERTER_OPT_FILL_BORDER, G_TYPE_BOOLEAN, FALSE,
            GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
            GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
        GstVideoConverter *converter = gst_video_converter_new(&in, &out, config);
        if (!converter) return false;
        GstVideoFrame inFrame, outFrame;
        bool converted = false;
        if (gst_video_frame_map(&inFrame, &in, picture.get(), GST_MAP_READ)) {
            if (gst_video_frame_map(&outFrame, &out, wrapped.get(), GST_MAP_WRITE)) {
                gst_video_converter_frame(converter, &inFrame, &outFrame);
                gst_video_frame_unmap(&outFrame);
                converted = true;
            }
            gst_video_frame_unmap(&inFrame);
        }
        gst_video_converter_free(converter);
        if (!converted) return false;
    }
    return link_.PutPicture(window_, pixels.data(), window.Width(), window.Height(),
                            static_cast<int32_t>(GST_VIDEO_INFO_PLANE_STRIDE(&out, 0)));
}


GstPadProbeReturn MixerOutput::OnSinkInput(GstPad *pad, GstPadProbeInfo *info, gpointer data) {
    auto *self = static_cast<MixerOutput *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstMini<GstBuffer> old;
        {
            std::lock_guard<std::mutex> lock(self->frameLock_);
            if (!self->DrawingLostLocked()) {
                if (self->inputCaps_) {
                    old = std::move(self->lastPicture_);
                    self->lastPicture_.reset(gst_buffer_ref(buffer));
                    // A picture still on its way when the geometry changed is taken for one of
                    // the new geometry; the next picture, a frame later, is.
                    self->lastArea_ = self->composedArea_;
                    if (self->lastCaps_.get() != self->inputCaps_.get())
                        self->lastCaps_.reset(gst_caps_ref(self->inputCaps_.get()));
                }
                return GST_PAD_PROBE_OK;
            }
        }
        // No window: the sink gets a gap in place of the picture, so it keeps the clock's pace
        // and prerolls without drawing.
        if (GST_BUFFER_PTS_IS_VALID(buffer)) {
            gst_pad_send_event(pad, gst_event_new_gap(GST_BUFFER_PTS(buffer),
                                                      GST_BUFFER_DURATION(buffer)));
        }
        return GST_PAD_PROBE_DROP;
    }
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps *caps = nullptr;
        gst_event_parse_caps(event, &caps);
        std::lock_guard<std::mutex> lock(self->frameLock_);
        self->inputCaps_.reset(caps ? gst_caps_ref(caps) : nullptr);
    }
    return GST_PAD_PROBE_OK;
}


void MixerOutput::DropLastPicture() {
    GstMini<GstBuffer> picture;
    std::lock_guard<std::mutex> lock(frameLock_);
    picture = std::move(lastPicture_);
    lastCaps_.reset();
}

Bitmap *MixerOutput::CurrentImage() {
    GstMini<GstBuffer> picture;
    GstMini<GstCaps> caps;
    PixelRect area;
    {
        std::lock_guard<std::mutex> lock(frameLock_);
        if (!lastPicture_ || !lastCaps_) return nullptr;
        picture.reset(gst_buffer_ref(lastPicture_.get()));
        caps.reset(gst_caps_ref(lastCaps_.get()));
        area = lastArea_;
    }
    GstVideoInfo in;
    if (!gst_video_info_from_caps(&in, caps.get())) return nullptr;
    const PixelRect frame{0, 0, GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in)};
    PixelRect crop = frame;
    if (kind_ == SinkKind::XImage) {
        // The picture covers the window: the copy is the video area it was composed at.
        crop.left = std::clamp(area.left, 0, frame.right);
        crop.top = std::clamp(area.top, 0, frame.bottom);
        crop.right = std::clamp(area.right, crop.left, frame.right);
        crop.bottom = std::clamp(area.bottom, crop.top, frame.bottom);
        if (crop.Width() <= 0 || crop.Height() <= 0) return nullptr;
    }
    GstVideoInfo out;
    if (!gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, static_cast<guint>(crop.Width()),
                                   static_cast<guint>(crop.Height())))
        return nullptr;
    // The converter keeps the rate and pixel shape; only the format and the size change.
    GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&in);
    GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&in);
    GST_VIDEO_INFO_PAR_N(&out) = GST_VIDEO_INFO_PAR_N(&in);
    GST_VIDEO_INFO_PAR_D(&out) = GST_VIDEO_INFO_PAR_D(&in);
    GstStructure *config = gst_structure_new(
        "config", GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, crop.left,
        GST_VIDEO_CONVERTER_OPT_SRC_Y, G_TYPE_INT, crop.top, GST_VIDEO_CONVERTER_OPT_SRC_WIDTH,
        G_TYPE_INT, crop.Width(), GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT, G_TYPE_INT, crop.Height(),
        GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
    GstVideoConverter *converter = gst_video_converter_new(&in, &out, config);
    if (!converter) return nullptr;
    GstMini<GstBuffer> copy(gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&out), nullptr));
    Bitmap *bitmap = nullptr;
    GstVideoFrame inFrame, outFrame;
    if (copy && gst_video_frame_map(&inFrame, &in, picture.get(), GST_MAP_READ)) {
        if (gst_video_frame_map(&outFrame, &out, copy.get(), GST_MAP_WRITE)) {
            gst_video_converter_frame(converter, &inFrame, &outFrame);
            // A sink that draws the overlay itself got it as a meta; the copy shows it too.
            GstVideoOverlayCompositionMeta *meta =
                gst_buffer_get_video_overlay_composition_meta(picture.get());
            if (meta && meta->overlay && kind_ == SinkKind::GL)
                gst_video_overlay_composition_blend(meta->overlay, &outFrame);
            BitmapInfoHeader header{};
            header.size = sizeof(BitmapInfoHeader);
            header.width = crop.Width();
            header.height = -crop.Height();  // top row first
            header.planes = 1;
            header.bitCount = 32;
            header.sizeImage = static_cast<uint32_t>(GST_VIDEO_INFO_SIZE(&out));
            bitmap = DibToBitmap(&header, GST_VIDEO_FRAME_PLANE_DATA(&outFrame, 0), crop.Width(),
                                 crop.Height());
            gst_video_frame_unmap(&outFrame);
        }
        gst_video_frame_unmap(&inFrame);
    }
    gst_video_converter_free(converter);
    return bitmap;
}

}  // namespace strevo
