// Marks on renderer elements, kept as object data and read and written under the bin's lock.
#include "renderers/renderer_element.h"

namespace strevo {
namespace {

constexpr const char *kRendererKey = "strevo-renderer";     // element is a channel's renderer
constexpr const char *kWaitingKey = "strevo-waiting";       // still waits for the video stream
constexpr const char *kNeedsConvertKey = "strevo-convert";  // wants a converter in front of it

}  // namespace

bool AddRendererElement(GstBin *graph, GstElement *element, const char *name) {
    if (!graph || !element) return false;
    if (name) gst_object_set_name(GST_OBJECT(element), name);
    g_object_set_data(G_OBJECT(element), kRendererKey, GINT_TO_POINTER(1));
    g_object_set_data(G_OBJECT(element), kWaitingKey, GINT_TO_POINTER(1));
    gst_element_set_locked_state(element, TRUE);
    return gst_bin_add(graph, element) != FALSE;
}

void MarkRendererNeedsConverter(GstElement *element) {
    g_object_set_data(G_OBJECT(element), kNeedsConvertKey, GINT_TO_POINTER(1));
}

bool RendererNeedsConverter(GstElement *element) {
    return element && g_object_get_data(G_OBJECT(element), kNeedsConvertKey) != nullptr;
}

GstElement *TakeWaitingRenderer(GstBin *graph) {
    if (!graph) return nullptr;
    GstElement *found = nullptr;
    // Looked for and unmarked in one step under the bin's lock.
    GST_OBJECT_LOCK(graph);
    for (GList *l = GST_BIN_CHILDREN(graph); l; l = l->next) {
        auto *child = GST_ELEMENT(l->data);
        if (g_object_get_data(G_OBJECT(child), kWaitingKey)) {
            g_object_set_data(G_OBJECT(child), kWaitingKey, nullptr);
            found = GST_ELEMENT(gst_object_ref(child));
            break;
        }
    }
    GST_OBJECT_UNLOCK(graph);
    return found;
}

void ReturnWaitingRenderer(GstBin *graph, GstElement *element) {
    if (!graph || !element) return;
    GST_OBJECT_LOCK(graph);
    g_object_set_data(G_OBJECT(element), kWaitingKey, GINT_TO_POINTER(1));
    GST_OBJECT_UNLOCK(graph);
}

void ForgetRendererElement(GstBin *graph, GstElement *element) {
    if (!graph || !element) return;
    GST_OBJECT_LOCK(graph);
    g_object_set_data(G_OBJECT(element), kRendererKey, nullptr);
    g_object_set_data(G_OBJECT(element), kWaitingKey, nullptr);
    GST_OBJECT_UNLOCK(graph);
}

bool HasRendererElement(GstBin *graph) {
    if (!graph) return false;
    bool any = false;
    GST_OBJECT_LOCK(graph);
    for (GList *l = GST_BIN_CHILDREN(graph); l && !any; l = l->next)
        any = g_object_get_data(G_OBJECT(l->data), kRendererKey) != nullptr;
    GST_OBJECT_UNLOCK(graph);
    return any;
}

}  // namespace strevo
