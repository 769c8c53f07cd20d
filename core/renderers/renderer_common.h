// Routines the renderer kinds and the graph builders share: pad search, connecting and dropping
// renderer elements, rectangle normalisation and the error line.
#pragma once

#include <cstdint>

#include <gst/gst.h>

#include "base/status.h"
#include "renderers/video_renderer.h"

namespace strevo {

// The first pad of element, in its pad order, with this direction and connection state; the
// caller gets one reference. VFW_E_NOT_FOUND when none matches, E_POINTER for null arguments.
Status FindPin(GstElement *element, GstPadDirection direction, bool connected, GstPad **pin);

// Links upstream to the first unconnected sink pad of element. Returns 1 and does nothing when any
// argument is null.
Status ConnectUpstreamPin(GstElement *element, GstBin *graph, GstPad *upstream);

// 1 when the element is to be dropped: either argument null, or it has no connected sink pad, in
// which case it is stopped and removed from graph. 0 when it is connected.
int32_t RemoveIfUnconnected(GstElement *element, GstBin *graph);

struct NormalizedRect {
    float left, top, right, bottom;
};
// Each coordinate x 100 / dimension (integer division toward zero), then / 100.0.
NormalizedRect NormalizeRect(const PixelRect &rect, int32_t width, int32_t height);

// A failure code's text as one "Error!: text" line; non-negative codes show nothing.
void ShowErrorBox(Status code);

// Makes an element of the named factory and adds it to graph under name; the caller receives one
// reference. E_POINTER without graph or result place; E_FAIL when the factory makes nothing or the
// graph refuses it (nothing is added then).
Status AddFilterByClassId(const char *factory, GstBin *graph, const char *name, GstElement **out);

}  // namespace strevo
