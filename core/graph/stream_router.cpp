// Routing of decoded streams: one input-selector per kind for a file, direct links for a device.
#include "graph/stream_router.h"

#include "renderers/renderer_element.h"

GST_DEBUG_CATEGORY_EXTERN(strevo_graph_debug);
#define GST_CAT_DEFAULT strevo_graph_debug

namespace strevo {
namespace {

const char *SelectorName(int32_t kind) {
    switch (kind) {
    case StreamVideo:
        return "Video Stream Selector";
    case StreamAudio:
        return "Audio Stream Selector";
    default:
        return "Subtitle Stream Selector";
    }
}

// Drops tag events.
GstPadProbeReturn DropTags(GstPad *, GstPadProbeInfo *info, gpointer) {
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    return event && GST_EVENT_TYPE(event) == GST_EVENT_TAG ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// The overlay in front of the video sink, "Subtitle Overlay": GStreamer's subtitleoverlay, which
// plugs the renderer a subtitle stream needs (the pango text renderer for text, dvdspu for DVD and
// PGS pictures) and passes the video through while there is no subtitle stream. The text renderer
// attaches its text as overlay composition meta where the sink takes it (the own renderer does, and
// draws it into each view) and draws it into the frame otherwise. Floating; null when GStreamer
// has no such element.
GstElement *MakeSubtitleOverlay() {
    GstElement *overlay = gst_element_factory_make("subtitleoverlay", "Subtitle Overlay");
    if (!overlay) GST_WARNING("no subtitleoverlay: subtitles are not drawn");
    return overlay;
}

// The X video output that draws into a top-level window of its own: XVideo where the server has
// it, plain X images otherwise, and only then whatever autovideosink finds. The GL sink
// autovideosink may settle for opens a display connection per window, and the GL dispatch library
// keeps data for every such connection for good: a player opening film after film would grow.
GstElement *MakeWindowSink() {
    for (const char *factory : {"xvimagesink", "ximagesink"}) {
        GstElement *sink = gst_element_factory_make(factory, nullptr);
        if (!sink) continue;
        gst_object_ref_sink(sink);
        // READY opens the display and checks the extension; the element goes back to NULL.
        const bool usable = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        gst_element_set_state(sink, GST_STATE_NULL);
        if (usable) {
            g_object_force_floating(G_OBJECT(sink));  // as from the factory: the bin takes it over
            return sink;
        }
        gst_object_unref(sink);
    }
    return gst_element_factory_make("autovideosink", nullptr);
}

// The platform's default video output in a window of its own, behind a converter and a scaler,
// since the sink may take only some formats and sizes.
GstElement *MakeDefaultVideoSink() {
    GstElement *bin = gst_bin_new("Video Renderer");
    GstElement *convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement *scale = gst_element_factory_make("videoscale", nullptr);
    GstElement *sink = MakeWindowSink();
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

GstElement *MakeFakeSink(bool sync) {
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (sink && !sync) g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    if (sink && sync) g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

int32_t KindIndex(int32_t kind) {
    return kind == StreamVideo || kind == StreamAudio ? kind : StreamOther;
}

}  // namespace

bool StreamRouter::AddRunning(GstElement *element) {
    if (!element) return false;
    if (!gst_bin_add(bin_, element)) {
        gst_object_unref(gst_object_ref_sink(element));
        return false;
    }
    gst_element_sync_state_with_parent(element);
    return true;
}

namespace {

// What element's sink pad takes in system memory (without caps features such as overlay meta);
// null when that is not known.
GstCaps *SystemMemoryCaps(GstElement *element) {
    GstRef<GstPad> pad(gst_element_get_static_pad(element, "sink"));
    if (!pad) return nullptr;
    GstMini<GstCaps> all(gst_pad_get_pad_template_caps(pad.get()));
    if (!all || gst_caps_is_any(all.get())) return nullptr;
    GstCaps *plain = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(all.get()); ++i) {
        GstCapsFeatures *features = gst_caps_get_features(all.get(), i);
        if (features && !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY)) continue;
        gst_caps_append_structure(plain, gst_structure_copy(gst_caps_get_structure(all.get(), i)));
    }
    if (gst_caps_is_empty(plain)) {
        gst_caps_unref(plain);
        return nullptr;
    }
    return plain;
}

}  // namespace

GstPad *StreamRouter::MakeSinkFor(int32_t kind, bool overlaid) {
    if (kind == StreamVideo) {
        if (GstElement *taken = TakeWaitingRenderer(bin_)) {
            GstRef<GstElement> renderer(taken);
            GstElement *head = renderer.get();
            GstElement *overlay = overlaid ? InsertOverlayLocked(head) : nullptr;
            if (overlay) head = overlay;
            GstElement *formatsFilter = nullptr;
            if (RendererNeedsConverter(renderer.get())) {
                GstElement *convert = gst_element_factory_make("videoconvert", "Color Space Converter");
                // With the overlay in between, the converter already gives a format the renderer
                // takes: the text renderer then hands its text on as meta, which the overlay's own
                // converter passes only to a format the renderer takes as it is. Otherwise a file
                // in another format (4:4:4, say) gets its text drawn into the frame, across views.
                GstMini<GstCaps> formats(overlay ? SystemMemoryCaps(renderer.get()) : nullptr);
                if (formats) formatsFilter = InsertFormatsFilterLocked(head, formats.get());
                if (formatsFilter) head = formatsFilter;
                if (convert && gst_bin_add(bin_, convert)) {
                    if (gst_element_link(convert, head)) {
                        head = convert;
                    } else {
                        gst_bin_remove(bin_, convert);
                    }
                } else if (convert) {
                    gst_object_unref(gst_object_ref_sink(convert));
                }
            }
            gst_element_set_locked_state(renderer.get(), FALSE);
            gst_element_sync_state_with_parent(renderer.get());
            if (overlay) gst_element_sync_state_with_parent(overlay);
            if (formatsFilter && formatsFilter != head) gst_element_sync_state_with_parent(formatsFilter);
            if (head != renderer.get() && head != overlay) gst_element_sync_state_with_parent(head);
            if (GstPad *pad = gst_element_get_static_pad(head, head == overlay ? "video_sink" : "sink")) return pad;
            // Nothing to link to: the renderer waits, unconnected, to be dropped after the build.
            gst_element_set_locked_state(renderer.get(), TRUE);
            gst_element_set_state(renderer.get(), GST_STATE_NULL);
            ReturnWaitingRenderer(bin_, renderer.get());
        }
        const bool taken = HasRendererElement(bin_);
        GstElement *sink = taken ? MakeFakeSink(true) : MakeDefaultVideoSink();
        if (!AddRunning(sink)) return nullptr;
        if (overlaid && !taken) {
            if (GstElement *overlay = InsertOverlayLocked(sink)) {
                gst_element_sync_state_with_parent(overlay);
                return gst_element_get_static_pad(overlay, "video_sink");
            }
        }
        return gst_element_get_static_pad(sink, "sink");
    }
    if (kind == StreamAudio) {
        GstElement *chain = audio_.MakeChain();
        if (!chain) chain = MakeFakeSink(true);  // a second chain is never made: consumed in time
        if (!AddRunning(chain)) {
            audio_.Reset();
            return nullptr;
        }
        return gst_element_get_static_pad(chain, "sink");
    }
    GstElement *sink = MakeFakeSink(false);
    return AddRunning(sink) ? gst_element_get_static_pad(sink, "sink") : nullptr;
}

GstElement *StreamRouter::SelectorFor(int32_t kind) {
    GstRef<GstElement> &slot = selectors_[KindIndex(kind)];
    if (slot) return slot.get();
    // Subtitles go to the overlay the file's video brings, which may come after them.
    const bool text = KindIndex(kind) == StreamOther;
    GstRef<GstPad> target(text ? nullptr : MakeSinkFor(kind, kind == StreamVideo));
    if (!text && !target) return nullptr;
    GstElement *selector = gst_element_factory_make("input-selector", SelectorName(kind));
    if (!selector) return nullptr;
    // Subtitle streams not chosen wait for the clock to reach each subtitle before dropping it,
    // and the chosen one keeps what it passed that is still to come: a stream switched to shows
    // its current subtitle, whichever was chosen before.
    if (text) g_object_set(selector, "sync-mode", 1 /* clock */, "cache-buffers", TRUE, nullptr);
    gst_object_ref_sink(selector);
    GstRef<GstElement> owned(selector);
    if (!gst_bin_add(bin_, selector)) return nullptr;
    GstRef<GstPad> out(gst_element_get_static_pad(selector, "src"));
    if (!out || (target && GST_PAD_LINK_FAILED(gst_pad_link(out.get(), target.get())))) {
        gst_bin_remove(bin_, selector);
        return nullptr;
    }
    gst_element_sync_state_with_parent(selector);
    slot = std::move(owned);
    if (text) LinkSubtitlesLocked(false);
    return slot.get();
}

GstElement *StreamRouter::InsertFormatsFilterLocked(GstElement *downstream, GstCaps *formats) {
    GstElement *filter = gst_element_factory_make("capsfilter", "Subtitle Overlay Formats");
    if (!filter) return nullptr;
    g_object_set(filter, "caps", formats, nullptr);
    GstRef<GstElement> owned = GstRef<GstElement>::Borrow(filter);
    if (!gst_bin_add(bin_, filter)) return nullptr;
    if (!gst_element_link_pads(filter, "src", downstream, downstream == overlay_.get() ? "video_sink" : "sink")) {
        gst_bin_remove(bin_, filter);
        return nullptr;
    }
    return filter;
}

GstElement *StreamRouter::InsertOverlayLocked(GstElement *downstream) {
    GstElement *overlay = MakeSubtitleOverlay();
    if (!overlay) return nullptr;
    g_object_set(overlay, "silent", subtitlesShown_ ? FALSE : TRUE, nullptr);
    GstRef<GstElement> owned = GstRef<GstElement>::Borrow(overlay);
    if (!gst_bin_add(bin_, overlay)) return nullptr;
    if (!gst_element_link_pads(overlay, "src", downstream, "sink")) {
        gst_bin_remove(bin_, overlay);
        return nullptr;
    }
    overlay_ = std::move(owned);
    LinkSubtitlesLocked(false);
    return overlay;
}

void StreamRouter::LinkSubtitlesLocked(bool noVideo) {
    GstElement *selector = selectors_[StreamOther].get();
    if (!selector) return;
    GstRef<GstPad> out(gst_element_get_static_pad(selector, "src"));
    if (!out || gst_pad_is_linked(out.get())) return;
    GstRef<GstPad> target;
    if (overlay_) {
        // A queue of its own, without limits, in front of the overlay: the text renderer holds
        // each subtitle until the picture passed it, and that must hold no stream's own thread.
        // Once a stream was switched away from, its flushes no longer pass the selector, and a
        // seek would wait for a thread held there for good. Subtitles are small; what is queued
        // of a stream switched away from is dropped at the switch (SwitchSubtitles).
        GstElement *queue = gst_element_factory_make("queue", "Subtitle Queue");
        if (queue) {
            g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", guint64{0}, nullptr);
            if (gst_bin_add(bin_, queue) && gst_element_link_pads(queue, "src", overlay_.get(), "subtitle_sink")) {
                // The text renderer passes a subtitle stream's tags on into the video stream. While
                // a seek flushes the video, that is refused, and the refusal fails the next
                // subtitle buffer: the overlay then stops rendering subtitles for good. The
                // subtitle stream's tags mean nothing to the picture, so they stop here.
                GstRef<GstPad> queueOut(gst_element_get_static_pad(queue, "src"));
                if (queueOut)
                    gst_pad_add_probe(queueOut.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, DropTags, nullptr, nullptr);
                gst_element_sync_state_with_parent(queue);
                target.reset(gst_element_get_static_pad(queue, "sink"));
                textQueue_ = GstRef<GstElement>(GST_ELEMENT(gst_object_ref(queue)));
            } else if (GST_OBJECT_PARENT(queue)) {
                gst_bin_remove(bin_, queue);
            } else {
                gst_object_unref(gst_object_ref_sink(queue));
            }
        }
        if (!target) target.reset(gst_element_get_static_pad(overlay_.get(), "subtitle_sink"));
    } else if (noVideo) {
        target.reset(MakeSinkFor(StreamOther));
    }
    if (target) gst_pad_link(out.get(), target.get());
}

void StreamRouter::Count(int32_t kind) {
    switch (KindIndex(kind)) {
    case StreamVideo:
        ++counts_.video;
        break;
    case StreamAudio:
        ++counts_.audio;
        break;
    default:
        ++counts_.other;
        break;
    }
}

void StreamRouter::RouteSelectable(GstPad *pad, const std::string &name) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++counts_.exposed;
        const int32_t kind = StreamKindOfPad(pad);
        if (kind == StreamVideo) layout_.Watch(pad);
        GstElement *selector = SelectorFor(kind);
        GstPad *input = selector ? gst_element_request_pad_simple(selector, "sink_%u") : nullptr;
        if (input) {
            GstRef<GstPad> owned(input);
            if (GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, input))) {
                // The first stream of each kind plays until another is chosen.
                GstPad *active = nullptr;
                g_object_get(selector, "active-pad", &active, nullptr);
                if (active) gst_object_unref(active);
                else g_object_set(selector, "active-pad", input, nullptr);
                streams_.AddDecoded(pad, selector, input, name);
                Count(kind);
            } else {
                gst_element_release_request_pad(selector, input);
            }
        }
    }
    if (changed_) changed_();
}

