// MixerOutput: the compositor, overlay and X11 sink chain of renderer kinds 3 to 5, its geometry
// (letterboxing, stream rectangles), the overlay bitmap and the copy of the current picture.
#include "renderers/mixer_output.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <gst/gl/gl.h>
#include <gst/video/gstvideoaggregator.h>
#include <gst/video/videooverlay.h>

#include "platform/gl_display.h"
#include "platform/x11_error_guard.h"

namespace strevo {
namespace {

constexpr const char *kOutputKey = "strevo-mixer-output";

}  // namespace
}  // namespace strevo

// The bin of a MixerOutput: a GstBin that lets go of the last picture before its sink stops. That
// picture may be one of the sink's own buffers (ximagesink's shared-memory images), which must
// go back to the sink while it still has its display.
extern "C" {

struct StrevoMixerBin {
    GstBin parent;
};
struct StrevoMixerBinClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(StrevoMixerBin, strevo_mixer_bin, GST_TYPE_BIN)

static GstStateChangeReturn strevo_mixer_bin_change_state(GstElement *element,
                                                          GstStateChange transition) {
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY || transition == GST_STATE_CHANGE_READY_TO_NULL) {
        if (strevo::MixerOutput *output = strevo::MixerOutput::Of(element)) output->DropLastPicture();
    }
    if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
        if (strevo::MixerOutput *output = strevo::MixerOutput::Of(element)) output->ReleaseGlWindow();
    }
    return GST_ELEMENT_CLASS(strevo_mixer_bin_parent_class)->change_state(element, transition);
}

static void strevo_mixer_bin_class_init(StrevoMixerBinClass *klass) {
    GST_ELEMENT_CLASS(klass)->change_state = strevo_mixer_bin_change_state;
}

static void strevo_mixer_bin_init(StrevoMixerBin *) {}

}  // extern "C"

namespace strevo {
namespace {
constexpr const char *kStreamKey = "strevo-stream";

// Largest output side and stream rectangle side, in pixels: bounds every buffer the chain makes.
constexpr int32_t kMaxSide = 16384;
// X coordinates are 16-bit.
constexpr int32_t kMaxCoordinate = 32767;

bool FiniteRect(const NormalizedRect &r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
           std::isfinite(r.bottom);
}

// The part of area that the fractions of r cover, at least one pixel each way.
PixelRect SubRect(const PixelRect &area, const NormalizedRect &r) {
    const double w = area.Width(), h = area.Height();
    PixelRect out;
    out.left = area.left + static_cast<int32_t>(std::lround(r.left * w));
    out.top = area.top + static_cast<int32_t>(std::lround(r.top * h));
    out.right = area.left + static_cast<int32_t>(std::lround(r.right * w));
    out.bottom = area.top + static_cast<int32_t>(std::lround(r.bottom * h));
    if (out.right <= out.left) out.right = out.left + 1;
    if (out.bottom <= out.top) out.bottom = out.top + 1;
    return out;
}

// Every mixer input scales with a bilinear filter: what X RENDER does for kind 7, and a fraction
// of the cost of the converter's default cubic one.
void ConfigureMixerPad(GstPad *pad, guint zorder) {
    GstStructure *config = gst_structure_new(
        "GstVideoConverter", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
        GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD,
        GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_LINEAR, nullptr);
    g_object_set(pad, "zorder", zorder, "converter-config", config, nullptr);
    gst_structure_free(config);
}

void Discard(GstElement *e) {
    if (e) gst_object_unref(gst_object_ref_sink(e));
}

// The compositor's base class (GStreamer's aggregator, 1.22) takes a seek for a duplicate when
// its seqnum is the one of the last seek it passed on, or of a flush that already reached all its
// inputs (as when the pipeline's seek went up through the audio sink first and the demuxer's
// flush came down before the seek reached the video sink). It answers such a seek with success
// but never releases it: one event lost per seek. The mixer's output drops those seeks itself,
// which is all the mixer would have done with them.
constexpr const char *kFlushSeqnumKey = "strevo-flush-seqnum";  // on a mixer input
constexpr const char *kSeekSeqnumKey = "strevo-seek-seqnum";    // on the mixer

guint32 SeqnumData(gpointer object, const char *key) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(object), key));
}

