// The pair channel's graph: two uridecodebin sources, their first video streams scaled to the left
// picture's size and placed side by side by the compositor, the sound of both sides mixed with one
// of them heard; and the measure of the right file's offset from the two soundtracks.
#include "graph/file_pair.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/status.h"
#include "graph/file_graph.h"
#include "renderers/mixer_output.h"
#include "renderers/own_video.h"
#include "renderers/renderer_factory.h"

GST_DEBUG_CATEGORY_EXTERN(strevo_graph_debug);
#define GST_CAT_DEFAULT strevo_graph_debug

namespace strevo {
namespace {

using Clock = std::chrono::steady_clock;

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
// The discoverer and its answers are plain GObjects.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// What the open needs to know of a file before its graph is built.
struct VideoFacts {
    int width = 0, height = 0;
    int fpsN = 0, fpsD = 1;
    int parN = 1, parD = 1;
    gint64 duration = -1;  // ns; -1 when unknown
};

// The first video stream of the file behind uri; false when it cannot be read or has no video.
bool ReadVideoFacts(const std::string &uri, int timeoutMs, VideoFacts *out) {
    GError *error = nullptr;
    GObjectPtr<GstDiscoverer> discoverer(gst_discoverer_new(GstClockTime(timeoutMs) * GST_MSECOND, &error));
    if (error) g_error_free(error);
    if (!discoverer) return false;
    error = nullptr;
    GObjectPtr<GstDiscovererInfo> info(gst_discoverer_discover_uri(discoverer.get(), uri.c_str(), &error));
    if (error) {
        GST_INFO("pair: %s cannot be read: %s", uri.c_str(), error->message);
        g_error_free(error);
    }
    if (!info || gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK) return false;
    GList *videos = gst_discoverer_info_get_video_streams(info.get());
    bool found = false;
    for (GList *l = videos; l && !found; l = l->next) {
        auto *v = GST_DISCOVERER_VIDEO_INFO(l->data);
        if (gst_discoverer_video_info_is_image(v)) continue;
        out->width = static_cast<int>(gst_discoverer_video_info_get_width(v));
        out->height = static_cast<int>(gst_discoverer_video_info_get_height(v));
        out->fpsN = static_cast<int>(gst_discoverer_video_info_get_framerate_num(v));
        out->fpsD = static_cast<int>(gst_discoverer_video_info_get_framerate_denom(v));
        out->parN = static_cast<int>(gst_discoverer_video_info_get_par_num(v));
        out->parD = static_cast<int>(gst_discoverer_video_info_get_par_denom(v));
        found = out->width > 0 && out->height > 0;
    }
    gst_discoverer_stream_info_list_free(videos);
    const GstClockTime duration = gst_discoverer_info_get_duration(info.get());
    out->duration = GST_CLOCK_TIME_IS_VALID(duration) ? static_cast<gint64>(duration) : -1;
    if (out->fpsD <= 0) out->fpsN = 0, out->fpsD = 1;
    if (out->parN <= 0 || out->parD <= 0) out->parN = out->parD = 1;
    return found;
}

// What the pad handlers of one side need.
struct Side {
    MediaGraph *graph = nullptr;
    FilePair *pair = nullptr;
    GstElement *compositor = nullptr;  // borrowed from the pipeline
    bool right = false;
    int width = 0, height = 0, parN = 1, parD = 1;
    std::atomic<bool> videoTaken{false};
};

// A pad nothing takes is consumed, so its stream never stops the others with not-linked. The
// sink runs ahead of the clock, so it is no sink to the pipeline: a bin answers a position query
// with the furthest of its sinks, and this one would put the channel at its end at once.
void Consume(GstBin *bin, GstPad *pad) {
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink) return;
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    GST_OBJECT_FLAG_UNSET(sink, GST_ELEMENT_FLAG_SINK);
    if (!gst_bin_add(bin, sink)) {
        gst_object_unref(gst_object_ref_sink(sink));
        return;
    }
    GstRef<GstPad> input(gst_element_get_static_pad(sink, "sink"));
    gst_pad_link(pad, input.get());
    gst_element_sync_state_with_parent(sink);
}

// video -> videoconvert -> videoscale -> caps of the left size -> the compositor's pad for the side.
bool LinkVideo(Side &side, GstPad *pad) {
    GstBin *bin = side.graph->Bin();
    GstElement *convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement *scale = gst_element_factory_make("videoscale", nullptr);
    GstElement *size = gst_element_factory_make("capsfilter", nullptr);
    if (!convert || !scale || !size) {
        for (GstElement *e : {convert, scale, size})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        return false;
    }
    g_object_set(scale, "add-borders", FALSE, nullptr);
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, side.width, "height", G_TYPE_INT,
                                        side.height, "pixel-aspect-ratio", GST_TYPE_FRACTION, side.parN, side.parD,
                                        nullptr);
    g_object_set(size, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(bin, convert, scale, size, nullptr);
    if (!gst_element_link_many(convert, scale, size, nullptr)) return false;
    GstRef<GstPad> input(gst_element_request_pad_simple(side.compositor, "sink_%u"));
    if (!input) return false;
    g_object_set(input.get(), "xpos", side.right ? side.width : 0, "ypos", 0, "width", side.width, "height",
                 side.height, "repeat-after-eos", TRUE, nullptr);
    side.pair->WatchVideoEnd(input.get(), side.right);
    WatchMixerInputFlushes(input.get());
    GstRef<GstPad> out(gst_element_get_static_pad(size, "src"));
    GstRef<GstPad> in(gst_element_get_static_pad(convert, "sink"));
    if (!GST_PAD_LINK_SUCCESSFUL(gst_pad_link(out.get(), input.get()))) return false;
    if (!GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, in.get()))) return false;
    for (GstElement *e : {size, scale, convert}) gst_element_sync_state_with_parent(e);
    return true;
}

