// MediaGraph: the channel's GStreamer pipeline, its bus bookkeeping, its state and its position.
#include "graph/media_graph.h"

#include <cmath>
#include <limits>
#include <memory>

#include <gst/pbutils/pbutils.h>

#include "platform/gl_display.h"
#include "renderers/own_video.h"

// Wraps one GStreamer pipeline: Create makes it empty and hooks a sync handler on its bus, so
// messages are handled on the threads that post them. The handler folds them into bus_ under
// busLock_ and wakes waiters, while callers change state, seek and query the pipeline directly. A
// seek needs its rate passed each time, so SetRate stores the accepted rate and SetPosition reads
// it back. Teardown has a fixed order: elements stop first, then the handler goes, then whatever
// still refers to elements, then the pipeline.
GST_DEBUG_CATEGORY(strevo_graph_debug);
#define GST_CAT_DEFAULT strevo_graph_debug

namespace strevo {
namespace {

// How long a seek or rate change may take to preroll its new position.
constexpr GstClockTime kSeekSettle = 3 * GST_SECOND;

// ASYNC means the change was accepted but is still under way; callers get that at once, without
// waiting. The default covers SUCCESS and also NO_PREROLL, which live sources return.
Status StateResult(GstStateChangeReturn ret) {
    switch (ret) {
    case GST_STATE_CHANGE_FAILURE:
        return E_FAIL_;
    case GST_STATE_CHANGE_ASYNC:
        return VFW_S_STATE_INTERMEDIATE;
    default:
        return S_OK_;
    }
}

// The media type a missing-plugin message asks a decoder for ("audio/x-alaw"...), or "".
std::string MissingType(GstMessage *message) {
    const GstStructure *s = gst_message_get_structure(message);
    if (!s || !gst_structure_has_name(s, "missing-plugin")) return {};
    const GValue *detail = gst_structure_get_value(s, "detail");
    // Only a missing decoder or encoder carries caps here; a missing element or URI handler
    // carries a string, and so yields "".
    if (!detail || !G_VALUE_HOLDS(detail, GST_TYPE_CAPS)) return {};
    const GstCaps *caps = gst_value_get_caps(detail);
    if (!caps || gst_caps_get_size(caps) == 0) return {};
    return gst_structure_get_name(gst_caps_get_structure(caps, 0));
}

}  // namespace

// router_ is declared last in the class, so the three members passed to it are already
// constructed.
MediaGraph::MediaGraph() : router_(audio_, streams_, layout_) {}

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
    // The handler gets a bare pointer. It stays valid when the unique_ptr is moved to the caller,
    // since the object itself does not move, and the destructor unhooks it.
    gst_bus_set_sync_handler(bus.get(), &MediaGraph::OnBusMessage, graph.get(), nullptr);
    MediaGraph *self = graph.get();
    graph->router_.Attach(graph->Bin(), [self] { self->NotifyChanged(); });
    return graph;
}