GstPadProbeReturn RecordFlush(GstPad *pad, GstPadProbeInfo *info, gpointer) {
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_START)
        g_object_set_data(G_OBJECT(pad), kFlushSeqnumKey, GUINT_TO_POINTER(GST_EVENT_SEQNUM(event)));
    return GST_PAD_PROBE_OK;
}

void WatchMixerInput(GstPad *pad) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, &RecordFlush, nullptr, nullptr);
}

GstPadProbeReturn DropDuplicateSeek(GstPad *, GstPadProbeInfo *info, gpointer data) {
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_SEEK) return GST_PAD_PROBE_OK;
    auto *mixer = static_cast<GstElement *>(data);
    const guint32 seqnum = GST_EVENT_SEQNUM(event);
    bool duplicate = SeqnumData(mixer, kSeekSeqnumKey) == seqnum;
    if (!duplicate) {
        GST_OBJECT_LOCK(mixer);
        duplicate = mixer->sinkpads != nullptr;
        for (GList *l = mixer->sinkpads; l && duplicate; l = l->next)
            duplicate = SeqnumData(l->data, kFlushSeqnumKey) == seqnum;
        GST_OBJECT_UNLOCK(mixer);
    }
    if (duplicate) return GST_PAD_PROBE_DROP;  // a dropped event counts as handled
    g_object_set_data(G_OBJECT(mixer), kSeekSeqnumKey, GUINT_TO_POINTER(seqnum));
    return GST_PAD_PROBE_OK;
}

}  // namespace

void WatchMixerInputFlushes(GstPad *input) { WatchMixerInput(input); }

void DropDuplicateMixerSeeks(GstPad *afterMixer, GstElement *mixer) {
    gst_pad_add_probe(afterMixer, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, &DropDuplicateSeek, mixer, nullptr);
}

MixerOutput::MixerOutput(SinkKind kind, int32_t streams)
    : kind_(kind), streams_(streams), streamStates_(static_cast<size_t>(streams)) {}

MixerOutput::~MixerOutput() {
    // The bin is being finalized: its sink has stopped drawing. ximagesink closed its display
    // when it stopped; glimagesink's display may still close its child window.
    if (fullscreenWindow_) link_.DestroyWindow(fullscreenWindow_);
    auto *windows = new (std::nothrow) std::vector<StrevoWindow>();
    for (StrevoWindow w : {window_, glWindow_, fullscreenWindow_})
        if (w && windows) windows->push_back(w);
    auto unguard = [](gpointer data) {
        auto *list = static_cast<std::vector<StrevoWindow> *>(data);
        for (StrevoWindow w : *list) UnguardSinkWindow(w);
        delete list;
    };
    if (windows && glContext_) {
        // Object data goes last when an object is finalized, after the context has stopped its
        // thread and closed its window (a weak reference would be told before that).
        g_object_set_data_full(G_OBJECT(glContext_), "strevo-guarded-windows", windows, unguard);
        gst_object_unref(glContext_);
    } else if (windows) {
        unguard(windows);
    } else if (glContext_) {
        gst_object_unref(glContext_);
    }
    if (composition_) gst_video_overlay_composition_unref(composition_);
}