void OnPadAdded(GstElement *, GstPad *pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    auto &side = *static_cast<Side *>(data);
    side.pair->AddPad(pad, side.right);
    const int32_t kind = StreamKindOfPad(pad);
    if (kind == StreamVideo && !side.videoTaken.exchange(true)) {
        if (LinkVideo(side, pad)) {
            ++side.pair->videoLinked;
        } else {
            GST_WARNING("pair: the %s video could not be linked", side.right ? "right" : "left");
            Consume(side.graph->Bin(), pad);
        }
        side.graph->NotifyChanged();
        return;
    }
    if (kind == StreamAudio) {
        GstMini<GstCaps> caps(gst_pad_get_current_caps(pad));
        const std::string name = StreamDisplayName(pad, caps.get());
        const std::string label = (side.right ? "Right" : "Left") + (name.empty() ? std::string() : " - " + name);
        if (!side.pair->sound->Route(*side.graph, pad, side.right, label)) {
            GST_WARNING("pair: a %s sound stream could not be linked", side.right ? "right" : "left");
            side.graph->Streams().AddUndecodable(pad, caps.get());
            Consume(side.graph->Bin(), pad);
        }
        side.graph->NotifyChanged();
        return;
    }
    // Subtitles of the left file go where a file's go; anything else is consumed.
    if (kind == StreamOther && !side.right) {
        side.graph->Router().RouteSelectable(pad);
        return;
    }
    Consume(side.graph->Bin(), pad);
    side.graph->NotifyChanged();
}

void OnUnknownType(GstElement *, GstPad *pad, GstCaps *caps, gpointer data) {
    auto &side = *static_cast<Side *>(data);
    side.graph->Router().ListUndecodable(pad, caps);
}

void OnNoMorePads(GstElement *, gpointer data) {
    auto &side = *static_cast<Side *>(data);
    if (++side.pair->sourcesDone == 2) side.graph->Router().MarkComplete();
    side.graph->NotifyChanged();
}

