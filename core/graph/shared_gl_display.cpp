// The process-wide GL display handed to GL sinks that ask for one.
#include "graph/shared_gl_display.h"

#include <mutex>

#include <gst/gl/gl.h>

namespace strevo {

namespace {

// Made once and kept for the life of the process, like the driver data it stands for.
GstContext *SharedGlDisplayContext() {
    static GstContext *context = [] {
        GstGLDisplay *display = gst_gl_display_new();
        if (!display) return static_cast<GstContext *>(nullptr);
        GstContext *c = gst_context_new(GST_GL_DISPLAY_CONTEXT_TYPE, TRUE);
        gst_context_set_gl_display(c, display);
        gst_object_unref(display);
        return c;
    }();
    return context;
}

}  // namespace

bool AnswerGlDisplayRequest(GstMessage *message) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_NEED_CONTEXT) return false;
    const gchar *type = nullptr;
    if (!gst_message_parse_context_type(message, &type) || !type ||
        g_strcmp0(type, GST_GL_DISPLAY_CONTEXT_TYPE) != 0)
        return false;
    GstObject *src = GST_MESSAGE_SRC(message);
    GstContext *context = SharedGlDisplayContext();
    if (!context || !src || !GST_IS_ELEMENT(src)) return false;
    gst_element_set_context(GST_ELEMENT(src), context);
    return true;
}

}  // namespace strevo