GstElement *MixerOutput::CreateBin(SinkKind sinkKind, int32_t streams) {
    streams = std::clamp(streams, 1, kMaxStreams);
    auto *bin = static_cast<GstElement *>(g_object_new(strevo_mixer_bin_get_type(), nullptr));
    GstElement *mixer = gst_element_factory_make("compositor", "Mixer");
    GstElement *size = gst_element_factory_make("capsfilter", "Mixer Output");
    GstElement *overlay = gst_element_factory_make("overlaycomposition", "Alpha Bitmap");
    GstElement *sink = gst_element_factory_make(
        sinkKind == SinkKind::XImage ? "ximagesink" : "glimagesink", "Video Output");
    // The colour controls of the GL kinds work on the mixed picture on the CPU: glimagesink's own
    // balance stage loses its GL context when it is switched on while the video plays.
    const bool gl = sinkKind == SinkKind::GL;
    GstElement *balance = gl ? gst_element_factory_make("videobalance", "Colour Balance") : nullptr;
    if (!bin || !mixer || !size || (gl && !balance) || !overlay || !sink) {
        for (GstElement *e : {bin, mixer, size, balance, overlay, sink}) Discard(e);
        return nullptr;
    }
    gst_object_ref_sink(bin);
    gst_bin_add_many(GST_BIN(bin), mixer, size, overlay, sink, nullptr);
    const bool linked =
        gl ? gst_bin_add(GST_BIN(bin), balance) &&
                 gst_element_link_many(mixer, size, balance, overlay, sink, nullptr)
           : gst_element_link_many(mixer, size, overlay, sink, nullptr);
    if (!linked) {
        gst_object_unref(bin);
        return nullptr;
    }
    gst_util_set_object_arg(G_OBJECT(mixer), "background", "black");
    // The streams are placed for each picture the mixer composes (OnSamplesSelected).
    g_object_set(mixer, "emit-signals", TRUE, nullptr);
    // The output size follows the window while the video plays. Until the mixer has answered the
    // new size, pictures of the old size are still on their way; a filter that took only the new
    // size refused them when the sink asked for a renegotiation in between (its window had been
    // resized), and the stream stopped with "not negotiated".
    gst_util_set_object_arg(G_OBJECT(size), "caps-change-mode", "delayed");
    // The caller's window keeps its own input: the sinks select no events on it, and Core
    // redraws on Repaint. The copy of the current picture is Core's own.
    g_object_set(sink, "handle-events", FALSE, "enable-last-sample", FALSE, nullptr);
    if (sinkKind == SinkKind::GL) g_object_set(sink, "force-aspect-ratio", TRUE, nullptr);

    auto *self = new (std::nothrow) MixerOutput(sinkKind, streams);
    if (!self) {
        gst_object_unref(bin);
        return nullptr;
    }
    self->bin_ = bin;
    self->mixer_ = GstRef<GstElement>::Borrow(mixer);
    self->size_ = GstRef<GstElement>::Borrow(size);
    if (balance) self->balance_ = GstRef<GstElement>::Borrow(balance);
    self->overlay_ = GstRef<GstElement>::Borrow(overlay);
    self->sink_ = GstRef<GstElement>::Borrow(sink);
    g_object_set_data_full(G_OBJECT(bin), kOutputKey, self,
                           [](gpointer p) { delete static_cast<MixerOutput *>(p); });

    // Stream 0 is always there; the others get a mixer input when something links to them, so
    // the mixer never waits for a stream nobody feeds.
    GstPad *first = gst_element_request_pad_simple(mixer, "sink_%u");
    if (!first) {
        gst_object_unref(bin);
        return nullptr;
    }
    ConfigureMixerPad(first, 0u);
    WatchMixerInput(first);
    self->streamStates_[0].mixerPad = GstRef<GstPad>(first);
    gst_pad_add_probe(first, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &MixerOutput::OnMixerInputEvent,
                      self, nullptr);
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", first));
    for (int32_t i = 1; i < streams; ++i) {
        const std::string name = "sink_" + std::to_string(i);
        GstPad *ghost = gst_ghost_pad_new_no_target(name.c_str(), GST_PAD_SINK);
        g_object_set_data(G_OBJECT(ghost), kStreamKey, GINT_TO_POINTER(i));
        g_signal_connect(ghost, "linked", G_CALLBACK(&MixerOutput::OnStreamLinked), self);
        g_signal_connect(ghost, "unlinked", G_CALLBACK(&MixerOutput::OnStreamUnlinked), self);
        gst_element_add_pad(bin, ghost);
    }

    GstRef<GstPad> sizeInput(gst_element_get_static_pad(size, "sink"));
    if (sizeInput) {
        gst_pad_add_probe(sizeInput.get(), GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, &DropDuplicateSeek,
                          mixer, nullptr);
    }
    GstRef<GstPad> sinkInput(gst_element_get_static_pad(sink, "sink"));
    if (sinkInput) {
        gst_pad_add_probe(sinkInput.get(),
                          GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER |
                                          GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          &MixerOutput::OnSinkInput, self, nullptr);
    }
    g_signal_connect(mixer, "samples-selected", G_CALLBACK(&MixerOutput::OnSamplesSelected), self);
    g_signal_connect(overlay, "draw", G_CALLBACK(&MixerOutput::OnDraw), self);
    if (gl) g_signal_connect(sink, "client-draw", G_CALLBACK(&MixerOutput::OnGlDraw), self);
    return bin;
}

