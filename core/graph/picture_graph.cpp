// The still-picture graph: appsrc hands the application's picture to imagefreeze, which repeats
// the newest one it has at 25 frames a second into the configured renderer. No sound, no length,
// no seeking for the application; a new picture replaces the old in place (allow-replace).
#include "graph/picture_graph.h"

#include <cstring>
#include <limits>
#include <thread>

#include <gst/app/gstappsrc.h>

#include "renderers/renderer_factory.h"

GST_DEBUG_CATEGORY_EXTERN(strevo_graph_debug);
#define GST_CAT_DEFAULT strevo_graph_debug

namespace strevo {
namespace {

// How long a replaced picture may take to show.
constexpr auto kReplaceTimeout = std::chrono::seconds(4);

// Longest wait for one preroll after a flushing seek, within the overall deadline.
constexpr GstClockTime kPrerollSlice = 500 * GST_MSECOND;

GstClockTime Remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) return 0;
    return static_cast<GstClockTime>(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
}

}  // namespace

bool IsValidPicture(const PictureView &picture) {
    if (!picture.pixels) return false;
    if (picture.width <= 0 || picture.width > kMaxPictureSide) return false;
    if (picture.height <= 0 || picture.height > kMaxPictureSide) return false;
    const int64_t row = int64_t{4} * picture.width;
    if (picture.pitch < row) return false;
    // The last byte read lies (height - 1) x pitch + row bytes on: it must be addressable.
    const uint64_t span = uint64_t(picture.height - 1) * uint64_t(picture.pitch) + uint64_t(row);
    return span <= uint64_t(std::numeric_limits<ptrdiff_t>::max());
}

std::unique_ptr<PictureFeed> PictureFeed::Create(MediaGraph &graph) {
    std::unique_ptr<PictureFeed> feed(new (std::nothrow) PictureFeed());
    if (!feed) return nullptr;
    GstBin *bin = graph.Bin();
    feed->source_ = GstRef<GstElement>::Borrow(gst_element_factory_make("appsrc", "Picture Source"));
    feed->freeze_ = GstRef<GstElement>::Borrow(gst_element_factory_make("imagefreeze", "Still Picture"));
    if (!feed->source_ || !feed->freeze_) return nullptr;
    // Time format without timestamps of its own: the freeze stamps every repeat. The queue is
    // unbounded (a replacement is never refused), and the freeze keeps only the newest picture.
    g_object_set(feed->source_.get(), "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE,
                 "max-bytes", guint64{0}, "emit-signals", FALSE, nullptr);
    g_object_set(feed->freeze_.get(), "allow-replace", TRUE, nullptr);
    if (!gst_bin_add(bin, feed->source_.get())) return nullptr;
    if (!gst_bin_add(bin, feed->freeze_.get())) return nullptr;
    if (!gst_element_link(feed->source_.get(), feed->freeze_.get())) return nullptr;
    GstRef<GstPad> out(gst_element_get_static_pad(feed->freeze_.get(), "src"));
    if (!out) return nullptr;
    feed->probe_ = gst_pad_add_probe(out.get(), GST_PAD_PROBE_TYPE_BUFFER, &PictureFeed::OnFreezeOutput,
                                     feed.get(), nullptr);
    if (!graph.Router().LinkVideo(out.get())) return nullptr;
    return feed;
}

PictureFeed::~PictureFeed() {
    // Called after the pipeline stopped: no streaming thread runs the probe any more.
    if (probe_ && freeze_) {
        GstRef<GstPad> out(gst_element_get_static_pad(freeze_.get(), "src"));
        if (out) gst_pad_remove_probe(out.get(), probe_);
    }
    if (newest_) gst_memory_unref(newest_);
}

GstPadProbeReturn PictureFeed::OnFreezeOutput(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto *self = static_cast<PictureFeed *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || gst_buffer_n_memory(buffer) == 0) return GST_PAD_PROBE_OK;
    // The freeze sends copies of the buffer it holds, which share its memory.
    GstMemory *memory = gst_buffer_peek_memory(buffer, 0);
    std::lock_guard<std::mutex> lock(self->lock_);
    if (memory == self->newest_) ++self->repeats_;
    return GST_PAD_PROBE_OK;
}

