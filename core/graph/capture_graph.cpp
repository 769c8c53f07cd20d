// The capture graph: device elements from the device monitor, a tee in front of the renderer, and
// the audio chain for an audio device.
#include "graph/capture_graph.h"

#include "graph/devices.h"
#include "base/gst_ref.h"
#include "renderers/renderer_factory.h"

namespace strevo {

namespace {

// Adds device number `number` of the class to the bin under the class's element name. A device
// that cannot be opened (unplugged, not a capture device) counts as not found: the element must
// reach READY, where sources open their device, before it joins the pipeline.
bool AddDevice(GstBin *bin, const DeviceClassRow &row, int32_t number) {
    GstElement *element = CreateNthDeviceElement(row, number);
    if (!element) return false;
    gst_object_ref_sink(element);
    GstRef<GstElement> owned(element);
    if (gst_element_set_state(element, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(element, GST_STATE_NULL);
        return false;
    }
    if (!gst_bin_add(bin, element)) {
        gst_element_set_state(element, GST_STATE_NULL);
        return false;
    }
    return true;
}

// The preview branch: source ! tee ! queue, then the queue's output goes where a file's video
// would go (the renderer waiting in the pipeline, or a default video sink).
void RenderPreview(MediaGraph &graph, GstElement *source, GstElement *tee) {
    GstBin *bin = graph.Bin();
    GstElement *queue = gst_element_factory_make("queue", nullptr);
    if (!queue) return;
    if (!gst_bin_add(bin, queue)) {
        gst_object_unref(gst_object_ref_sink(queue));
        return;
    }
    // A live source: the preview shows the newest frames rather than building up delay.
    g_object_set(queue, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time",
                 guint64{0}, nullptr);
    g_object_set(queue, "leaky", 2 /* downstream: drop the oldest */, nullptr);
    const bool linked = tee ? gst_element_link_many(source, tee, queue, nullptr)
                            : gst_element_link(source, queue);
    if (!linked) return;
    GstRef<GstPad> out(gst_element_get_static_pad(queue, "src"));
    if (out) graph.Router().LinkVideo(out.get());
}

}  // namespace

bool BuildCaptureGraph(Channel &channel, int32_t audioDevice, int32_t videoDevice) {
    channel.graph = MediaGraph::Create();
    if (!channel.graph) return false;
    channel.control = channel.graph.get();
    channel.seeking = channel.graph.get();
    channel.state = StateStopped;
    GstBin *bin = channel.graph->Bin();

    bool videoFound = false;
    if (videoDevice > 0) {
        // The renderer enters the pipeline first, under its kind's name.
        CreatedRenderer made = CreateRenderer(channel.rendererKind, bin, channel.window, channel.mixerStreams);
        channel.renderer = std::move(made.renderer);
        channel.rendererKind = made.kind;
        GstElement *tee = gst_element_factory_make("tee", "Infinite TEE");
        if (tee && !gst_bin_add(bin, tee)) {
            gst_object_unref(gst_object_ref_sink(tee));
            tee = nullptr;
        }
        videoFound = AddDevice(bin, *FindDeviceClass(STREVO_DEVICE_VIDEO), videoDevice);
        GstRef<GstElement> source(gst_bin_get_by_name(bin, "Video Capture Device"));
        if (source) RenderPreview(*channel.graph, source.get(), tee);
        if (channel.renderer) {
            // Unlike a file channel, the renderer object stays even when nothing reached it.
            channel.renderer->OnGraphBuilt(bin);
            channel.renderer->SetVideoWindow(channel.window, nullptr);
        }
    }

    bool audioFound = false;
    if (audioDevice > 0) {
        audioFound = AddDevice(bin, *FindDeviceClass(STREVO_DEVICE_AUDIO), audioDevice);
        if (audioFound) {
            GstRef<GstElement> source(gst_bin_get_by_name(bin, "Audio Capture Device"));
            GstRef<GstPad> out(source ? gst_element_get_static_pad(source.get(), "src") : nullptr);
            if (out) channel.graph->Router().LinkAudio(out.get());
        }
    }
    return videoFound || audioFound;
}

}  // namespace strevo
