// The renderer factory: the kind table, CreateRenderer and RendererName.
#pragma once

#include <cstdint>
#include <memory>

#include "renderers/video_renderer.h"

namespace strevo {

// One row per renderer kind, in kind order.
struct RendererKindRow {
    int32_t kind;
    const char *name;                // the renderer element's name in the pipeline
    // null: no renderer object (window mode kinds). Takes the number of mixer streams (1..15),
    // which only kinds 3 and 4 use.
    CVideoRenderer *(*create)(int32_t mixerStreams);
};

// The row of a kind; kinds outside 1..7 get the "Video Renderer" row.
const RendererKindRow &RendererKindInfo(int32_t kind);

struct CreatedRenderer {
    std::unique_ptr<CVideoRenderer> renderer;  // attached to the graph; null when there is none
    int32_t kind = 0;  // the kind asked for, or 3 after a fallback: the caller keeps it as its setting
};

// Makes the renderer of kind, attached to graph with window under the kind's name, falling back to
// kind 3 when a kind from 4 up cannot be attached. Kinds 1 and 2 make no object. mixerStreams is
// the number of streams kinds 3 and 4 mix (1..15).
CreatedRenderer CreateRenderer(int32_t kind, GstBin *graph, StrevoWindow window,
                               int32_t mixerStreams = 1);

// The element name of a kind.
const char *RendererName(int32_t kind);

// Registers the renderer elements Core defines ("strevonullsink", "strevoownsink").
bool RegisterRendererElements();

}  // namespace strevo
