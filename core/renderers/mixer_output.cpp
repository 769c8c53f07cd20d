// MixerOutput: the bin of renderer kinds 3 to 5, its windows, redraws, mixing streams and colour
// balance. Its geometry, overlay bitmap, current picture and glimagesink's work-arounds are in the
// mixer_*.cpp files beside it.
#include "renderers/mixer_output.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include <gst/gl/gl.h>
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


void MixerOutput::GiveSinkWindow(StrevoWindow window) {
    sinkWindow_ = window;
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink_.get()), window);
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


}  // namespace strevo