// A source for one side. The side's record lives as long as the element's signal handlers.
GstElement *MakeSource(MediaGraph &graph, const std::string &uri, Side *side, const char *name) {
    GstElement *source = gst_element_factory_make("uridecodebin", name);
    if (!source) {
        delete side;
        return nullptr;
    }
    g_object_set(source, "uri", uri.c_str(), nullptr);
    g_signal_connect_data(source, "pad-added", G_CALLBACK(OnPadAdded), side,
                          [](gpointer p, GClosure *) { delete static_cast<Side *>(p); }, GConnectFlags(0));
    g_signal_connect(source, "unknown-type", G_CALLBACK(OnUnknownType), side);
    g_signal_connect(source, "no-more-pads", G_CALLBACK(OnNoMorePads), side);
    if (!gst_bin_add(graph.Bin(), source)) {
        gst_object_unref(gst_object_ref_sink(source));
        return nullptr;
    }
    return source;
}

// Links the compositor's output, in the left picture's frame rate and twice its width, as the
// channel's video, and prerolls both sources. S_OK, or why not.
Status RenderPair(Channel &channel, FilePair &pair, const VideoFacts &left, Clock::time_point deadline) {
    MediaGraph &graph = *channel.graph;
    GstElement *compositor = gst_element_factory_make("compositor", "PairCompositor");
    GstElement *format = gst_element_factory_make("capsfilter", "PairFormat");
    if (!compositor || !format) {
        for (GstElement *e : {compositor, format})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        return E_FAIL_;
    }
    g_object_set(compositor, "background", 1 /* black */, nullptr);
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, left.width * 2, "height", G_TYPE_INT,
                                        left.height, "pixel-aspect-ratio", GST_TYPE_FRACTION, left.parN,
                                        left.parD, nullptr);
    if (left.fpsN > 0) gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, left.fpsN, left.fpsD, nullptr);
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(graph.Bin(), compositor, format, nullptr);
    if (!gst_element_link(compositor, format)) return E_FAIL_;
    {
        GstRef<GstPad> afterMixer(gst_element_get_static_pad(format, "sink"));
        DropDuplicateMixerSeeks(afterMixer.get(), compositor);
    }
    {
        GstRef<GstPad> out(gst_element_get_static_pad(format, "src"));
        graph.Router().RouteSelectable(out.get(), "Left + Right");
    }

    for (int i = 0; i < 2; ++i) {
        auto *side = new Side;
        side->graph = &graph;
        side->pair = &pair;
        side->compositor = compositor;
        side->right = i == 1;
        side->width = left.width, side->height = left.height, side->parN = left.parN, side->parD = left.parD;
        if (!MakeSource(graph, i == 0 ? pair.leftUri : pair.rightUri, side, i == 0 ? "Left" : "Right"))
            return E_FAIL_;
    }
    graph.Streams().Offer();
    if (gst_element_set_state(graph.Pipeline(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return E_FAIL_;

    // Both sources expose their streams, then every sink prerolls.
    const bool exposed = graph.WaitForBus(deadline, [&](const BusState &b) {
        return b.error || (pair.sourcesDone.load() == 2 && pair.videoLinked.load() == 2);
    });
    BusState bus = graph.Bus();
    if (bus.error) {
        GST_WARNING("pair open failed: %s", bus.errorText.c_str());
        return E_FAIL_;
    }
    if (!exposed) return pair.videoLinked.load() < 2 && pair.sourcesDone.load() == 2 ? VFW_E_CANNOT_RENDER
                                                                                       : VFW_E_TIMEOUT;
    const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
    const GstStateChangeReturn ret =
        gst_element_get_state(graph.Pipeline(), nullptr, nullptr, rest > 0 ? GstClockTime(rest) : 0);
    bus = graph.Bus();
    if (ret == GST_STATE_CHANGE_FAILURE || bus.error) return E_FAIL_;
    if (ret == GST_STATE_CHANGE_ASYNC) return VFW_E_TIMEOUT;

    // The left file's sound plays first, whichever side's stream came first; the right file's
    // when the left one has none.
    for (const bool right : {false, true}) {
        const std::vector<GstPad *> pads = pair.sound->Pads(right);
        if (!pads.empty()) {
            pair.sound->Choose(pads.front());
            break;
        }
    }
    return S_OK_;
}

}  // namespace

FilePair::~FilePair() { StopMeasure(); }

bool FilePair::SetOffset(float ms) {
    if (std::isnan(ms)) return false;
    if (ms > kPairOffsetLimitMs) ms = kPairOffsetLimitMs;
    if (ms < -kPairOffsetLimitMs) ms = -kPairOffsetLimitMs;
    offsetMs_.store(ms);
    return true;
}

// A seek reaching a source is kept inside its file: past its end, it goes to its last picture,
// which then stays (the compositor repeats a finished stream's last picture) while the other file
// plays on. The right source is sought `offset` earlier than the left (never before its start),
// and what it sends is delayed by as much as that start was moved up: the right file's time
// t - offset then plays with the left file's time t.
GstPadProbeReturn FilePair::OnSeek(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto *side = static_cast<SideOf *>(data);
    FilePair *self = side->pair;
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_SEEK) return GST_PAD_PROBE_OK;
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags{};
    GstSeekType startType = GST_SEEK_TYPE_NONE, stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0, stop = -1;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (format != GST_FORMAT_TIME || startType != GST_SEEK_TYPE_SET || start < 0) return GST_PAD_PROBE_OK;
    const gint64 offset =
        side->right ? static_cast<gint64>(std::llround(static_cast<double>(self->offsetMs_.load()) * 1e6)) : 0;
    gint64 moved = std::max<gint64>(0, start - offset);
    const gint64 duration = side->right ? self->rightDurationNs : self->leftDurationNs;
    const gint64 last = side->right ? self->rightLastNs : self->leftLastNs;
    if (duration > 0 && last >= 0 && moved >= duration) moved = last;
    if (side->right) self->SetRightDelay(std::max<gint64>(0, offset - start));
    if (stopType == GST_SEEK_TYPE_SET && stop >= 0) stop = std::max<gint64>(0, stop - offset);
    if (moved == start && offset == 0) return GST_PAD_PROBE_OK;
    GstEvent *shifted = gst_event_new_seek(rate, format, flags, startType, moved, stopType, stop);
    gst_event_set_seqnum(shifted, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = shifted;
    return GST_PAD_PROBE_OK;
}

void FilePair::WatchVideoEnd(GstPad *compositorPad, bool right) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        videoInputs_[right ? 1 : 0].reset(GST_PAD(gst_object_ref(compositorPad)));
    }
    gst_pad_add_probe(compositorPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &FilePair::OnVideoEvent,
                      right ? &right_ : &left_, nullptr);
}

