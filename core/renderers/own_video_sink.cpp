// The own renderer's element, "strevoownsink": a GstVideoSink that owns a COwnVideoRenderer and
// hands it the agreed caps and every frame.
#include "renderers/own_video_sink.h"

#include <gst/base/gstbasesink.h>
#include <gst/video/gstvideosink.h>
#include <gst/video/video.h>

#include "renderers/own_video.h"

namespace {

// The same raw formats with overlay composition meta: a text or subpicture renderer in front then
// attaches its subtitles to the frame instead of drawing them into it, and the frame path draws
// them into each view of the composed picture.
#define STREVO_OWN_FORMATS                                                                    \
    "format=(string){ YV12, I420, NV12, YUY2, BGR, RGB15, RGB16, BGRx }, "                   \
    "width=(int)[ 1, 16384 ], height=(int)[ 1, 16384 ], framerate=(fraction)[ 0/1, MAX ]"
#define STREVO_OWN_CAPS                                                                       \
    "video/x-raw, " STREVO_OWN_FORMATS "; "                                                   \
    "video/x-raw(" GST_CAPS_FEATURE_MEMORY_SYSTEM_MEMORY ", "                                  \
    GST_CAPS_FEATURE_META_GST_VIDEO_OVERLAY_COMPOSITION "), " STREVO_OWN_FORMATS

}  // namespace

extern "C" {

struct StrevoOwnSink {
    GstVideoSink parent;
    strevo::COwnVideoRenderer *renderer;  // owned; made in init, destroyed in finalize
};
struct StrevoOwnSinkClass {
    GstVideoSinkClass parent_class;
};

G_DEFINE_TYPE(StrevoOwnSink, strevo_own_sink, GST_TYPE_VIDEO_SINK)

static GstStaticPadTemplate own_sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(STREVO_OWN_CAPS));

static gboolean strevo_own_sink_set_caps(GstBaseSink *sink, GstCaps *caps) {
    auto *self = reinterpret_cast<StrevoOwnSink *>(sink);
    return strevo::Succeeded(self->renderer->SetMediaType(caps));
}

static GstFlowReturn strevo_own_sink_show_frame(GstVideoSink *sink, GstBuffer *buffer) {
    auto *self = reinterpret_cast<StrevoOwnSink *>(sink);
    self->renderer->DoRenderSample(buffer);
    return GST_FLOW_OK;
}

// Overlays are welcome as meta: the text renderer in front then attaches them to each frame.
static gboolean strevo_own_sink_propose_allocation(GstBaseSink *, GstQuery *query) {
    gst_query_add_allocation_meta(query, GST_VIDEO_OVERLAY_COMPOSITION_META_API_TYPE, nullptr);
    return TRUE;
}

static void strevo_own_sink_finalize(GObject *object) {
    auto *self = reinterpret_cast<StrevoOwnSink *>(object);
    delete self->renderer;
    self->renderer = nullptr;
    G_OBJECT_CLASS(strevo_own_sink_parent_class)->finalize(object);
}

static void strevo_own_sink_class_init(StrevoOwnSinkClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    object_class->finalize = strevo_own_sink_finalize;
    gst_element_class_add_static_pad_template(element_class, &own_sink_template);
    gst_element_class_set_static_metadata(element_class, "User Video Renderer", "Sink/Video",
                                          "Converts, composes the stereo picture and presents it",
                                          "Kestrivo");
    GST_BASE_SINK_CLASS(klass)->set_caps = strevo_own_sink_set_caps;
    GST_BASE_SINK_CLASS(klass)->propose_allocation = strevo_own_sink_propose_allocation;
    GST_VIDEO_SINK_CLASS(klass)->show_frame = strevo_own_sink_show_frame;
}

static void strevo_own_sink_init(StrevoOwnSink *self) {
    self->renderer = new strevo::COwnVideoRenderer(GST_ELEMENT(self));
}

}  // extern "C"

namespace strevo {

GType OwnVideoSinkGetType() { return strevo_own_sink_get_type(); }

COwnVideoRenderer *OwnRendererOf(GstElement *element) {
    if (!element || !G_TYPE_CHECK_INSTANCE_TYPE(element, strevo_own_sink_get_type())) return nullptr;
    return reinterpret_cast<StrevoOwnSink *>(element)->renderer;
}

}  // namespace strevo
