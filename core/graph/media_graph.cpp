// MediaGraph: the channel's GStreamer pipeline, its bus bookkeeping and the linking of decoded
// streams to the renderer, the audio chain or default sinks.
#include "graph/media_graph.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "graph/gst_ref.h"
#include "graph/shared_gl_display.h"

GST_DEBUG_CATEGORY_STATIC(strevo_graph_debug);
#define GST_CAT_DEFAULT strevo_graph_debug

namespace strevo {
namespace {

// Object data keys on renderer elements.
constexpr const char *kRendererKey = "strevo-renderer";      // element is a channel's renderer
constexpr const char *kWaitingKey = "strevo-waiting";        // still waits for the video stream
constexpr const char *kNeedsConvertKey = "strevo-convert";   // wants a converter in front of it

// How long a seek or rate change may take to preroll its new position.
constexpr GstClockTime kSeekSettle = 3 * GST_SECOND;

GstElement *MakeElement(const char *factory, const char *name) {
    return gst_element_factory_make(factory, name);
}

// The media type name of what a pad carries ("video/x-raw"...), or "" when it cannot tell.
std::string PadMediaType(GstPad *pad) {
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    std::string type;
    if (caps && gst_caps_get_size(caps) > 0 && !gst_caps_is_any(caps)) {
        type = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    }
    if (caps) gst_caps_unref(caps);
    if (type.empty()) {
        // decodebin3 names its pads by stream type.
        GstRef<GstStream> stream(gst_pad_get_stream(pad));
        if (stream) {
            GstStreamType t = gst_stream_get_stream_type(stream.get());
            if (t & GST_STREAM_TYPE_VIDEO) type = "video/";
            else if (t & GST_STREAM_TYPE_AUDIO) type = "audio/";
        }
    }
    return type;
}

// The platform's default video output in a window of its own, behind a converter, since the
// sink autovideosink picks may take only some formats.
GstElement *MakeDefaultVideoSink() {
    GstElement *bin = gst_bin_new("Video Renderer");
    GstElement *convert = MakeElement("videoconvert", nullptr);
    GstElement *scale = MakeElement("videoscale", nullptr);
    GstElement *sink = MakeElement("autovideosink", nullptr);
    if (!bin || !convert || !scale || !sink) {
        for (GstElement *e : {bin, convert, scale, sink})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        return nullptr;
    }
    gst_bin_add_many(GST_BIN(bin), convert, scale, sink, nullptr);
    if (!gst_element_link_many(convert, scale, sink, nullptr)) {
        gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    GstRef<GstPad> target(gst_element_get_static_pad(convert, "sink"));
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", target.get()));
    return bin;
}

bool StartsWith(const std::string &s, const char *prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

bool AddRendererElement(GstBin *graph, GstElement *element, const char *name) {
    if (!graph || !element) return false;
    if (name) gst_object_set_name(GST_OBJECT(element), name);
    g_object_set_data(G_OBJECT(element), kRendererKey, GINT_TO_POINTER(1));
    g_object_set_data(G_OBJECT(element), kWaitingKey, GINT_TO_POINTER(1));
    gst_element_set_locked_state(element, TRUE);
    return gst_bin_add(graph, element) != FALSE;
}

void MarkRendererNeedsConverter(GstElement *element) {
    g_object_set_data(G_OBJECT(element), kNeedsConvertKey, GINT_TO_POINTER(1));
}

GstElement *FindWaitingRenderer(GstBin *graph) {
    if (!graph) return nullptr;
    GstElement *found = nullptr;
    GST_OBJECT_LOCK(graph);
    for (GList *l = GST_BIN_CHILDREN(graph); l; l = l->next) {
        auto *child = GST_ELEMENT(l->data);
        if (g_object_get_data(G_OBJECT(child), kWaitingKey)) {
            found = GST_ELEMENT(gst_object_ref(child));
            break;
        }
    }
    GST_OBJECT_UNLOCK(graph);
    return found;
}

static bool HasRendererElement(GstBin *graph) {
    bool any = false;
    GST_OBJECT_LOCK(graph);
    for (GList *l = GST_BIN_CHILDREN(graph); l && !any; l = l->next) {
        any = g_object_get_data(G_OBJECT(l->data), kRendererKey) != nullptr;
    }
    GST_OBJECT_UNLOCK(graph);
    return any;
}

std::unique_ptr<MediaGraph> MediaGraph::Create() {
    static const bool debugReady = [] {
        GST_DEBUG_CATEGORY_INIT(strevo_graph_debug, "strevograph", 0, "Core's channel pipelines");
        return true;
    }();
    (void)debugReady;
    std::unique_ptr<MediaGraph> graph(new (std::nothrow) MediaGraph());
    if (!graph) return nullptr;
    GstElement *pipeline = gst_pipeline_new(nullptr);
    if (!pipeline) return nullptr;
    graph->pipeline_ = GstRef<GstElement>::Borrow(pipeline);
    GstRef<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), &MediaGraph::OnBusMessage, graph.get(), nullptr);
    return graph;
}

MediaGraph::~MediaGraph() {
    if (!pipeline_) return;
    RemoveAllElements();
    GstRef<GstBus> bus(gst_element_get_bus(pipeline_.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> lock(linkLock_);
        volume_.reset();
        panorama_.reset();
    }
    pipeline_.reset();
}

GstBusSyncReply MediaGraph::OnBusMessage(GstBus *, GstMessage *message, gpointer data) {
    auto *self = static_cast<MediaGraph *>(data);
    self->streams_.OnBusMessage(message);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_NEED_CONTEXT:
        AnswerGlDisplayRequest(message);
        break;
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::lock_guard<std::mutex> lock(self->busLock_);
        if (!self->error_) {
            self->error_ = true;
            self->errorText_ = error && error->message ? error->message : "error";
        }
        if (error) g_error_free(error);
        self->busChanged_.notify_all();
        break;
    }
    case GST_MESSAGE_EOS: {
        std::lock_guard<std::mutex> lock(self->busLock_);
        self->eos_ = true;
        break;
    }
    case GST_MESSAGE_STREAMS_SELECTED: {
        std::lock_guard<std::mutex> lock(self->busLock_);
        self->streamsSelected_ = static_cast<int>(gst_message_streams_selected_get_size(message));
        self->busChanged_.notify_all();
        break;
    }
    case GST_MESSAGE_ELEMENT: {
        const GstStructure *s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "missing-plugin")) {
            const GValue *detail = gst_structure_get_value(s, "detail");
            std::string type;
            if (detail && G_VALUE_HOLDS(detail, GST_TYPE_CAPS)) {
                const GstCaps *caps = gst_value_get_caps(detail);
                if (caps && gst_caps_get_size(caps) > 0)
                    type = gst_structure_get_name(gst_caps_get_structure(caps, 0));
            }
            std::lock_guard<std::mutex> lock(self->busLock_);
            if (StartsWith(type, "audio/")) self->missingAudioDecoder_ = true;
            if (StartsWith(type, "video/")) self->missingVideoDecoder_ = true;
            self->busChanged_.notify_all();
        }
        break;
    }
    default:
        break;
    }
    // Nothing is left on the bus: a long playback never piles messages up. A dropped message is
    // ours to release; it holds its source element.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void MediaGraph::OnPadAdded(GstElement *, GstPad *pad, gpointer data) {
    auto *self = static_cast<MediaGraph *>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    {
        std::lock_guard<std::mutex> lock(self->linkLock_);
        ++self->exposedPads_;
    }
    self->NotifyLinked();
    std::string type = PadMediaType(pad);
    if (StartsWith(type, "video/") || StartsWith(type, "image/")) {
        self->LinkVideo(pad);
    } else if (StartsWith(type, "audio/")) {
        self->LinkAudio(pad);
    } else {
        // Subtitles and other streams are consumed so they never hold up the others.
        GstElement *sink = MakeElement("fakesink", nullptr);
        if (sink) {
            g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
            if (self->LinkToNewSink(pad, sink)) {
                {
                    std::lock_guard<std::mutex> lock(self->linkLock_);
                    ++self->linkedOther_;
                }
                self->NotifyLinked();
            }
        }
    }
}