// The compositor repeats the last picture of an input that ended for as long as it is told to;
// that holds until both sides ended (then the pair ends) or a seek starts them again.
GstPadProbeReturn FilePair::OnVideoEvent(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto *side = static_cast<SideOf *>(data);
    FilePair *self = side->pair;
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event) return GST_PAD_PROBE_OK;
    const GstEventType type = GST_EVENT_TYPE(event);
    if (type != GST_EVENT_EOS && type != GST_EVENT_FLUSH_STOP && type != GST_EVENT_STREAM_START)
        return GST_PAD_PROBE_OK;
    // The pads are set outside the lock: their properties take the compositor's own locks.
    GstRef<GstPad> inputs[2];
    gboolean repeat = TRUE;
    {
        std::lock_guard<std::mutex> guard(self->lock_);
        self->videoEnded_[side->right ? 1 : 0] = type == GST_EVENT_EOS;
        repeat = !(self->videoEnded_[0] && self->videoEnded_[1]);
        for (int i = 0; i < 2; ++i)
            if (self->videoInputs_[i]) inputs[i].reset(GST_PAD(gst_object_ref(self->videoInputs_[i].get())));
    }
    for (const GstRef<GstPad> &pad : inputs)
        if (pad) g_object_set(pad.get(), "repeat-after-eos", repeat, nullptr);
    return GST_PAD_PROBE_OK;
}

void FilePair::SetRightDelay(gint64 ns) {
    std::vector<GstRef<GstPad>> pads;
    {
        std::lock_guard<std::mutex> guard(lock_);
        delayNs_ = ns;
        for (const GstRef<GstPad> &pad : rightPads_) pads.emplace_back(GST_PAD(gst_object_ref(pad.get())));
    }
    for (const GstRef<GstPad> &pad : pads) gst_pad_set_offset(pad.get(), ns);
}

