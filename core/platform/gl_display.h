// The one GL display of the process. Every GL element Core runs (the GL renderer kinds' sinks and
// whatever GL element a pipeline's need-context message asks for) uses it: GL sinks otherwise open
// a display connection of their own each, and the GL driver keeps per-connection data for the life
// of the process, so a player that opens film after film would grow without bound (some 60 KiB a
// channel, measured).
#pragma once

#include <gst/gst.h>

typedef struct _GstGLContext GstGLContext;
typedef struct _GstGLDisplay GstGLDisplay;

namespace strevo {

// The X11 GL display, made on first use and kept for the life of the process, like the driver
// data it stands for; null without an X server. Safe on any thread.
GstGLDisplay *ProcessGlDisplay();

// Gives element the process display before it opens one of its own (call before READY).
void GiveGlDisplay(GstElement *element);

// Answers an element's need-context message for the GL display with the process one. True when
// the message was such a request and was answered. Safe on any thread.
bool AnswerGlDisplayRequest(GstMessage *message);

// Takes a sink's context off the display's list, so no other pipeline builds its context on one
// that goes away with this sink.
void ForgetGlContext(GstGLContext *context);

// Takes the context's window off the display's event list and waits (at most 2 s) until the
// display's event thread is done with any event of it. Call before the sink stops.
//
// Mends GStreamer 1.22's GstGLDisplayX11: the X events of every GL window arrive on the display's
// one event thread, which hands each to the window's GL thread and waits until it has run there,
// without end when that GL thread has already quit. An expose or resize arriving while a sink
// stopped left the shared thread waiting for good, and from then on no GL sink of the process got
// its window shown or redrawn.
void ReleaseGlWindow(GstGLContext *context);

}  // namespace strevo