// Adds sinkChain to the pipeline, brings it to the pipeline's state and links pad to it.
bool MediaGraph::LinkToNewSink(GstPad *pad, GstElement *sinkChain) {
    GstBin *bin = Bin();
    if (!gst_bin_add(bin, sinkChain)) {
        gst_object_unref(sinkChain);
        return false;
    }
    gst_element_sync_state_with_parent(sinkChain);
    GstRef<GstPad> sinkPad(gst_element_get_static_pad(sinkChain, "sink"));
    if (!sinkPad || GST_PAD_LINK_FAILED(gst_pad_link(pad, sinkPad.get()))) {
        gst_element_set_state(sinkChain, GST_STATE_NULL);
        gst_bin_remove(bin, sinkChain);
        return false;
    }
    return true;
}

void MediaGraph::LinkVideo(GstPad *pad) {
    GstBin *bin = Bin();
    GstRef<GstElement> renderer(FindWaitingRenderer(bin));
    if (renderer) {
        GstElement *r = renderer.get();
        g_object_set_data(G_OBJECT(r), kWaitingKey, nullptr);
        GstElement *head = r;
        GstElement *convert = nullptr;
        if (g_object_get_data(G_OBJECT(r), kNeedsConvertKey)) {
            convert = MakeElement("videoconvert", "Color Space Converter");
            if (convert && gst_bin_add(bin, convert) && gst_element_link(convert, r)) {
                head = convert;
            } else if (convert) {
                if (GST_OBJECT_PARENT(convert)) gst_bin_remove(bin, convert);
                else gst_object_unref(convert);
                convert = nullptr;
            }
        }
        gst_element_set_locked_state(r, FALSE);
        gst_element_sync_state_with_parent(r);
        if (convert) gst_element_sync_state_with_parent(convert);
        GstRef<GstPad> sinkPad(gst_element_get_static_pad(head, "sink"));
        if (sinkPad && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, sinkPad.get()))) {
            {
                std::lock_guard<std::mutex> lock(linkLock_);
                ++linkedVideo_;
            }
            NotifyLinked();
            return;
        }
        // The renderer refused the stream: it waits, unconnected, to be dropped after the build,
        // and the stream goes to a default sink like any other.
        if (convert) {
            gst_element_set_state(convert, GST_STATE_NULL);
            gst_bin_remove(bin, convert);
        }
        gst_element_set_locked_state(r, TRUE);
        gst_element_set_state(r, GST_STATE_NULL);
    }
    GstElement *sink = nullptr;
    if (HasRendererElement(bin)) {
        // The renderer already shows a video stream; a further one is consumed unseen.
        sink = MakeElement("fakesink", nullptr);
        if (sink) g_object_set(sink, "sync", TRUE, nullptr);
    } else {
        sink = MakeDefaultVideoSink();
    }
    if (sink && LinkToNewSink(pad, sink)) {
        {
            std::lock_guard<std::mutex> lock(linkLock_);
            ++linkedVideo_;
        }
        NotifyLinked();
    }
}

