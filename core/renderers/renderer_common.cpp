// Shared renderer and graph routines over GStreamer pads and bins.
#include "renderers/renderer_common.h"

#include "base/gst_ref.h"

namespace strevo {

Status FindPin(GstElement *element, GstPadDirection direction, bool connected, GstPad **pin) {
    if (!element || !pin) return E_POINTER_;
    *pin = nullptr;
    GST_OBJECT_LOCK(element);
    for (GList *l = element->pads; l; l = l->next) {
        GstPad *pad = GST_PAD(l->data);
        if (GST_PAD_DIRECTION(pad) == direction && (gst_pad_is_linked(pad) != FALSE) == connected) {
            *pin = GST_PAD(gst_object_ref(pad));
            break;
        }
    }
    GST_OBJECT_UNLOCK(element);
    return *pin ? S_OK_ : VFW_E_NOT_FOUND;
}

Status ConnectUpstreamPin(GstElement *element, GstBin *graph, GstPad *upstream) {
    if (!element || !graph || !upstream) return 1;
    GstPad *raw = nullptr;
    Status found = FindPin(element, GST_PAD_SINK, false, &raw);
    if (Failed(found)) return found;
    GstRef<GstPad> input(raw);
    return GST_PAD_LINK_SUCCESSFUL(gst_pad_link(upstream, input.get())) ? S_OK_ : E_FAIL_;
}

int32_t RemoveIfUnconnected(GstElement *element, GstBin *graph) {
    if (!element || !graph) return 1;
    GstPad *raw = nullptr;
    if (Succeeded(FindPin(element, GST_PAD_SINK, true, &raw))) {
        gst_object_unref(raw);
        return 0;
    }
    if (GST_OBJECT_PARENT(element) == GST_OBJECT(graph)) {
        gst_element_set_locked_state(element, FALSE);
        gst_element_set_state(element, GST_STATE_NULL);
        gst_bin_remove(graph, element);
    }
    return 1;
}

NormalizedRect NormalizeRect(const PixelRect &rect, int32_t width, int32_t height) {
    auto scale = [](int32_t v, int32_t dim) {
        if (dim == 0) return 0.0f;
        return static_cast<float>(static_cast<double>(static_cast<int64_t>(v) * 100 / dim) / 100.0);
    };
    return {scale(rect.left, width), scale(rect.top, height), scale(rect.right, width),
            scale(rect.bottom, height)};
}

void ShowErrorBox(Status code) {
    if (code >= 0) return;
    ShowMessageLine("Error!", StatusText(code));
}

Status AddFilterByClassId(const char *factory, GstBin *graph, const char *name, GstElement **out) {
    if (!graph || !out) return E_POINTER_;
    *out = nullptr;
    GstElement *element = factory ? gst_element_factory_make(factory, name) : nullptr;
    if (!element) return E_FAIL_;
    gst_object_ref_sink(element);
    if (!gst_bin_add(graph, element)) {
        gst_object_unref(element);
        return E_FAIL_;
    }
    *out = element;
    return S_OK_;
}

}  // namespace strevo
