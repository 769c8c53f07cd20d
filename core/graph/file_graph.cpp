// The file playback graph: the pipeline for a media file, with the configured renderer taking
// part.
#include "graph/file_graph.h"

#include <sys/stat.h>

#include "base/gst_ref.h"
#include "base/status.h"
#include "graph/file_source.h"
#include "renderers/own_video.h"
#include "renderers/renderer_factory.h"

namespace strevo {

std::string NameToUri(const std::string &name) {
    if (name.empty()) return {};
    std::string path = name;
    std::string uri;
    if (g_ascii_strncasecmp(name.c_str(), "file://", 7) == 0) {
        // Must be a well-formed file URI naming a local path.
        std::unique_ptr<char, GFreeDeleter> local(g_filename_from_uri(name.c_str(), nullptr, nullptr));
        if (!local) return {};
        path = local.get();
        uri = name;
    } else {
        std::unique_ptr<char, GFreeDeleter> made(gst_filename_to_uri(name.c_str(), nullptr));
        if (!made) return {};
        uri = made.get();
    }
    // Opening a FIFO without a writer blocks for good, and a device or directory is no media file.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return uri;
}

namespace {

// Why an open whose render returned `rendered` failed, from what the graph's bus saw.
OpenFailure ExplainFailedOpen(MediaGraph &graph, Status rendered, bool found) {
    if (!found) return {STREVO_OPEN_NOT_FOUND, "no such file, or not a regular readable file"};
    const BusState bus = graph.Bus();
    if (bus.missingVideoDecoder) return {STREVO_OPEN_NO_VIDEO_DECODER, bus.missingVideoText};
    if (bus.missingAudioDecoder) return {STREVO_OPEN_NO_AUDIO_DECODER, bus.missingAudioText};
    // Nothing recognised, or nothing in it that is sound or pictures (text read as a film).
    if (bus.typeNotFound || rendered == VFW_E_CANNOT_RENDER)
        return {STREVO_OPEN_NOT_MEDIA, bus.error ? bus.errorText : "no audio or video in it"};
    if (rendered == VFW_E_TIMEOUT) return {STREVO_OPEN_UNPLAYABLE, "it did not start within the time an open has"};
    return {STREVO_OPEN_UNPLAYABLE, bus.error ? bus.errorText : "it cannot be played"};
}

}  // namespace

bool BuildFileGraph(Channel &channel, const std::string &path, OpenFailure *failure) {
    channel.graph = MediaGraph::Create();
    if (!channel.graph) {
        ShowMessageLine("Error", "FAILED");
        return false;
    }
    channel.control = channel.graph.get();
    channel.seeking = channel.graph.get();

    CreatedRenderer made = CreateRenderer(channel.rendererKind, channel.graph->Bin(), channel.window,
                                          channel.mixerStreams);
    channel.renderer = std::move(made.renderer);
    channel.rendererKind = made.kind;
    channel.graph->Layout().SetName(path);
    // The own renderer draws subtitles into both halves of a Flat picture of a side-by-side video.
    if (auto *own = dynamic_cast<COwnVideo *>(channel.renderer.get()); own && own->Filter())
        own->Filter()->SetLayoutQuery(channel.graph->Layout().Query());

    const std::string uri = NameToUri(path);
    const Status rendered = uri.empty() ? VFW_E_NOT_FOUND : RenderFile(*channel.graph, uri, kOpenTimeoutMs);
    // The sphere metadata and stereo packing GStreamer does not carry: the header alone, here on
    // the caller's thread, within a bound of its own.
    if (rendered == S_OK_ || rendered == VFW_S_AUDIO_NOT_RENDERED || rendered == VFW_S_PARTIAL_RENDER)
        channel.graph->Layout().SetContainer(ReadContainerSphere(path, kSphereHeaderTimeoutMs));

    if (channel.renderer) {
        channel.renderer->OnGraphBuilt(channel.graph->Bin());
        channel.renderer->SetVideoWindow(channel.window, nullptr);
        if (!channel.renderer->IsReady()) channel.renderer.reset();
    }
    channel.state = StateStopped;
    const bool built = rendered == S_OK_ || rendered == VFW_S_AUDIO_NOT_RENDERED ||
                       rendered == VFW_S_VIDEO_NOT_RENDERED || rendered == VFW_S_PARTIAL_RENDER ||
                       rendered == VFW_S_DUPLICATE_NAME;
    if (!built && failure) *failure = ExplainFailedOpen(*channel.graph, rendered, !uri.empty());
    return built;
}

}  // namespace strevo