void MediaGraph::LinkAudio(GstPad *pad) {
    bool haveChain;
    {
        std::lock_guard<std::mutex> lock(linkLock_);
        haveChain = static_cast<bool>(volume_);
    }
    if (haveChain) {
        // One audio chain per channel; a further stream is consumed in sync, unheard.
        GstElement *sink = MakeElement("fakesink", nullptr);
        if (sink) {
            g_object_set(sink, "sync", TRUE, nullptr);
            if (LinkToNewSink(pad, sink)) {
                {
                    std::lock_guard<std::mutex> lock(linkLock_);
                    ++linkedOther_;
                }
                NotifyLinked();
            }
        }
        return;
    }
    GstElement *chain = gst_bin_new("Audio Renderer");
    GstElement *convert = MakeElement("audioconvert", nullptr);
    GstElement *resample = MakeElement("audioresample", nullptr);
    GstElement *volume = MakeElement("volume", nullptr);
    GstElement *panorama = MakeElement("audiopanorama", nullptr);
    GstElement *sink = nullptr;
    if (AudioOutputAvailable()) sink = MakeElement("autoaudiosink", nullptr);
    if (!sink) {
        // No audio device: a clock-synced sink keeps the audio's pace so the video still plays.
        sink = MakeElement("fakesink", nullptr);
        if (sink) g_object_set(sink, "sync", TRUE, nullptr);
    }
    GstElement *parts[] = {convert, resample, volume, panorama, sink};
    bool ok = chain != nullptr;
    for (GstElement *e : parts) ok = ok && e;
    if (!ok) {
        for (GstElement *e : parts)
            if (e) gst_object_unref(gst_object_ref_sink(e));
        if (chain) gst_object_unref(gst_object_ref_sink(chain));
        return;
    }
    gst_util_set_object_arg(G_OBJECT(panorama), "method", "simple");
    gst_bin_add_many(GST_BIN(chain), convert, resample, volume, panorama, sink, nullptr);
    if (!gst_element_link_many(convert, resample, volume, panorama, sink, nullptr)) {
        gst_object_unref(gst_object_ref_sink(chain));
        return;
    }
    GstRef<GstPad> target(gst_element_get_static_pad(convert, "sink"));
    gst_element_add_pad(chain, gst_ghost_pad_new("sink", target.get()));
    {
        std::lock_guard<std::mutex> lock(linkLock_);
        volume_ = GstRef<GstElement>::Borrow(volume);
        panorama_ = GstRef<GstElement>::Borrow(panorama);
        ApplyAudioSettingsLocked();
    }
    if (LinkToNewSink(pad, chain)) {
        {
            std::lock_guard<std::mutex> lock(linkLock_);
            ++linkedAudio_;
        }
        NotifyLinked();
    } else {
        std::lock_guard<std::mutex> lock(linkLock_);
        volume_.reset();
        panorama_.reset();
    }
}

