// A renderer's element in a channel's pipeline before the media reaches it: it enters the bin under
// its kind's name, locked away from the pipeline's state so an unconnected renderer never holds up
// the preroll, and waits for the first video stream. The graph's linking code takes it from there.
#pragma once

#include <gst/gst.h>

namespace strevo {

// Adds element to graph under name as a renderer waiting for video. False when graph refused it.
bool AddRendererElement(GstBin *graph, GstElement *element, const char *name);
// Asks for a colour-space converter in front of the renderer element (for renderers that take only
// some raw formats).
void MarkRendererNeedsConverter(GstElement *element);
bool RendererNeedsConverter(GstElement *element);
// The renderer element of graph that waits for video, with a new reference, and no longer waiting:
// of two streams asking at once only one gets it. Null when none waits.
GstElement *TakeWaitingRenderer(GstBin *graph);
// Puts a taken renderer back to waiting (its stream could not be linked to it).
void ReturnWaitingRenderer(GstBin *graph, GstElement *element);
// Leaves a renderer element whose set-up failed in the pipeline, out of the way: it no longer
// waits for video nor counts as the channel's renderer. Teardown removes it with the rest.
void ForgetRendererElement(GstBin *graph, GstElement *element);
// True when graph holds a renderer element, waiting or not.
bool HasRendererElement(GstBin *graph);

}  // namespace strevo
