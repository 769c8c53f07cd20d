// The renderer kind table and the factory that turns the configured kind into an attached object.
// The factory knows every renderer; no renderer knows the factory.
#include "renderers/renderer_factory.h"

#include <iterator>

#include "renderers/null_video.h"
#include "renderers/own_video.h"
#include "renderers/windowless_renderers.h"

namespace strevo {
namespace {

constexpr RendererKindRow kKinds[] = {
    {1, "VMR7 Window Mode", nullptr},
    {2, "VMR9 Window Mode", nullptr},
    {3, "VMR7 Windowless", &NewVMR7Windowless},
    {4, "VMR9 Windowless", &NewVMR9Windowless},
    {5, "EVR", [](int32_t) { return NewEVR(); }},
    {6, "NULL Video Renderer", [](int32_t) { return NewNullVideo(); }},
    {7, "User Video Renderer", [](int32_t) { return NewOwnVideo(); }},
};
static_assert(std::size(kKinds) == STREVO_RENDERER_OWN, "one row per renderer kind");

constexpr RendererKindRow kOtherKind = {0, "Video Renderer", nullptr};

// The kind the factory falls back to when a demanding kind cannot be attached.
constexpr int32_t kFallbackKind = STREVO_RENDERER_VMR7_WINDOWLESS;

}  // namespace

const RendererKindRow &RendererKindInfo(int32_t kind) {
    if (kind >= 1 && kind <= static_cast<int32_t>(std::size(kKinds))) return kKinds[kind - 1];
    return kOtherKind;
}

const char *RendererName(int32_t kind) { return RendererKindInfo(kind).name; }

CreatedRenderer CreateRenderer(int32_t kind, GstBin *graph, StrevoWindow window,
                               int32_t mixerStreams) {
    CreatedRenderer made;
    made.kind = kind;
    for (;;) {
        const RendererKindRow &row = RendererKindInfo(made.kind);
        if (!row.create) return made;
        made.renderer.reset(row.create(mixerStreams));
        if (!made.renderer) return made;
        if (made.renderer->Attach(graph, window, nullptr, row.name) == 0) return made;
        made.renderer.reset();
        if (made.kind <= kFallbackKind) return made;
        made.kind = kFallbackKind;
    }
}

bool RegisterRendererElements() {
    return gst_element_register(nullptr, "strevonullsink", GST_RANK_NONE, NullVideoSinkGetType()) &&
           gst_element_register(nullptr, "strevoownsink", GST_RANK_NONE, OwnVideoSinkGetType());
}

}  // namespace strevo