void StreamRouter::ListUndecodable(GstPad *pad, const GstCaps *caps) {
    streams_.AddUndecodable(pad, caps);
    if (changed_) changed_();
}

bool StreamRouter::LinkVideo(GstPad *pad) {
    bool linked = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++counts_.exposed;
        layout_.Watch(pad);
        GstRef<GstPad> sink(MakeSinkFor(StreamVideo));
        linked = sink && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, sink.get()));
        if (linked) Count(StreamVideo);
    }
    if (changed_) changed_();
    return linked;
}

bool StreamRouter::LinkAudio(GstPad *pad) {
    bool linked = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++counts_.exposed;
        GstRef<GstPad> sink(MakeSinkFor(StreamAudio));
        linked = sink && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, sink.get()));
        if (linked) Count(StreamAudio);
    }
    if (changed_) changed_();
    return linked;
}

void StreamRouter::MarkComplete() {
    {
        // Called before the source lets its streams flow: whatever links remain are made now.
        std::lock_guard<std::mutex> lock(lock_);
        LinkSubtitlesLocked(true);
        counts_.complete = true;
    }
    if (changed_) changed_();
}

void StreamRouter::SettleSubtitles() {
    std::lock_guard<std::mutex> lock(lock_);
    LinkSubtitlesLocked(true);
}

