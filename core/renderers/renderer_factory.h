// The renderer factory: the kind table, CreateRenderer and RendererName.
#pragma once

#include <cstdint>

#include "graph/channel.h"
#include "renderers/video_renderer.h"

namespace strevo {

// One row per renderer kind, in kind order.
struct RendererKindRow {
    int32_t kind;
    const char *name;                // the renderer element's name in the pipeline
    CVideoRenderer *(*create)();     // null: no renderer object (window mode kinds)
};

// The row of a kind; kinds outside 1..7 get the "Video Renderer" row.
const RendererKindRow &RendererKindInfo(int32_t kind);

// Gives the channel the configured kind's renderer, attached to its graph, falling back to kind 3
// (and making that the setting) when a kind from 4 up cannot be attached. 1 when the channel now
// has a renderer, 0 when not.
int32_t CreateRenderer(Channel &channel);

// The element name of the configured kind.
const char *RendererName();

// Makers of each kind's object (null when out of memory).
CVideoRenderer *NewVMR7Windowless();
CVideoRenderer *NewVMR9Windowless();
CVideoRenderer *NewEVR();
CVideoRenderer *NewNullVideo();
CVideoRenderer *NewOwnVideo();

// Registers the renderer elements Core defines ("strevonullsink", "strevoownsink").
bool RegisterRendererElements();

}  // namespace strevo
