// The renderer kind table and the factory that turns the configured kind into an attached object.
#include "renderers/renderer_factory.h"

#include <iterator>

#include "api/library_state.h"
#include "renderers/null_video.h"
#include "renderers/own_video.h"

namespace strevo {
namespace {

constexpr RendererKindRow kKinds[] = {
    {1, "VMR7 Window Mode", nullptr},
    {2, "VMR9 Window Mode", nullptr},
    {3, "VMR7 Windowless", &NewVMR7Windowless},
    {4, "VMR9 Windowless", &NewVMR9Windowless},
    {5, "EVR", &NewEVR},
    {6, "NULL Video Renderer", &NewNullVideo},
    {7, "User Video Renderer", &NewOwnVideo},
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

const char *RendererName() { return RendererKindInfo(Library().rendererKind.load()).name; }

int32_t CreateRenderer(Channel &channel) {
    for (;;) {
        const int32_t kind = Library().rendererKind.load();
        const RendererKindRow &row = RendererKindInfo(kind);
        if (!row.create) {
            channel.renderer.reset();
            return 0;
        }
        channel.renderer.reset(row.create());
        if (!channel.renderer) return 0;
        GstBin *graph = channel.graph ? channel.graph->Bin() : nullptr;
        if (channel.renderer->Attach(graph, channel.window, nullptr, row.name) == 0) return 1;
        channel.renderer.reset();
        if (kind <= kFallbackKind) return 0;
        Library().rendererKind.store(kFallbackKind);
    }
}

bool RegisterRendererElements() {
    return gst_element_register(nullptr, "strevonullsink", GST_RANK_NONE, NullVideoSinkGetType()) &&
           gst_element_register(nullptr, "strevoownsink", GST_RANK_NONE, OwnVideoSinkGetType());
}

}  // namespace strevo