MixerOutput *MixerOutput::Of(GstElement *bin) {
    if (!bin) return nullptr;
    return static_cast<MixerOutput *>(g_object_get_data(G_OBJECT(bin), kOutputKey));
}

bool MixerOutput::Open(StrevoWindow window) {
    {
        std::lock_guard<std::recursive_mutex> lock(geometryLock_);
        const std::optional<PixelRect> rect = link_.ClientRect(window);
        if (!rect) return false;
        {
            std::lock_guard<std::mutex> frames(frameLock_);
            if (!watch_.Watch(window)) return false;
        }
        // Listed before the sink sends its first request about the window.
        GuardSinkWindow(window);
        window_ = window;
        windowRect_ = *rect;
        destination_ = *rect;
        GiveSinkWindow(window);
        if (kind_ == SinkKind::GL) {
            gst_video_overlay_set_render_rectangle(GST_VIDEO_OVERLAY(sink_.get()), 0, 0,
                                                   rect->Width(), rect->Height());
        }
        ApplyGeometryLocked();
    }
    if (kind_ == SinkKind::GL) {
        // The process GL display, so glimagesink looks for no other kind of display.
        GiveGlDisplay(sink_.get());
    }
    // READY: ximagesink opens its display, glimagesink its display, GL context and child window.
    if (gst_element_set_state(bin_, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(bin_, GST_STATE_NULL);
        std::lock_guard<std::recursive_mutex> lock(geometryLock_);
        UnguardSinkWindow(window_);
        window_ = 0;
        return false;
    }
    if (kind_ == SinkKind::GL) {
        GstGLContext *context = nullptr;
        g_object_get(sink_.get(), "context", &context, nullptr);
        if (context) {
            GstGLWindow *glWindow = gst_gl_context_get_window(context);
            if (glWindow) {
                std::lock_guard<std::recursive_mutex> lock(geometryLock_);
                glWindow_ = gst_gl_window_get_window_handle(glWindow);
                GuardSinkWindow(glWindow_);
                gst_object_unref(glWindow);
            }
            // Off the shared display's list, so no other channel's sink builds its context on
            // this one, which goes away with this channel.
            ForgetGlContext(context);
            glContext_ = GST_OBJECT(context);  // the reference g_object_get gave
        }
    }
    return true;
}

Status MixerOutput::SetWindow(StrevoWindow window) {
    StrevoWindow old;
    {
        std::lock_guard<std::recursive_mutex> lock(geometryLock_);
        if (window == window_) return S_OK_;
        const std::optional<PixelRect> rect = link_.ClientRect(window);
        if (!rect) return E_INVALIDARG_;
        GuardSinkWindow(window);
        old = window_;
        window_ = window;
        windowRect_ = *rect;
        bool lost;
        {
            std::lock_guard<std::mutex> frames(frameLock_);
            lost = DrawingLostLocked();
            // ximagesink draws into whatever window it is given; glimagesink's own child window
            // cannot come back once it was destroyed with its parent.
            if (!glLost_) watch_.Watch(window);
        }
        if (!fullscreenWindow_ && !(lost && kind_ == SinkKind::GL))
            GiveSinkWindow(window);
        ApplyGeometryLocked();
    }
    // glimagesink moves its child window over at the next expose; afterwards nothing refers to
    // the old window any more.
    Expose();
    UnguardSinkWindow(old);
    return S_OK_;
}

StrevoWindow MixerOutput::Window() {
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    return window_;
}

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

bool MixerOutput::DrawingLostLocked() {
    const bool gone = watch_.Gone();
    if (gone && kind_ == SinkKind::GL) glLost_ = true;
    return gone || glLost_;
}

bool MixerOutput::DrawingLost() {
    std::lock_guard<std::mutex> lock(frameLock_);
    return DrawingLostLocked();
}

void MixerOutput::Expose() {
    // A sink asked to redraw into a destroyed window would work with sizes it never got.
    if (DrawingLost()) return;
    GstState state = GST_STATE_NULL;
    gst_element_get_state(sink_.get(), &state, nullptr, 0);
    // A sink that has not opened its display has nothing to draw.
    if (state < GST_STATE_READY) return;
    if (kind_ == SinkKind::GL) {
        // The mixer announces a new size before it composes the first picture of it. A redraw
        // in between has glimagesink map the picture it holds with the new size: drawn cut off
        // and enlarged when it shrank, not at all when it grew. The picture on its way is drawn
        // when it arrives, so there is nothing to redraw until then; while the video plays, that
        // holds from the moment a new size is asked for (the mixer may announce it any time).
        int32_t askedWidth, askedHeight;
        {
            std::lock_guard<std::recursive_mutex> lock(geometryLock_);
            askedWidth = outputWidth_;
            askedHeight = outputHeight_;
        }
        bool pictureOnItsWay;
        {
            std::lock_guard<std::mutex> lock(frameLock_);
            pictureOnItsWay = inputCaps_ && lastCaps_.get() != inputCaps_.get();
            if (!pictureOnItsWay && state == GST_STATE_PLAYING && lastCaps_ && askedWidth > 0) {
                const GstStructure *shape = gst_caps_get_structure(lastCaps_.get(), 0);
                int width = 0, height = 0;
                pictureOnItsWay = !shape || !gst_structure_get_int(shape, "width", &width) ||
                                  !gst_structure_get_int(shape, "height", &height) ||
                                  width != askedWidth || height != askedHeight;
            }
        }
        if (pictureOnItsWay) {
            // What the expose does besides: the sink's child window goes into the window it was
            // given last, now (a full-screen window is destroyed right after).
            MoveGlChildWindow();
            return;
        }
        UpdateGlSurfaceSize();
    }
    // ximagesink redraws the picture it has, made for the window and destination of its time; it
    // gets no other while the video stands still. glimagesink and the own renderer scale theirs.
    if (kind_ == SinkKind::XImage && state != GST_STATE_PLAYING && RedrawStillPicture()) return;
    if (kind_ == SinkKind::GL) {
        // glimagesink puts its child window into the window it was given last as it redraws.
        std::lock_guard<std::recursive_mutex> lock(geometryLock_);
        glChildParent_ = sinkWindow_;
    }
    gst_video_overlay_expose(GST_VIDEO_OVERLAY(sink_.get()));
}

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

// glimagesink learns its child window's new size from the configure notice, which the shared
// display's event thread hands on when it gets to it; a redraw before that draws at the size the
// window had, and the redraw that follows the notice is dropped when it finds a drawing under
// way. A picture painted over while paused then came back at the old scale. So the size is
// brought up to date before an expose.
void MixerOutput::UpdateGlSurfaceSize() {
    if (!glContext_) return;
    GstGLWindow *window = gst_gl_context_get_window(GST_GL_CONTEXT(glContext_));
    if (!window) return;
    std::optional<PixelRect> actual;
    {
        std::lock_guard<std::recursive_mutex> lock(geometryLock_);
        actual = link_.ClientRect(static_cast<StrevoWindow>(gst_gl_window_get_window_handle(window)));
    }
    const guint width = actual ? static_cast<guint>(std::max(actual->Width(), 0)) : 0;
    const guint height = actual ? static_cast<guint>(std::max(actual->Height(), 0)) : 0;
    guint surfaceWidth = 0, surfaceHeight = 0;
    gst_gl_window_get_surface_dimensions(window, &surfaceWidth, &surfaceHeight);
    if (width > 0 && height > 0 && (width != surfaceWidth || height != surfaceHeight))
        gst_gl_window_resize(window, width, height);
    gst_object_unref(window);
}

void MixerOutput::GiveSinkWindow(StrevoWindow window) {
    sinkWindow_ = window;
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink_.get()), window);
}

