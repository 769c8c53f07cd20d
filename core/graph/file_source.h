// The source of a file channel: uridecodebin for the file's URI, its decoded streams routed by the
// graph, and the bounded wait until the file is prerolled.
#pragma once

#include <string>

#include "base/status.h"
#include "graph/media_graph.h"

namespace strevo {

// Renders the file behind uri into graph and prerolls it (PAUSED), waiting at most timeoutMs.
// Subtitle files beside a file with video join its subtitle streams (FindSubtitleFiles).
// Returns S_OK, VFW_S_AUDIO_NOT_RENDERED / VFW_S_VIDEO_NOT_RENDERED / VFW_S_PARTIAL_RENDER when a
// stream had no decoder, or a failure (error, nothing playable, time-out).
Status RenderFile(MediaGraph &graph, const std::string &uri, int timeoutMs);

}  // namespace strevo