void FilePair::AddPad(GstPad *pad, bool right) {
    gint64 delay = 0;
    if (right) {
        std::lock_guard<std::mutex> guard(lock_);
        delay = delayNs_;
        rightPads_.emplace_back(GST_PAD(gst_object_ref(pad)));
    }
    if (right) gst_pad_set_offset(pad, delay);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, &FilePair::OnSeek, right ? &right_ : &left_, nullptr);
}

namespace {

// What the probe on one sound stream needs: its format, to write silence in it.
// Weak: the pair's sound holds the pad, and the pad this.
struct SoundInput {
    std::weak_ptr<PairSound> sound;
    GstAudioInfo info;
    bool known = false;
};

}  // namespace

bool PairSound::Route(MediaGraph &graph, GstPad *pad, bool right, const std::string &label) {
    GstBin *bin = graph.Bin();
    GstRef<GstElement> mixer;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!mixer_) {
            GstElement *made = gst_element_factory_make("audiomixer", "Pair Sound Mixer");
            GstElement *chain = graph.Audio().MakeChain();
            if (!made || !chain) {
                for (GstElement *e : {made, chain})
                    if (e) gst_object_unref(gst_object_ref_sink(e));
                graph.Audio().Reset();
                return false;
            }
            gst_bin_add_many(bin, made, chain, nullptr);
            if (!gst_element_link(made, chain)) {
                gst_bin_remove_many(bin, made, chain, nullptr);
                graph.Audio().Reset();
                return false;
            }
            // The mixer meets the pipeline's seek twice, through the audio sink and from the
            // sources' flushes the compositor's seek made: see DropDuplicateMixerSeeks.
            GstRef<GstPad> afterMixer(gst_element_get_static_pad(chain, "sink"));
            DropDuplicateMixerSeeks(afterMixer.get(), made);
            gst_element_sync_state_with_parent(chain);
            gst_element_sync_state_with_parent(made);
            mixer_ = GstRef<GstElement>(GST_ELEMENT(gst_object_ref(made)));
        }
        mixer = GstRef<GstElement>(GST_ELEMENT(gst_object_ref(mixer_.get())));
    }
    GstRef<GstPad> input(gst_element_request_pad_simple(mixer.get(), "sink_%u"));
    if (!input) return false;
    WatchMixerInputFlushes(input.get());
    auto *data = new SoundInput{weak_from_this(), {}, false};
    gst_audio_info_init(&data->info);
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &PairSound::OnData, data, [](gpointer p) { delete static_cast<SoundInput *>(p); });
    if (!GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, input.get()))) {
        gst_element_release_request_pad(mixer.get(), input.get());
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        pads_[right ? 1 : 0].emplace_back(GST_PAD(gst_object_ref(pad)));
    }
    graph.Streams().AddChosen(pad, shared_from_this(), label);
    return true;
}

// Streams not chosen pass silence in place of what they carry, at the same times: the mixer takes
// a buffer marked as a gap for nothing to mix, and the silence covers a mixer that does not.
GstPadProbeReturn PairSound::OnData(GstPad *pad, GstPadProbeInfo *info, gpointer data) {
    auto *input = static_cast<SoundInput *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps *caps = nullptr;
            gst_event_parse_caps(event, &caps);
            input->known = caps && gst_audio_info_from_caps(&input->info, caps);
        }
        return GST_PAD_PROBE_OK;
    }
    const std::shared_ptr<PairSound> sound = input->sound.lock();
    if (!sound || sound->chosen_.load() == pad) return GST_PAD_PROBE_OK;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer) return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_GAP);
    GstMapInfo map;
    if (input->known && gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        gst_audio_format_info_fill_silence(input->info.finfo, map.data, map.size);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

void PairSound::Choose(GstPad *pad) { chosen_.store(pad); }

bool PairSound::Chosen(GstPad *pad) const { return pad && chosen_.load() == pad; }

std::vector<GstPad *> PairSound::Pads(bool right) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<GstPad *> pads;
    for (const GstRef<GstPad> &p : pads_[right ? 1 : 0]) pads.push_back(p.get());
    return pads;
}