void MixerOutput::MoveGlChildWindow() {
    if (!glContext_) return;
    StrevoWindow parent;
    {
        std::lock_guard<std::recursive_mutex> lock(geometryLock_);
        if (sinkWindow_ == glChildParent_) return;  // already there
        parent = glChildParent_ = sinkWindow_;
    }
    GstGLWindow *window = gst_gl_context_get_window(GST_GL_CONTEXT(glContext_));
    if (!window) return;
    if (parent) {
        gst_gl_window_set_window_handle(window, static_cast<guintptr>(parent));
        // The window's thread moves it; an empty message after it returns once that is done.
        gst_gl_window_send_message(window, [](gpointer) {}, nullptr);
    }
    gst_object_unref(window);
}

void MixerOutput::Refresh() {
    {
        std::lock_guard<std::recursive_mutex> lock(geometryLock_);
        const std::optional<PixelRect> client = link_.ClientRect(window_);
        if (client) windowRect_ = *client;
        ApplyGeometryLocked();
    }
    Expose();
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

void MixerOutput::OnStreamLinked(GstPad *ghost, GstPad *, gpointer data) {
    auto *self = static_cast<MixerOutput *>(data);
    const int32_t stream = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(ghost), kStreamKey));
    if (stream <= 0 || stream >= self->streams_) return;
    std::lock_guard<std::recursive_mutex> lock(self->geometryLock_);
    StreamState &s = self->streamStates_[static_cast<size_t>(stream)];
    if (s.mixerPad) return;
    GstPad *pad = gst_element_request_pad_simple(self->mixer_.get(), "sink_%u");
    if (!pad) return;
    ConfigureMixerPad(pad, static_cast<guint>(stream));
    WatchMixerInput(pad);
    s.mixerPad = GstRef<GstPad>(pad);
    gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), pad);
    self->PublishPlacementLocked();
}