MediaGraph::~MediaGraph() {
    if (!pipeline_) return;
    // Stopping comes first, with the handler still installed: streaming threads may post until
    // they end, and the object is still whole to receive that.
    RemoveAllElements();
    GstRef<GstBus> bus(gst_element_get_bus(pipeline_.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    // What holds elements of the pipeline goes before the pipeline's last reference.
    streams_.Clear();
    router_.Reset();
    audio_.Reset();
    {
        std::lock_guard<std::mutex> lock(busLock_);
        optional_.clear();
    }
    pipeline_.reset();
}

GstBusSyncReply MediaGraph::OnBusMessage(GstBus *, GstMessage *message, gpointer data) {
    auto *self = static_cast<MediaGraph *>(data);
    bool changed = false;
    switch (GST_MESSAGE_TYPE(message)) {
    // Has to be answered inside the handler: the posting element looks for its context as soon as
    // the post returns.
    case GST_MESSAGE_NEED_CONTEXT:
        AnswerGlDisplayRequest(message);
        break;
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        // Asked before busLock_ is taken, because FromOptional locks it too and a std::mutex
        // cannot be locked twice by one thread.
        const bool optional = self->FromOptional(message);
        std::lock_guard<std::mutex> lock(self->busLock_);
        if (optional) {
            ++self->bus_.optionalErrors;
            // The first error is kept, as later ones are often just its consequences; those still
            // wake the waiters but change nothing in bus_.
            GST_INFO("optional source failed: %s", error && error->message ? error->message : "error");
        } else if (!self->bus_.error) {
            self->bus_.error = true;
            self->bus_.errorText = error && error->message ? error->message : "error";
            // Nothing recognised in the data, or something that is no media (a text file).
            self->bus_.typeNotFound = error && error->domain == GST_STREAM_ERROR &&
                                      (error->code == GST_STREAM_ERROR_TYPE_NOT_FOUND ||
                                       error->code == GST_STREAM_ERROR_WRONG_TYPE);
            GST_WARNING("%s", self->bus_.errorText.c_str());
        }
        if (error) g_error_free(error);
        changed = true;
        break;
    }
    case GST_MESSAGE_WARNING:
        // An optional source's failure arrives as a warning.
        if (self->FromOptional(message)) {
            std::lock_guard<std::mutex> lock(self->busLock_);
            ++self->bus_.optionalErrors;
            changed = true;
        }
        break;
    case GST_MESSAGE_EOS: {
        std::lock_guard<std::mutex> lock(self->busLock_);
        self->bus_.eos = true;
        changed = true;
        break;
    }
    case GST_MESSAGE_ELEMENT: {
        const std::string type = MissingType(message);
        // A type that is neither audio nor video, such as a subtitle format, passes this test but
        // sets no flag below.
        if (type.empty() || self->FromOptional(message)) break;
        const bool audio = g_str_has_prefix(type.c_str(), "audio/"), video = g_str_has_prefix(type.c_str(), "video/");
        std::string text;
        if (audio || video) {
            std::unique_ptr<gchar, GFreeDeleter> said(gst_missing_plugin_message_get_description(message));
            text = said ? said.get() : type;
        }
        std::lock_guard<std::mutex> lock(self->busLock_);
        // The text is stored before its flag is set, since the unset flag is what marks this as
        // the first missing decoder of its kind. A second one leaves the text alone.
        if (audio && !self->bus_.missingAudioDecoder) self->bus_.missingAudioText = text;
        if (video && !self->bus_.missingVideoDecoder) self->bus_.missingVideoText = text;
        if (audio) self->bus_.missingAudioDecoder = true;
        if (video) self->bus_.missingVideoDecoder = true;
        changed = true;
        break;
    }
    default:
        break;
    }
    // The cases' locks are released by now, so a woken waiter can take busLock_ straight away.
    if (changed) self->busChanged_.notify_all();
    // Nothing is left on the bus: a long playback never piles messages up. A dropped message is
    // ours to release; it holds its source element.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

bool MediaGraph::FromOptional(GstMessage *message) const {
    GstObject *source = GST_MESSAGE_SRC(message);
    if (!source) return false;
    // Copied under the lock, walked outside it: the walk takes the elements' own locks.
    std::vector<GstRef<GstElement>> optional;
    {
        std::lock_guard<std::mutex> lock(busLock_);
        for (const GstRef<GstElement> &e : optional_)
            optional.emplace_back(GST_ELEMENT(gst_object_ref(e.get())));
    }
    // A message usually comes from an element deep inside a bin, so ancestors count: a decoder
    // within a marked source bin is optional as well.
    for (const GstRef<GstElement> &e : optional)
        if (source == GST_OBJECT(e.get()) || gst_object_has_as_ancestor(source, GST_OBJECT(e.get()))) return true;
    return false;
}

void MediaGraph::MarkOptional(GstElement *element) {
    if (!element) return;
    std::lock_guard<std::mutex> lock(busLock_);
    // The reference held here keeps the address from being reused by another element, which
    // pointer comparison would then take for this one.
    optional_.push_back(GstRef<GstElement>(GST_ELEMENT(gst_object_ref(element))));
}

void MediaGraph::ForgetOptional(GstElement *element) {
    // Declared before the lock guard, hence destroyed after it: dropping a last reference can run
    // an element's disposal, which should not happen under busLock_. An element marked twice is
    // forgotten entirely.
    std::vector<GstRef<GstElement>> gone;  // released outside the lock
    std::lock_guard<std::mutex> lock(busLock_);
    for (auto it = optional_.begin(); it != optional_.end();) {
        if (it->get() == element) {
            gone.push_back(std::move(*it));
            it = optional_.erase(it);
        } else {
            ++it;
        }
    }
}

bool MediaGraph::EnableStream(int32_t index) {
    // Kinds other than StreamOther switch directly; StreamOther is enabled inside the router's
    // SwitchSubtitles. If Enable refuses, visibility stays as it was.
    if (streams_.KindAt(index) != StreamOther) return streams_.Enable(index);
    bool enabled = false;
    router_.SwitchSubtitles([&] { enabled = streams_.Enable(index); });
    if (enabled) ShowSubtitles(true);
    return enabled;
}

void MediaGraph::ShowSubtitles(bool shown) {
    streams_.SetTextShown(shown);
    router_.SetSubtitlesShown(shown);
    // The own renderer also holds back what frames already on their way carry.
    WalkElements(Bin(), [shown](int32_t, GstElement *element) {
        if (COwnVideoRenderer *own = OwnRendererOf(element)) own->SetOverlaysShown(shown);
        return true;
    });
}

BusState MediaGraph::Bus() const {
    std::lock_guard<std::mutex> lock(busLock_);
    return bus_;
}

void MediaGraph::NotifyChanged() {
    // Taking the lock closes the gap between a waiter's check and its sleep; a notification sent
    // in that gap would be lost.
    std::lock_guard<std::mutex> lock(busLock_);
    busChanged_.notify_all();
}

Status MediaGraph::Run() { return StateResult(gst_element_set_state(Pipeline(), GST_STATE_PLAYING)); }
Status MediaGraph::Pause() { return StateResult(gst_element_set_state(Pipeline(), GST_STATE_PAUSED)); }
Status MediaGraph::Stop() { return StateResult(gst_element_set_state(Pipeline(), GST_STATE_PAUSED)); }

bool MediaGraph::GetDuration(int64_t *mediaTime) const {
    gint64 ns = -1;
    // A query can succeed and still give -1 for an unknown length. On false, *mediaTime is left
    // untouched; otherwise 1 s, 1,000,000,000 ns, becomes 10,000,000 units.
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

// The outcome is dropped: a preroll slower than kSeekSettle does not turn an accepted seek into a
// failure.
void MediaGraph::SettleState() { gst_element_get_state(Pipeline(), nullptr, nullptr, kSeekSettle); }

Status MediaGraph::SetPosition(int64_t mediaTime) {
    // The upper bound keeps the multiplication by 100 below from overflowing. For example,
    // 50,000,000 units become 5,000,000,000 ns, or 5 s.
    if (mediaTime < 0 || mediaTime > std::numeric_limits<int64_t>::max() / 100) return E_FAIL_;
    const double rate = Rate();
    if (!gst_element_seek(Pipeline(), rate, GST_FORMAT_TIME,
                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          GST_SEEK_TYPE_SET, mediaTime * 100, GST_SEEK_TYPE_NONE, -1))
        return E_FAIL_;
    {
        std::lock_guard<std::mutex> lock(busLock_);
        // Otherwise ReachedEndOfStream would go on reporting the end reached before this seek. A
        // refused seek returns earlier and leaves the flag alone.
        bus_.eos = false;
    }
    SettleState();
    return S_OK_;
}

Status MediaGraph::SetRate(double rate) {
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with zero and negatives; infinity falls to isfinite.
    if (!(rate > 0.0) || !std::isfinite(rate)) return E_FAIL_;
    gint64 position = 0;
    // Without a known position the new rate starts from the beginning of the media.
    if (!gst_element_query_position(Pipeline(), GST_FORMAT_TIME, &position) || position < 0)
        position = 0;
    if (!gst_element_seek(Pipeline(), rate, GST_FORMAT_TIME,
                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          GST_SEEK_TYPE_SET, position, GST_SEEK_TYPE_NONE, -1))
        return E_FAIL_;
    {
        std::lock_guard<std::mutex> lock(rateLock_);
        // Stored only once the seek is accepted, so Rate() keeps the old value after a refusal.
        rate_ = rate;
    }
    SettleState();
    return S_OK_;
}

double MediaGraph::Rate() const {
    std::lock_guard<std::mutex> lock(rateLock_);
    return rate_;
}

void MediaGraph::RemoveAllElements() {
    if (!pipeline_) return;
    gst_element_set_state(Pipeline(), GST_STATE_NULL);
    // Remove one element at a time and start the walk again, as the child list changes.
    for (;;) {
        GstElement *child = nullptr;
        // The object lock guards the child list, and the extra reference keeps the child alive
        // once it leaves the bin. The lock is released before the calls below, because
        // gst_bin_remove takes it itself.
        GST_OBJECT_LOCK(Bin());
        GList *children = GST_BIN_CHILDREN(Bin());
        if (children) child = GST_ELEMENT(gst_object_ref(children->data));
        GST_OBJECT_UNLOCK(Bin());
        if (!child) break;
        // A renderer still locked away from the pipeline's state is stopped here too.
        gst_element_set_locked_state(child, FALSE);
        // The pipeline's own change to NULL skips children with a locked state, so each child is
        // set again here; an element must be in NULL before its last reference goes.
        gst_element_set_state(child, GST_STATE_NULL);
        bool removed = gst_bin_remove(Bin(), child);
        gst_object_unref(child);
        // A child that cannot be removed would stay first in the list and be picked again forever.
        if (!removed) break;
    }
}

}  // namespace strevo