void FilePair::StartMeasure(std::function<void(const AudioOffset &, const std::function<bool()> &)> done) {
    if (measuring_.exchange(true)) return;
    if (measure_.joinable()) measure_.join();  // the last measure's thread has ended
    stop_.store(false);
    confidence_.store(0.0f);
    const std::string left = leftUri, right = rightUri;
    measure_ = std::thread([this, left, right, done = std::move(done)] {
        const std::function<bool()> stop = [this] { return stop_.load(); };
        const std::vector<float> a = DecodeMonoAudio(left, kPairSyncRate, kPairSyncReadSeconds, stop);
        const std::vector<float> b = stop() || a.empty() ? std::vector<float>{}
                                            : DecodeMonoAudio(right, kPairSyncRate, kPairSyncReadSeconds, stop);
        if (!stop()) {
            const AudioOffset found = MeasureAudioOffset(a, b, kPairSyncRate, kPairSyncMaxLagSeconds);
            // Nothing to compare (a side without sound, or silent) is told apart from a measure
            // still under way.
            confidence_.store(found.confidence > 0.0 ? static_cast<float>(found.confidence) : kPairNoMatch);
            done(found, stop);
        }
        measuring_.store(false);
    });
}

void FilePair::StopMeasure() {
    stop_.store(true);
    if (measure_.joinable()) measure_.join();
    measuring_.store(false);
}

namespace {

// decodebin's answers to autoplug-select (GstAutoplugSelectResult, not in a public header).
constexpr gint kAutoplugTry = 0, kAutoplugExpose = 1;

// Pictures and text are exposed undecoded, to be consumed: only the sound is wanted.
gint DecodeAudioOnly(GstElement *, GstPad *, GstCaps *, GstElementFactory *factory, gpointer) {
    const char *klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    const bool decoder = klass && strstr(klass, "Decoder");
    const bool sound = klass && strstr(klass, "Audio");
    return decoder && !sound ? kAutoplugExpose : kAutoplugTry;
}

struct MonoDecode {
    GstBin *bin = nullptr;
    GstElement *head = nullptr;  // audioconvert, borrowed
    std::atomic<bool> taken{false};
    std::atomic<bool> exposed{false};  // the source exposed all its streams
};

void OnMonoPad(GstElement *, GstPad *pad, gpointer data) {
    auto &d = *static_cast<MonoDecode *>(data);
    if (StreamKindOfPad(pad) == StreamAudio && !d.taken.exchange(true)) {
        GstRef<GstPad> in(gst_element_get_static_pad(d.head, "sink"));
        if (GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, in.get()))) return;
    }
    Consume(d.bin, pad);
}

}  // namespace

std::vector<float> DecodeMonoAudio(const std::string &uri, int rate, double seconds, const std::function<bool()> &stop) {
    std::vector<float> samples;
    const size_t wanted = static_cast<size_t>(seconds * rate);
    GstRef<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("PairSync"))));
    GstElement *source = gst_element_factory_make("uridecodebin", nullptr);
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *resample = gst_element_factory_make("audioresample", nullptr);
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline || !source || !convert || !resample || !sink) {
        for (GstElement *e : {source, convert, resample, sink})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        return samples;
    }
    GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "channels", G_TYPE_INT, 1,
                                        "rate", G_TYPE_INT, rate, "layout", G_TYPE_STRING, "interleaved", nullptr);
    g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", 64u, nullptr);
    gst_caps_unref(caps);
    g_object_set(source, "uri", uri.c_str(), nullptr);
    GstBin *bin = GST_BIN(pipeline.get());
    gst_bin_add_many(bin, source, convert, resample, sink, nullptr);
    if (!gst_element_link_many(convert, resample, sink, nullptr)) return samples;
    MonoDecode decode;
    decode.bin = bin;
    decode.head = convert;
    g_signal_connect(source, "autoplug-select", G_CALLBACK(DecodeAudioOnly), nullptr);
    g_signal_connect(source, "pad-added", G_CALLBACK(OnMonoPad), &decode);
    g_signal_connect(source, "no-more-pads", G_CALLBACK(+[](GstElement *, gpointer data) {
                         static_cast<MonoDecode *>(data)->exposed.store(true);
                     }),
                     &decode);

    const auto deadline = Clock::now() + std::chrono::milliseconds(kOpenTimeoutMs) +
                          std::chrono::milliseconds(static_cast<int64_t>(seconds * 2000));
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        samples.reserve(wanted);
        GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
        while (samples.size() < wanted && !stop() && Clock::now() < deadline) {
            GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND);
            if (!sample) {
                if (gst_app_sink_is_eos(GST_APP_SINK(sink))) break;
                // A file without sound: nothing will come.
                if (decode.exposed.load() && !decode.taken.load()) break;
                GstMessage *m = gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR);
                if (m) {
                    gst_message_unref(m);
                    break;
                }
                continue;
            }
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const auto *f = reinterpret_cast<const float *>(map.data);
                const size_t n = std::min(map.size / sizeof(float), wanted - samples.size());
                samples.insert(samples.end(), f, f + n);
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (stop()) samples.clear();
    return samples;
}