void MixerOutput::OnStreamUnlinked(GstPad *ghost, GstPad *, gpointer data) {
    auto *self = static_cast<MixerOutput *>(data);
    const int32_t stream = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(ghost), kStreamKey));
    if (stream <= 0 || stream >= self->streams_) return;
    std::lock_guard<std::recursive_mutex> lock(self->geometryLock_);
    StreamState &s = self->streamStates_[static_cast<size_t>(stream)];
    if (!s.mixerPad) return;
    gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), nullptr);
    gst_element_release_request_pad(self->mixer_.get(), s.mixerPad.get());
    s.mixerPad.reset();
    self->PublishPlacementLocked();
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

Status MixerOutput::ShowOverlay(const Bitmap *bitmap, const PixelRect *source,
                                const NormalizedRect &dest, float alpha, uint32_t colorKey) {
    if (!bitmap || !bitmap->pixels) return E_POINTER_;
    if (bitmap->width <= 0 || bitmap->height <= 0 || bitmap->width > kMaxBitmapSide ||
        bitmap->height > kMaxBitmapSide)
        return E_INVALIDARG_;
    if (!std::isfinite(alpha) || alpha < 0.0f || alpha > 1.0f) return E_INVALIDARG_;
    if (!FiniteRect(dest) || dest.left < 0.0f || dest.top < 0.0f || dest.right > 1.0f ||
        dest.bottom > 1.0f || dest.right <= dest.left || dest.bottom <= dest.top)
        return E_INVALIDARG_;
    const PixelRect part = source ? *source : PixelRect{0, 0, bitmap->width, bitmap->height};
    if (part.left < 0 || part.top < 0 || part.right > bitmap->width ||
        part.bottom > bitmap->height || part.right <= part.left || part.bottom <= part.top)
        return E_INVALIDARG_;

    const int32_t w = part.Width(), h = part.Height();
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, static_cast<gsize>(w) * h * 4, nullptr);
    if (!buffer) return E_OUTOFMEMORY_;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(buffer);
        return E_OUTOFMEMORY_;
    }
    const uint8_t keyR = colorKey & 0xFF, keyG = (colorKey >> 8) & 0xFF, keyB = (colorKey >> 16) & 0xFF;
    // The opacity goes into every pixel's alpha (with the colour key's pixels fully clear), so
    // every sink blends the bitmap alike without relying on how it treats a global alpha.
    const auto opaque = static_cast<uint8_t>(std::lround(alpha * 255.0f));
    const size_t bitmapRow = static_cast<size_t>(bitmap->width) * 4;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *in = bitmap->pixels + bitmapRow * static_cast<size_t>(part.top + y) +
                            static_cast<size_t>(part.left) * 4;
        uint8_t *out = map.data + static_cast<size_t>(w) * 4 * static_cast<size_t>(y);
        for (int32_t x = 0; x < w; ++x, in += 4, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = (in[0] == keyB && in[1] == keyG && in[2] == keyR) ? 0 : opaque;
        }
    }
    gst_buffer_unmap(buffer, &map);
    gst_buffer_add_video_meta(buffer, GST_VIDEO_FRAME_FLAG_NONE,
                              GST_VIDEO_OVERLAY_COMPOSITION_FORMAT_RGB, static_cast<guint>(w),
                              static_cast<guint>(h));

    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    overlayState_.pixels.reset(buffer);
    overlayState_.width = w;
    overlayState_.height = h;
    overlayState_.dest = dest;
    overlayState_.alpha = alpha;
    overlayState_.shown = true;
    RebuildOverlayLocked(VideoAreaLocked());
    return S_OK_;
}