namespace {

// A switch's flush of what the queue in front of the overlay holds, with the block it lifts.
struct QueuedSubtitlesFlush {
    GstRef<GstPad> out;  // the selector's
    GstRef<GstPad> in;   // the queue's
    gulong block = 0;
};

void FlushQueuedSubtitles(GstElement *, gpointer data) {
    auto *flush = static_cast<QueuedSubtitlesFlush *>(data);
    gst_pad_send_event(flush->in.get(), gst_event_new_flush_start());
    gst_pad_send_event(flush->in.get(), gst_event_new_flush_stop(FALSE));
    // The flush took the segment from the queue: what passes next is timed as before.
    if (GstEvent *segment = gst_pad_get_sticky_event(flush->out.get(), GST_EVENT_SEGMENT, 0))
        gst_pad_send_event(flush->in.get(), segment);
    if (flush->block) gst_pad_remove_probe(flush->out.get(), flush->block);
}

}  // namespace

void StreamRouter::SwitchSubtitles(const std::function<void()> &choose) {
    GstRef<GstElement> selector, queue;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (selectors_[StreamOther])
            selector = GstRef<GstElement>(GST_ELEMENT(gst_object_ref(selectors_[StreamOther].get())));
        if (textQueue_) queue = GstRef<GstElement>(GST_ELEMENT(gst_object_ref(textQueue_.get())));
    }
    GstRef<GstPad> out(selector ? gst_element_get_static_pad(selector.get(), "src") : nullptr);
    GstRef<GstPad> in(queue ? gst_element_get_static_pad(queue.get(), "sink") : nullptr);
    if (!out || !in) {
        choose();
        return;
    }
    // Nothing passes the selector until the flush is done: no subtitle of the stream switched to
    // is lost to it, and no stream's thread meets it.
    const gulong block = gst_pad_add_probe(
        out.get(), GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM, [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_OK; },
        nullptr, nullptr);
    GstPad *before = nullptr;
    g_object_get(selector.get(), "active-pad", &before, nullptr);
    choose();
    GstPad *after = nullptr;
    g_object_get(selector.get(), "active-pad", &after, nullptr);
    const bool switched = before != after;
    if (before) gst_object_unref(before);
    if (after) gst_object_unref(after);
    // Choosing the stream already chosen keeps what is queued: a file read ahead sends its
    // subtitles no second time.
    if (!switched) {
        if (block) gst_pad_remove_probe(out.get(), block);
        return;
    }
    // What the queue and the text renderer hold of the stream switched away from goes; the
    // running time stays. On a thread of GStreamer's, not the caller's: the flush waits for the
    // queue's thread, which a paused overlay may hold (re-plugging for the new stream's caps
    // while the picture waits in preroll) until the channel plays or stops.
    auto *flush = new QueuedSubtitlesFlush{std::move(out), std::move(in), block};
    gst_element_call_async(queue.get(), FlushQueuedSubtitles, flush,
                           [](gpointer data) { delete static_cast<QueuedSubtitlesFlush *>(data); });
}

bool StreamRouter::HasSubtitleOverlay() const {
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<bool>(overlay_);
}

void StreamRouter::SetSubtitlesShown(bool shown) {
    GstRef<GstElement> overlay;
    {
        std::lock_guard<std::mutex> lock(lock_);
        subtitlesShown_ = shown;
        if (overlay_) overlay = GstRef<GstElement>(GST_ELEMENT(gst_object_ref(overlay_.get())));
    }
    // Outside the lock: the overlay takes its own and may re-plug its renderer.
    if (overlay) g_object_set(overlay.get(), "silent", shown ? FALSE : TRUE, nullptr);
}

StreamRouter::Counts StreamRouter::Tally() const {
    std::lock_guard<std::mutex> lock(lock_);
    return counts_;
}

void StreamRouter::Reset() {
    std::lock_guard<std::mutex> lock(lock_);
    for (GstRef<GstElement> &s : selectors_) s.reset();
    overlay_.reset();
    textQueue_.reset();
}

}  // namespace strevo