bool BuildFilePairGraph(Channel &channel, const std::string &leftPath, const std::string &rightPath) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kOpenTimeoutMs);
    auto pair = std::make_shared<FilePair>();
    pair->leftUri = NameToUri(leftPath);
    pair->rightUri = NameToUri(rightPath);
    channel.state = StateStopped;
    if (pair->leftUri.empty() || pair->rightUri.empty()) return false;
    VideoFacts left, right;
    if (!ReadVideoFacts(pair->leftUri, kOpenTimeoutMs, &left) || !ReadVideoFacts(pair->rightUri, kOpenTimeoutMs, &right))
        return false;
    pair->leftWidth = left.width, pair->leftHeight = left.height;
    // Where each file's last picture starts: a seek past a file's end goes there.
    auto lastPicture = [](const VideoFacts &f) {
        const gint64 frame = f.fpsN > 0 ? static_cast<gint64>(gst_util_uint64_scale(GST_SECOND, static_cast<guint64>(f.fpsD),
                                                                                     static_cast<guint64>(f.fpsN)))
                                        : 40 * GST_MSECOND;
        return f.duration > 0 ? std::max<gint64>(0, f.duration - frame) : -1;
    };
    pair->leftDurationNs = left.duration, pair->leftLastNs = lastPicture(left);
    pair->rightDurationNs = right.duration, pair->rightLastNs = lastPicture(right);
    if (right.width != left.width || right.height != left.height)
        GST_INFO("pair: the right picture %dx%d is scaled to the left's %dx%d", right.width, right.height, left.width,
                 left.height);

    channel.graph = MediaGraph::Create();
    if (!channel.graph) return false;
    channel.control = channel.graph.get();
    channel.seeking = channel.graph.get();
    channel.pair = pair;
    CreatedRenderer made = CreateRenderer(channel.rendererKind, channel.graph->Bin(), channel.window,
                                          channel.mixerStreams);
    channel.renderer = std::move(made.renderer);
    channel.rendererKind = made.kind;
    // The two pictures are a left/right pair by construction.
    channel.graph->Layout().Declare(FoundLayout::SideBySideLeft);
    if (auto *own = dynamic_cast<COwnVideo *>(channel.renderer.get()); own && own->Filter())
        own->Filter()->SetLayoutQuery(channel.graph->Layout().Query());

    const Status rendered = RenderPair(channel, *pair, left, deadline);
    if (channel.renderer) {
        channel.renderer->OnGraphBuilt(channel.graph->Bin());
        channel.renderer->SetVideoWindow(channel.window, nullptr);
        if (!channel.renderer->IsReady()) channel.renderer.reset();
    }
    channel.state = StateStopped;
    if (rendered != S_OK_) GST_WARNING("pair open failed (%d)", static_cast<int>(rendered));
    return rendered == S_OK_;
}

}  // namespace strevo