Status MixerOutput::HideOverlay() {
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    overlayState_.shown = false;
    RebuildOverlayLocked(VideoAreaLocked());
    return S_OK_;
}

bool MixerOutput::OverlayShown() {
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    return overlayState_.shown;
}

void MixerOutput::RebuildOverlayLocked(const PixelRect &area) {
    GstVideoOverlayComposition *next = nullptr;
    if (overlayState_.shown && overlayState_.pixels && area.Width() > 0 && area.Height() > 0) {
        const PixelRect place = SubRect(area, overlayState_.dest);
        GstVideoOverlayRectangle *rect = gst_video_overlay_rectangle_new_raw(
            overlayState_.pixels.get(), place.left, place.top,
            static_cast<guint>(std::min(place.Width(), kMaxSide)),
            static_cast<guint>(std::min(place.Height(), kMaxSide)),
            GST_VIDEO_OVERLAY_FORMAT_FLAG_NONE);
        if (rect) {
            next = gst_video_overlay_composition_new(rect);
            gst_video_overlay_rectangle_unref(rect);
        }
    }
    GstVideoOverlayComposition *old;
    {
        std::lock_guard<std::mutex> lock(frameLock_);
        old = composition_;
        composition_ = next;
    }
    if (old) gst_video_overlay_composition_unref(old);
}