Status PictureFeed::Push(const PictureView &picture, MediaGraph &graph,
                         std::chrono::steady_clock::time_point deadline) {
    const size_t row = size_t(4) * size_t(picture.width);
    const size_t size = row * size_t(picture.height);
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    if (!buffer) return E_OUTOFMEMORY_;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(buffer);
        return E_OUTOFMEMORY_;
    }
    const auto *from = static_cast<const uint8_t *>(picture.pixels);
    for (int32_t y = 0; y < picture.height; ++y)
        std::memcpy(map.data + size_t(y) * row, from + size_t(y) * size_t(picture.pitch), row);
    gst_buffer_unmap(buffer, &map);

    if (picture.width != width_ || picture.height != height_) {
        GstMini<GstCaps> caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width",
                                                  G_TYPE_INT, picture.width, "height", G_TYPE_INT, picture.height,
                                                  "framerate", GST_TYPE_FRACTION, 0, 1, "pixel-aspect-ratio",
                                                  GST_TYPE_FRACTION, 1, 1, nullptr));
        gst_app_src_set_caps(GST_APP_SRC(source_.get()), caps.get());
        width_ = picture.width;
        height_ = picture.height;
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (newest_) gst_memory_unref(newest_);
        newest_ = gst_memory_ref(gst_buffer_peek_memory(buffer, 0));
        repeats_ = 0;
    }
    // The source takes the buffer over.
    if (gst_app_src_push_buffer(GST_APP_SRC(source_.get()), buffer) != GST_FLOW_OK) return E_FAIL_;
    if (deadline == std::chrono::steady_clock::time_point{}) return S_OK_;

    // The renderer may drop a repeat that comes late, so one that left the freeze is not yet one
    // shown. A flushing seek makes the freeze send its newest picture again, and the renderer
    // prerolls it (shows it, playing or paused) before the state settles; a prerolled frame is
    // never dropped. The source hands the picture to the freeze on its own thread: until it got
    // there, the preroll may still show the old one, and the seek is made again.
    GstElement *pipeline = graph.Pipeline();
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            repeats_ = 0;
        }
        if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0)) return E_FAIL_;
        const GstClockTime wait = std::min(kPrerollSlice, Remaining(deadline));
        const GstStateChangeReturn ret = gst_element_get_state(pipeline, nullptr, nullptr, wait);
        if (ret == GST_STATE_CHANGE_FAILURE) return E_FAIL_;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (ret == GST_STATE_CHANGE_SUCCESS && repeats_ > 0) return S_OK_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return VFW_E_TIMEOUT;
}

Status BuildPictureGraph(Channel &channel, const PictureView &picture) {
    channel.graph = MediaGraph::Create();
    if (!channel.graph) {
        ShowMessageLine("Error", "FAILED");
        return E_FAIL_;
    }
    channel.control = channel.graph.get();
    channel.seeking = nullptr;  // a still picture has no position to go to
    channel.state = StateStopped;
    MediaGraph &graph = *channel.graph;

    // The renderer enters the pipeline first, under its kind's name.
    CreatedRenderer made = CreateRenderer(channel.rendererKind, graph.Bin(), channel.window, channel.mixerStreams);
    channel.renderer = std::move(made.renderer);
    channel.rendererKind = made.kind;

    std::unique_ptr<PictureFeed> feed = PictureFeed::Create(graph);
    if (!feed) return E_FAIL_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPictureOpenTimeoutMs);
    // Handed on before the pipeline starts; the preroll below shows it.
    const Status pushed = feed->Push(picture, graph, {});
    if (Failed(pushed)) return pushed;
    channel.picture = std::move(feed);

    if (channel.renderer) {
        channel.renderer->OnGraphBuilt(graph.Bin());
        channel.renderer->SetVideoWindow(channel.window, nullptr);
        if (!channel.renderer->IsReady()) channel.renderer.reset();
    }
    if (gst_element_set_state(graph.Pipeline(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return E_FAIL_;
    const GstStateChangeReturn ret = gst_element_get_state(graph.Pipeline(), nullptr, nullptr, Remaining(deadline));
    if (ret != GST_STATE_CHANGE_SUCCESS || graph.Bus().error) {
        GST_WARNING("picture channel did not preroll: %s",
                    graph.Bus().error ? graph.Bus().errorText.c_str() : "timed out");
        return ret == GST_STATE_CHANGE_ASYNC ? VFW_E_TIMEOUT : E_FAIL_;
    }
    return S_OK_;
}

Status ReplacePicture(Channel &channel, const PictureView &picture) {
    if (!channel.picture || !channel.graph) return E_POINTER_;
    return channel.picture->Push(picture, *channel.graph, std::chrono::steady_clock::now() + kReplaceTimeout);
}

}  // namespace strevo
