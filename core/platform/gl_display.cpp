// The process GL display: the one GstGLDisplayX11 every GL element of the process shares.
#include "platform/gl_display.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gst/gl/gl.h>

namespace strevo {

GstGLDisplay *ProcessGlDisplay() {
    static GstGLDisplay *display = gst_gl_display_new_with_type(GST_GL_DISPLAY_TYPE_X11);
    return display;
}

namespace {

// A new context for the display each time: an element keeps (and may change) what it is given.
GstContext *NewDisplayContext() {
    GstGLDisplay *display = ProcessGlDisplay();
    if (!display) return nullptr;
    GstContext *context = gst_context_new(GST_GL_DISPLAY_CONTEXT_TYPE, TRUE);
    gst_context_set_gl_display(context, display);
    return context;
}

}  // namespace

void GiveGlDisplay(GstElement *element) {
    if (!element) return;
    if (GstContext *context = NewDisplayContext()) {
        gst_element_set_context(element, context);
        gst_context_unref(context);
    }
}

bool AnswerGlDisplayRequest(GstMessage *message) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_NEED_CONTEXT) return false;
    const gchar *type = nullptr;
    if (!gst_message_parse_context_type(message, &type) || !type ||
        g_strcmp0(type, GST_GL_DISPLAY_CONTEXT_TYPE) != 0)
        return false;
    GstObject *src = GST_MESSAGE_SRC(message);
    if (!src || !GST_IS_ELEMENT(src) || !ProcessGlDisplay()) return false;
    GiveGlDisplay(GST_ELEMENT(src));
    return true;
}

void ForgetGlContext(GstGLContext *context) {
    if (GstGLDisplay *display = ProcessGlDisplay(); display && context)
        gst_gl_display_remove_context(display, context);
}

void ReleaseGlWindow(GstGLContext *context) {
    GstGLDisplay *display = ProcessGlDisplay();
    if (!display || !context) return;
    if (GstGLWindow *window = gst_gl_context_get_window(context)) {
        gst_gl_display_remove_window(display, window);
        gst_object_unref(window);
    }
    // The marker queued behind the event being handled tells when the thread is done with it.
    struct Marker {
        std::mutex lock;
        std::condition_variable passed;
        bool done = false;
    };
    auto marker = std::make_shared<Marker>();
    g_main_context_invoke_full(
        display->main_context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto &m = **static_cast<std::shared_ptr<Marker> *>(data);
            std::lock_guard<std::mutex> lock(m.lock);
            m.done = true;
            m.passed.notify_all();
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Marker>(marker),
        [](gpointer data) { delete static_cast<std::shared_ptr<Marker> *>(data); });
    // Bounded: an event thread stuck in another GL thread's draw must not hold up this stop.
    std::unique_lock<std::mutex> lock(marker->lock);
    marker->passed.wait_for(lock, std::chrono::seconds(2), [&] { return marker->done; });
}

}  // namespace strevo