bool MediaGraph::AudioOutputAvailable() {
    static const bool available = [] {
        GstElement *probe = gst_element_factory_make("autoaudiosink", nullptr);
        if (!probe) return false;
        gst_object_ref_sink(probe);
        bool ok = gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        if (ok && GST_IS_BIN(probe)) {
            // autoaudiosink may settle for a fake sink of its own; that is no device either.
            GST_OBJECT_LOCK(probe);
            for (GList *l = GST_BIN_CHILDREN(GST_BIN(probe)); l; l = l->next) {
                GstElementFactory *f = gst_element_get_factory(GST_ELEMENT(l->data));
                const char *name = f ? GST_OBJECT_NAME(f) : "";
                if (std::strstr(name, "fake")) ok = false;
            }
            if (!GST_BIN_CHILDREN(GST_BIN(probe))) ok = false;
            GST_OBJECT_UNLOCK(probe);
        }
        gst_element_set_state(probe, GST_STATE_NULL);
        gst_object_unref(probe);
        return ok;
    }();
    return available;
}

void MediaGraph::NotifyLinked() {
    std::lock_guard<std::mutex> lock(busLock_);
    lastLink_ = std::chrono::steady_clock::now();
    busChanged_.notify_all();
}

int MediaGraph::ExposedPads() const {
    std::lock_guard<std::mutex> lock(linkLock_);
    return exposedPads_;
}

int MediaGraph::LinkedStreams() const {
    std::lock_guard<std::mutex> lock(linkLock_);
    return linkedVideo_ + linkedAudio_ + linkedOther_;
}

GstElement *MediaGraph::AddSource(const std::string &uri) {
    GstElement *source = MakeElement("uridecodebin3", "Source");
    if (!source) return nullptr;
    g_object_set(source, "uri", uri.c_str(), nullptr);
    g_signal_connect(source, "pad-added", G_CALLBACK(&MediaGraph::OnPadAdded), this);
    if (!gst_bin_add(Bin(), source)) {
        gst_object_unref(source);
        return nullptr;
    }
    return source;
}

