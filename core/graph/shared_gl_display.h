// One GL display for every pipeline of the process. GL video sinks otherwise open a display
// connection of their own each, and the GL driver keeps per-connection data for the life of the
// process: a player that opens film after film would grow without bound.
#pragma once

#include <gst/gst.h>

namespace strevo {

// Answers an element's need-context message for the GL display with the shared one (made on first
// use). True when the message was such a request and was answered. Safe on any thread.
bool AnswerGlDisplayRequest(GstMessage *message);

}  // namespace strevo