GstVideoOverlayComposition *MixerOutput::OnDraw(GstElement *, GstSample *, gpointer data) {
    auto *self = static_cast<MixerOutput *>(data);
    std::lock_guard<std::mutex> lock(self->frameLock_);
    return self->composition_ ? gst_video_overlay_composition_ref(self->composition_) : nullptr;
}

// glimagesink's GL thread, before each drawing (new picture, expose, resize). The sink's child
// window dies with the caller's window, and the GL driver then takes the size of the missing
// drawable from a failed request: garbage, often a picture of hundreds of megabytes that it
// allocates and clears on every draw, which stalls playback. TRUE tells the sink the drawing is
// done, and it touches no GL buffer of the window. The destroy notice the server sent the watch
// connection is read without a request; a round trip per picture cost some 20 us of CPU with the
// X server's share, and time under the frame lock while the server was busy.
gboolean MixerOutput::OnGlDraw(GstElement *, GstGLContext *, GstSample *, gpointer data) {
    auto *self = static_cast<MixerOutput *>(data);
    std::lock_guard<std::mutex> lock(self->frameLock_);
    return self->DrawingLostLocked();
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

// Before the sink stops (see ReleaseGlWindow in platform/gl_display.h).
void MixerOutput::ReleaseGlWindow() {
    if (kind_ != SinkKind::GL || !glContext_) return;
    strevo::ReleaseGlWindow(GST_GL_CONTEXT(glContext_));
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

bool MixerOutput::SetColorBalance(const ColorValues &values) {
    if (!balance_ || !ColorValuesInRange(values)) return false;
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    const float v[] = {values.brightness, values.contrast, values.hue, values.saturation};
    for (int i = 0; i < 4; ++i) {
        g_object_set(balance_.get(), kColorControls[i].stageProperty,
                     static_cast<double>(v[i]) * kColorControls[i].toStage, nullptr);
    }
    colorValues_ = values;
    return true;
}

ColorValues MixerOutput::ColorBalance() {
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    return colorValues_;
}

Status MixerOutput::SetFullscreen(bool on) {
    if (kind_ != SinkKind::GL || DrawingLost()) return E_FAIL_;
    StrevoWindow leaving = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(geometryLock_);
        if (on == (fullscreenWindow_ != 0)) return S_OK_;
        if (on) {
            const StrevoWindow window = link_.CreateFullscreenWindow(window_);
            if (!window) return E_FAIL_;
            const std::optional<PixelRect> screen = link_.ClientRect(window);
            if (!screen) {
                link_.DestroyWindow(window);
                return E_FAIL_;
            }
            GuardSinkWindow(window);
            fullscreenWindow_ = window;
            fullscreenRect_ = *screen;
            GiveSinkWindow(window);
            gst_video_overlay_set_render_rectangle(GST_VIDEO_OVERLAY(sink_.get()), 0, 0,
                                                   screen->Width(), screen->Height());
            ApplyGeometryLocked();
        } else {
            leaving = fullscreenWindow_;
            GiveSinkWindow(window_);
            gst_video_overlay_set_render_rectangle(GST_VIDEO_OVERLAY(sink_.get()), destination_.left,
                                                   destination_.top, destination_.Width(),
                                                   destination_.Height());
        }
    }
    // The expose moves glimagesink's child window into its new parent before it returns, so the
    // full-screen window can go without taking the child with it.
    Expose();
    if (leaving) {
        std::lock_guard<std::recursive_mutex> lock(geometryLock_);
        link_.DestroyWindow(leaving);
        UnguardSinkWindow(leaving);
        fullscreenWindow_ = 0;
        ApplyGeometryLocked();
    }
    return S_OK_;
}

bool MixerOutput::Fullscreen() {
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    return fullscreenWindow_ != 0;
}

}  // namespace strevo