Status MediaGraph::RenderUri(const std::string &uri, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // decodebin3 (1.22) now and then stalls for good when two stream collections reach it at once,
    // which happens mostly under load: no stream is selected, no pad comes, no error. A source
    // that has shown no sign of life within kFirstSign is replaced by a fresh one until the
    // deadline.
    constexpr auto kFirstSign = std::chrono::milliseconds(3000);
    for (int attempt = 0;; ++attempt) {
        GstElement *source = AddSource(uri);
        if (!source) return E_FAIL_;
        if (gst_element_set_state(Pipeline(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
            return E_FAIL_;
        std::unique_lock<std::mutex> lock(busLock_);
        const auto signBy = std::min(deadline, std::chrono::steady_clock::now() + kFirstSign);
        const bool alive = busChanged_.wait_until(lock, signBy, [&] {
            return error_ || streamsSelected_ >= 0 || ExposedPads() > 0;
        });
        if (alive || std::chrono::steady_clock::now() >= deadline) break;
        GST_WARNING("source for %s showed no sign of life; starting it again", uri.c_str());
        lock.unlock();
        gst_element_set_state(Pipeline(), GST_STATE_READY);
        gst_element_set_state(source, GST_STATE_NULL);
        gst_bin_remove(Bin(), source);
    }
    // decodebin3 says which streams it outputs; each gets a pad that the pad-added handler links
    // to a sink (from a streaming thread). Wait until all are linked, or an error, or the deadline.
    {
        std::unique_lock<std::mutex> lock(busLock_);
        // The same stall can leave decodebin3 without its streams-selected message after it exposed
        // some pads: once every exposed pad is linked and none came for kQuiet, go on with those.
        constexpr auto kQuiet = std::chrono::milliseconds(1500);
        bool settled = false;
        while (!settled) {
            const auto wake = std::min(deadline, std::chrono::steady_clock::now() +
                                                     std::chrono::milliseconds(100));
            busChanged_.wait_until(lock, wake);
            // A selected stream without decoder never gets a pad.
            const int undecodable = (missingAudioDecoder_ ? 1 : 0) + (missingVideoDecoder_ ? 1 : 0);
            const int linked = LinkedStreams();
            settled = error_ ||
                      (streamsSelected_ >= 0 && linked + undecodable >= streamsSelected_) ||
                      (linked > 0 && linked >= ExposedPads() &&
                       std::chrono::steady_clock::now() - lastLink_ > kQuiet);
            if (std::chrono::steady_clock::now() >= deadline) break;
        }
        if (error_) {
            GST_WARNING("open of %s failed: %s", uri.c_str(), errorText_.c_str());
            return E_FAIL_;
        }
        if (!settled) {
            GST_WARNING("open of %s timed out: %d streams selected, %d linked", uri.c_str(),
                        streamsSelected_, LinkedStreams());
            return VFW_E_TIMEOUT;
        }
    }
    // Then let every sink preroll: the last one added started the pipeline's pending preroll.
    const auto now = std::chrono::steady_clock::now();
    const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    GstState state = GST_STATE_NULL;
    const GstStateChangeReturn ret =
        gst_element_get_state(Pipeline(), &state, nullptr, rest > 0 ? GstClockTime(rest) : 0);
    if (ret == GST_STATE_CHANGE_FAILURE) return E_FAIL_;
    if (ret == GST_STATE_CHANGE_ASYNC) {
        GST_WARNING("open of %s timed out while prerolling", uri.c_str());
        return VFW_E_TIMEOUT;
    }
    bool missingAudio, missingVideo;
    {
        std::lock_guard<std::mutex> lock(busLock_);
        if (error_) return E_FAIL_;
        missingAudio = missingAudioDecoder_;
        missingVideo = missingVideoDecoder_;
    }
    int video, audio;
    {
        std::lock_guard<std::mutex> lock(linkLock_);
        video = linkedVideo_;
        audio = linkedAudio_;
    }
    if (video == 0 && audio == 0) return VFW_E_CANNOT_RENDER;
    if (missingAudio && audio == 0) return VFW_S_AUDIO_NOT_RENDERED;
    if (missingVideo && video == 0) return VFW_S_VIDEO_NOT_RENDERED;
    if (missingAudio || missingVideo) return VFW_S_PARTIAL_RENDER;
    return S_OK_;
}

static Status StateResult(GstStateChangeReturn ret) {
    switch (ret) {
    case GST_STATE_CHANGE_FAILURE:
        return E_FAIL_;
    case GST_STATE_CHANGE_ASYNC:
        return VFW_S_STATE_INTERMEDIATE;
    default:
        return S_OK_;
    }
}

Status MediaGraph::Run() { return StateResult(gst_element_set_state(Pipeline(), GST_STATE_PLAYING)); }
Status MediaGraph::Pause() { return StateResult(gst_element_set_state(Pipeline(), GST_STATE_PAUSED)); }
Status MediaGraph::Stop() { return StateResult(gst_element_set_state(Pipeline(), GST_STATE_PAUSED)); }

bool MediaGraph::GetDuration(int64_t *mediaTime) const {
    gint64 ns = -1;
    if (!gst_element_query_duration(Pipeline(), GST_FORMAT_TIME, &ns) || ns < 0) return false;
    *mediaTime = ns / 100;
    return true;
}

bool MediaGraph::GetPosition(int64_t *mediaTime) const {
    gint64 ns = -1;
    if (!gst_element_query_position(Pipeline(), GST_FORMAT_TIME, &ns) || ns < 0) return false;
    *mediaTime = ns / 100;
    return true;
}

Status MediaGraph::SetPosition(int64_t mediaTime) {
    if (mediaTime < 0 || mediaTime > std::numeric_limits<int64_t>::max() / 100) return E_FAIL_;
    double rate;
    {
        std::lock_guard<std::mutex> lock(linkLock_);
        rate = rate_;
    }
    if (!gst_element_seek(Pipeline(), rate, GST_FORMAT_TIME,
                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          GST_SEEK_TYPE_SET, mediaTime * 100, GST_SEEK_TYPE_NONE, -1))
        return E_FAIL_;
    {
        std::lock_guard<std::mutex> lock(busLock_);
        eos_ = false;
    }
    gst_element_get_state(Pipeline(), nullptr, nullptr, kSeekSettle);
    return S_OK_;
}

Status MediaGraph::SetRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return E_FAIL_;
    gint64 position = 0;
    if (!gst_element_query_position(Pipeline(), GST_FORMAT_TIME, &position) || position < 0)
        position = 0;
    if (!gst_element_seek(Pipeline(), rate, GST_FORMAT_TIME,
                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          GST_SEEK_TYPE_SET, position, GST_SEEK_TYPE_NONE, -1))
        return E_FAIL_;
    {
        std::lock_guard<std::mutex> lock(linkLock_);
        rate_ = rate;
    }
    gst_element_get_state(Pipeline(), nullptr, nullptr, kSeekSettle);
    return S_OK_;
}

double MediaGraph::Rate() const {
    std::lock_guard<std::mutex> lock(linkLock_);
    return rate_;
}

bool MediaGraph::HasAudio() const {
    std::lock_guard<std::mutex> lock(linkLock_);
    return static_cast<bool>(volume_);
}

void MediaGraph::ApplyAudioSettingsLocked() {
    if (volume_) {
        // Hundredths of a dB to a linear gain; -10000 is silence.
        double gain = volumeValue_ <= -10000 ? 0.0 : std::pow(10.0, volumeValue_ / 2000.0);
        g_object_set(volume_.get(), "volume", gain, nullptr);
    }
    if (panorama_) {
        g_object_set(panorama_.get(), "panorama", static_cast<float>(balanceValue_ / 10000.0), nullptr);
    }
}

Status MediaGraph::SetVolume(int32_t volume) {
    std::lock_guard<std::mutex> lock(linkLock_);
    if (!volume_) return E_FAIL_;
    volumeValue_ = volume < -10000 ? -10000 : (volume > 0 ? 0 : volume);
    ApplyAudioSettingsLocked();
    return S_OK_;
}

Status MediaGraph::SetBalance(int32_t balance) {
    std::lock_guard<std::mutex> lock(linkLock_);
    if (!panorama_) return E_FAIL_;
    balanceValue_ = balance < -10000 ? -10000 : (balance > 10000 ? 10000 : balance);
    ApplyAudioSettingsLocked();
    return S_OK_;
}

int32_t MediaGraph::Volume() const {
    std::lock_guard<std::mutex> lock(linkLock_);
    return volumeValue_;
}

int32_t MediaGraph::Balance() const {
    std::lock_guard<std::mutex> lock(linkLock_);
    return balanceValue_;
}

bool MediaGraph::ReachedEndOfStream() const {
    std::lock_guard<std::mutex> lock(busLock_);
    return eos_;
}

void MediaGraph::RemoveAllElements() {
    if (!pipeline_) return;
    gst_element_set_state(Pipeline(), GST_STATE_NULL);
    // Remove one element at a time and start the walk again, as the child list changes.
    for (;;) {
        GstElement *child = nullptr;
        GST_OBJECT_LOCK(Bin());
        GList *children = GST_BIN_CHILDREN(Bin());
        if (children) child = GST_ELEMENT(gst_object_ref(children->data));
        GST_OBJECT_UNLOCK(Bin());
        if (!child) break;
        // A renderer still locked away from the pipeline's state is stopped here too.
        gst_element_set_locked_state(child, FALSE);
        gst_element_set_state(child, GST_STATE_NULL);
        bool removed = gst_bin_remove(Bin(), child);
        gst_object_unref(child);
        if (!removed) break;
    }
}

}  // namespace strevo
