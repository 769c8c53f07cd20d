// CNullVideo and CNullUVideoRenderer, a GstBaseSink that accepts any video and discards it after
// the base class has held each frame until its presentation time.
#include "renderers/null_video.h"

#include <new>

#include "renderers/renderer_element.h"
#include "renderers/renderer_common.h"

namespace strevo {

// Provides a sink that accepts video caps, waits for each buffer's time and drops it, plus the
// renderer object that puts this sink into a graph. One caps check serves both the accept-caps
// query and the final caps setting, so the two cannot disagree. The pacing comes from the base
// class, which waits on the clock before it calls render. Attach creates and connects the element,
// and OnGraphBuilt must follow it to let go of an element that ended up unconnected.
Status NullRendererCheckMediaType(const GstCaps *caps) {
    if (!caps) return E_POINTER_;
    // Both kinds hold no structures, so the loop below would otherwise accept them.
    if (gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return VFW_E_TYPE_NOT_ACCEPTED;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const char *name = gst_structure_get_name(gst_caps_get_structure(caps, i));
        // One structure of another kind refuses the whole set; the prefix lets compressed video
        // such as video/x-h264 through as well as raw.
        if (!g_str_has_prefix(name, "video/")) return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK_;
}

}  // namespace strevo

extern "C" {

struct CNullUVideoRenderer {
    // The parent instance must come first, because GObject casts between the two types by address.
    GstBaseSink parent;
};
struct CNullUVideoRendererClass {
    GstBaseSinkClass parent_class;
};

G_DEFINE_TYPE(CNullUVideoRenderer, strevo_null_sink, GST_TYPE_BASE_SINK)

static GstStaticPadTemplate null_sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

static gboolean strevo_null_sink_set_caps(GstBaseSink *, GstCaps *caps) {
    return strevo::Succeeded(strevo::NullRendererCheckMediaType(caps));
}

static gboolean strevo_null_sink_query(GstBaseSink *sink, GstQuery *query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS) {
        GstCaps *caps = nullptr;
        gst_query_parse_accept_caps(query, &caps);
        gst_query_set_accept_caps_result(query,
                                         strevo::Succeeded(strevo::NullRendererCheckMediaType(caps)));
        // TRUE says the query was answered, even when the answer is a refusal. Other queries must
        // reach the parent class, which handles latency, position and the like.
        return TRUE;
    }
    return GST_BASE_SINK_CLASS(strevo_null_sink_parent_class)->query(sink, query);
}

static GstFlowReturn strevo_null_sink_render(GstBaseSink *, GstBuffer *) { return GST_FLOW_OK; }

static void strevo_null_sink_class_init(CNullUVideoRendererClass *klass) {
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseSinkClass *sink_class = GST_BASE_SINK_CLASS(klass);
    // The base sink's instance setup builds its pad from the class's "sink" template, so the
    // template has to be registered here.
    gst_element_class_add_static_pad_template(element_class, &null_sink_template);
    gst_element_class_set_static_metadata(element_class, "NULL Video Renderer", "Sink/Video",
                                          "Takes any video, keeps the clock's pace, shows nothing",
                                          "Kestrivo");
    sink_class->set_caps = strevo_null_sink_set_caps;
    sink_class->query = strevo_null_sink_query;
    sink_class->render = strevo_null_sink_render;
}

static void strevo_null_sink_init(CNullUVideoRenderer *self) {
    gst_base_sink_set_sync(GST_BASE_SINK(self), TRUE);
}

}  // extern "C"

namespace strevo {

GType NullVideoSinkGetType() { return strevo_null_sink_get_type(); }

int32_t CNullVideo::Attach(GstBin *graph, StrevoWindow, GstPad *upstreamPin, const char *name) {
    auto *element = static_cast<GstElement *>(g_object_new(strevo_null_sink_get_type(), nullptr));
    if (!element) return 0;  // no filter: IsReady reports 0 and the builder drops this object
    filter_ = GstRef<GstElement>::Borrow(element);
    if (graph) AddRendererElement(graph, element, name);
    // Comes after the add, since GStreamer links pads only between elements in a common hierarchy.
    if (upstreamPin) ConnectUpstreamPin(element, graph, upstreamPin);
    return 0;
}

int32_t CNullVideo::OnGraphBuilt(GstBin *graph) {
    if (!filter_) return 0;
    // Dropping the reference makes IsReady report 0 from here on.
    if (RemoveIfUnconnected(filter_.get(), graph)) filter_.reset();
    // This renderer never reports a video size.
    nativeWidth = 0;
    nativeHeight = 0;
    frameRate = 0.0;
    return 0;
}

CVideoRenderer *NewNullVideo() { return new (std::nothrow) CNullVideo(); }

}  // namespace strevo
