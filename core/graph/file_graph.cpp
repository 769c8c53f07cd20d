// The file playback graph: the pipeline for a media file, with the configured renderer taking
// part, and the teardown every path that gives up a channel uses.
#include "graph/file_graph.h"

#include <cstring>

#include "api/status.h"
#include "graph/gst_ref.h"
#include "renderers/renderer_factory.h"

namespace strevo {

std::string NameToUri(const std::string &name) {
    if (name.empty()) return {};
    if (g_ascii_strncasecmp(name.c_str(), "file://", 7) == 0) {
        // Must be a well-formed file URI naming a local path.
        std::unique_ptr<char, GFreeDeleter> path(g_filename_from_uri(name.c_str(), nullptr, nullptr));
        return path ? name : std::string();
    }
    std::unique_ptr<char, GFreeDeleter> uri(gst_filename_to_uri(name.c_str(), nullptr));
    return uri ? std::string(uri.get()) : std::string();
}

bool BuildFileGraph(Channel &channel, const std::string &path) {
    channel.graph = MediaGraph::Create();
    if (!channel.graph) {
        ShowMessageLine("Error", "FAILED");
        return false;
    }
    channel.control = channel.graph.get();
    channel.seeking = channel.graph.get();

    CreateRenderer(channel);
    channel.graph->Layout().SetName(path);

    std::string uri = NameToUri(path);
    Status rendered = uri.empty() ? VFW_E_NOT_FOUND : channel.graph->RenderUri(uri, kOpenTimeoutMs);

    if (channel.renderer) {
        channel.renderer->OnGraphBuilt(channel.graph->Bin());
        channel.renderer->SetVideoWindow(channel.window, nullptr);
        if (!channel.renderer->IsReady()) channel.renderer.reset();
    }
    channel.state = StateStopped;
    return rendered == S_OK_ || rendered == VFW_S_AUDIO_NOT_RENDERED ||
           rendered == VFW_S_VIDEO_NOT_RENDERED || rendered == VFW_S_PARTIAL_RENDER ||
           rendered == VFW_S_DUPLICATE_NAME;
}

void TeardownChannel(Channel &channel) {
    if (channel.control && (channel.state == StatePlaying || channel.state == StatePaused)) {
        if (Succeeded(channel.control->Stop())) channel.state = StateStopped;
    }
    if (channel.graph) channel.graph->RemoveAllElements();
    channel.renderer.reset();
    channel.control = nullptr;
    channel.seeking = nullptr;
    channel.graph.reset();
}

}  // namespace strevo
