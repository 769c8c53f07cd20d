// A file's source and the synchronous open. uridecodebin exposes every stream it can decode, one
// after the other, then says it has no more; each exposed stream is routed as it comes.
#include "graph/file_source.h"

#include <chrono>
#include <memory>

#include "graph/subtitle_files.h"

GST_DEBUG_CATEGORY_EXTERN(strevo_graph_debug);
#define GST_CAT_DEFAULT strevo_graph_debug

namespace strevo {
namespace {

void OnPadAdded(GstElement *, GstPad *pad, gpointer router) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    static_cast<StreamRouter *>(router)->RouteSelectable(pad);
}

void OnUnknownType(GstElement *, GstPad *pad, GstCaps *caps, gpointer router) {
    static_cast<StreamRouter *>(router)->ListUndecodable(pad, caps);
}

void OnNoMorePads(GstElement *, gpointer router) { static_cast<StreamRouter *>(router)->MarkComplete(); }

}  // namespace

Status RenderFile(MediaGraph &graph, const std::string &uri, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    GstElement *source = gst_element_factory_make("uridecodebin", "Source");
    if (!source) return E_FAIL_;
    g_object_set(source, "uri", uri.c_str(), nullptr);
    StreamRouter *router = &graph.Router();
    graph.Streams().Offer();
    g_signal_connect(source, "pad-added", G_CALLBACK(OnPadAdded), router);
    g_signal_connect(source, "unknown-type", G_CALLBACK(OnUnknownType), router);
    g_signal_connect(source, "no-more-pads", G_CALLBACK(OnNoMorePads), router);
    if (!gst_bin_add(graph.Bin(), source)) {
        gst_object_unref(gst_object_ref_sink(source));
        return E_FAIL_;
    }
    if (gst_element_set_state(graph.Pipeline(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return E_FAIL_;

    // Every stream is routed when the source says there are no more. A source that never says so
    // (streams that start late) is taken as it is once it has been quiet for kQuiet.
    constexpr auto kQuiet = std::chrono::milliseconds(1500);
    StreamRouter::Counts seen;
    auto lastChange = Clock::now();
    for (;;) {
        const auto wake = std::min(deadline, Clock::now() + std::chrono::milliseconds(100));
        const bool failed = graph.WaitForBus(wake, [](const BusState &b) { return b.error; });
        if (failed) {
            GST_WARNING("open of %s failed: %s", uri.c_str(), graph.Bus().errorText.c_str());
            return E_FAIL_;
        }
        const StreamRouter::Counts now = router->Tally();
        if (now.exposed != seen.exposed || now.complete != seen.complete) lastChange = Clock::now();
        seen = now;
        if (now.complete) break;
        if (now.linked() > 0 && Clock::now() - lastChange > kQuiet) break;
        if (Clock::now() >= deadline) {
            GST_WARNING("open of %s timed out: %d streams linked", uri.c_str(), now.linked());
            return VFW_E_TIMEOUT;
        }
    }

    router->SettleSubtitles();

    // Subtitle files beside the video join its subtitle streams.
    if (router->HasSubtitleOverlay()) {
        std::unique_ptr<char, GFreeDeleter> local(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
        const std::vector<std::string> files = local ? FindSubtitleFiles(local.get()) : std::vector<std::string>{};
        if (!files.empty()) AddSubtitleFiles(graph, local.get(), files, deadline);
    }

    // Then let every sink preroll.
    const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
    const GstStateChangeReturn ret =
        gst_element_get_state(graph.Pipeline(), nullptr, nullptr, rest > 0 ? GstClockTime(rest) : 0);
    const BusState bus = graph.Bus();
    if (ret == GST_STATE_CHANGE_FAILURE || bus.error) {
        GST_WARNING("open of %s failed while prerolling: %s", uri.c_str(),
                    bus.error ? bus.errorText.c_str() : "state change failed");
        return E_FAIL_;
    }
    if (ret == GST_STATE_CHANGE_ASYNC) {
        GST_WARNING("open of %s timed out while prerolling", uri.c_str());
        return VFW_E_TIMEOUT;
    }
    const StreamRouter::Counts counts = router->Tally();
    if (counts.video == 0 && counts.audio == 0) return VFW_E_CANNOT_RENDER;
    if (bus.missingAudioDecoder && counts.audio == 0) return VFW_S_AUDIO_NOT_RENDERED;
    if (bus.missingVideoDecoder && counts.video == 0) return VFW_S_VIDEO_NOT_RENDERED;
    if (bus.missingAudioDecoder || bus.missingVideoDecoder) return VFW_S_PARTIAL_RENDER;
    return S_OK_;
}

}  // namespace strevo
