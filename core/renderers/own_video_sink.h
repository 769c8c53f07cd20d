// The own renderer's sink element ("strevoownsink", a GstVideoSink). Each instance owns the
// COwnVideoRenderer that frames and caps are handed to.
#pragma once

#include <gst/gst.h>

namespace strevo {

class COwnVideoRenderer;

GType OwnVideoSinkGetType();
// The frame path inside an own renderer sink element, or null for any other element.
COwnVideoRenderer *OwnRendererOf(GstElement *element);

}  // namespace strevo
