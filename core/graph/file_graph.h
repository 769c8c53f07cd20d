// The file playback graph: builds a channel's pipeline for a media file.
#pragma once

#include <string>

#include "graph/channel.h"

namespace strevo {

// How long an open may wait for the file to preroll before it gives up.
inline constexpr int kOpenTimeoutMs = 10000;
// How long reading a container's header for its sphere metadata may take at an open.
inline constexpr int kSphereHeaderTimeoutMs = 2000;

// Builds the graph for the file at path (UTF-8 or the file system's own bytes) into a fresh record
// with the renderer of channel.rendererKind (which a fallback may lower to 3). True on success (the
// render result was S_OK or a partial-render success), with the channel's state StateStopped.
// When it fails and failure is not null, failure receives why (STREVO_OPEN_*) in a code and words.
struct OpenFailure {
    int32_t code = 0;
    std::string text;
};
bool BuildFileGraph(Channel &channel, const std::string &path, OpenFailure *failure = nullptr);

// The URI GStreamer opens for a name. Names are paths (relative ones are taken from the current
// directory); only a name that already is a "file://" URI is used as it stands, so a name never
// makes Core reach for another kind of source. Empty when the name cannot be made into a URI or
// does not name a regular file: a FIFO, a device or a directory would block or fail the open.
std::string NameToUri(const std::string &name);

}  // namespace strevo
