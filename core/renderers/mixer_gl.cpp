// MixerOutput's glimagesink work-arounds: its surface size and child window kept in step with
// the windows it draws into, no drawing into a destroyed window, its window off the shared GL
// display before it stops, and full screen in a window of Core's own.
#include "renderers/mixer_output.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include <gst/gl/gl.h>
#include <gst/video/videooverlay.h>

#include "platform/gl_display.h"
#include "platform/x11_error_guard.h"

namespace strevo {

// glimagesink learns its child window's new size from the configure notice, which the shared
// display's event thread hands on when it gets to it; a redraw before that draws at the size the
// window had, and the redraw that follows the notice is dropped when it finds a drawing under
// way. A picture painted over while paused then came back at the old scale. So the size is
// brought up to date before an expose: the size of the rectangle the sink was given last, not
// the child window's size as the server has it, which the GL thread changes to that rectangle
// only when it gets to it (a paused picture whose rectangle shrank or grew was drawn at the old
// size when the server still had it, and stayed so).
void MixerOutput::UpdateGlSurfaceSize() {
    if (!glContext_) return;
    GstGLWindow *window = gst_gl_context_get_window(GST_GL_CONTEXT(glContext_));
    if (!window) return;
    PixelRect asked;
    {
        std::lock_guard<std::recursive_mutex> lock(geometryLock_);
        asked = fullscreenWindow_ ? fullscreenRect_ : destination_;
    }
    const guint width = static_cast<guint>(std::max(asked.Width(), 0));
    const guint height = static_cast<guint>(std::max(asked.Height(), 0));
    guint surfaceWidth = 0, surfaceHeight = 0;
    gst_gl_window_get_surface_dimensions(window, &surfaceWidth, &surfaceHeight);
    if (width > 0 && height > 0 && (width != surfaceWidth || height != surfaceHeight))
        gst_gl_window_resize(window, width, height);
    gst_object_unref(window);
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


// Before the sink stops (see ReleaseGlWindow in platform/gl_display.h).
void MixerOutput::ReleaseGlWindow() {
    if (kind_ != SinkKind::GL || !glContext_) return;
    strevo::ReleaseGlWindow(GST_GL_CONTEXT(glContext_));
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
