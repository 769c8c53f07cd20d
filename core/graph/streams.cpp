// Stream listing and switching over the graph's stream selectors, and the pipeline walk of the
// filter exports.
#include "graph/streams.h"

#include <gst/pbutils/pbutils.h>
#include <gst/tag/tag.h>

#include <algorithm>
#include <memory>

namespace strevo {

namespace {

using GStr = std::unique_ptr<gchar, GFreeDeleter>;

bool StartsWith(const char *s, const char *prefix) {
    return s && g_str_has_prefix(s, prefix);
}

// Every tag the pad's sticky tag events carry (stream and global ones), merged; null without any.
GstTagList *StickyTags(GstPad *pad) {
    GstTagList *merged = nullptr;
    for (guint i = 0;; ++i) {
        GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_TAG, i);
        if (!event) break;
        GstTagList *tags = nullptr;
        gst_event_parse_tag(event, &tags);  // borrowed from the event
        if (tags) {
            GstTagList *next = gst_tag_list_merge(merged, tags, GST_TAG_MERGE_KEEP);
            if (merged) gst_tag_list_unref(merged);
            merged = next;
        }
        gst_event_unref(event);
    }
    return merged;
}

// The next pad upstream of pad: a ghost pad's target, the element's input behind an output, the
// peer of an input. Null at the source. The caller owns the result.
GstPad *Upstream(GstPad *pad) {
    if (GST_IS_GHOST_PAD(pad)) return gst_ghost_pad_get_target(GST_GHOST_PAD(pad));
    if (GST_PAD_IS_SINK(pad)) return gst_pad_get_peer(pad);
    GstPad *input = nullptr;
    GstIterator *it = gst_pad_iterate_internal_links(pad);
    if (!it) return nullptr;
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(it, &item) == GST_ITERATOR_OK)
        input = GST_PAD(g_value_dup_object(&item));
    g_value_unset(&item);
    gst_iterator_free(it);
    return input;
}

// The tags of the stream leaving through pad: the first tags found walking upstream from it. A
// stream that is not playing may not have sent its tags through the decoder yet; the demuxer's
// output has them.
GstTagList *PadTags(GstPad *pad) {
    GstRef<GstPad> at(GST_PAD(gst_object_ref(pad)));
    for (int step = 0; at && step < 32; ++step) {
        if (GstTagList *tags = StickyTags(at.get())) return tags;
        at.reset(Upstream(at.get()));
    }
    return nullptr;
}

// A string tag of the list, or null.
GStr StringTag(const GstTagList *tags, const char *tag) {
    gchar *value = nullptr;
    if (tags && gst_tag_list_get_string(tags, tag, &value) && value && *value) return GStr(value);
    g_free(value);
    return nullptr;
}

}  // namespace

int32_t StreamKindOfCaps(const GstCaps *caps) {
    if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return StreamNone;
    const char *type = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    if (StartsWith(type, "video/") || StartsWith(type, "image/")) return StreamVideo;
    if (StartsWith(type, "audio/")) return StreamAudio;
    return StreamOther;
}

int32_t StreamKindOfPad(GstPad *pad) {
    if (!pad) return StreamNone;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const int32_t kind = StreamKindOfCaps(caps);
    if (caps) gst_caps_unref(caps);
    return kind;
}

std::string StreamDisplayName(GstPad *pad, const GstCaps *caps) {
    GstMini<GstTagList> tags(pad ? PadTags(pad) : nullptr);
    std::vector<std::string> parts;

    if (GStr title = StringTag(tags.get(), GST_TAG_TITLE)) parts.emplace_back(title.get());

    GStr languageName = StringTag(tags.get(), GST_TAG_LANGUAGE_NAME);
    if (languageName) {
        parts.emplace_back(languageName.get());
    } else if (GStr code = StringTag(tags.get(), GST_TAG_LANGUAGE_CODE)) {
        const gchar *name = gst_tag_get_language_name(code.get());  // static string or null
        parts.emplace_back(name ? name : code.get());
    }

    GStr codec;
    for (const char *tag : {GST_TAG_VIDEO_CODEC, GST_TAG_AUDIO_CODEC, GST_TAG_SUBTITLE_CODEC,
                            GST_TAG_CODEC}) {
        if ((codec = StringTag(tags.get(), tag))) break;
    }
    if (!codec && caps && !gst_caps_is_empty(caps) && !gst_caps_is_any(caps))
        codec.reset(gst_pb_utils_get_codec_description(caps));
    if (codec) parts.emplace_back(codec.get());

    std::string name;
    for (const std::string &part : parts) {
        if (!name.empty()) name += " - ";
        name += part;
    }
    return name;
}

void StreamSelection::AddDecoded(GstPad *pad, GstElement *selector, GstPad *selectorPad, const std::string &name) {
    Entry entry;
    entry.name = name;
    entry.pad = GstRef<GstPad>(GST_PAD(gst_object_ref(pad)));
    if (selector) entry.selector = GstRef<GstElement>(GST_ELEMENT(gst_object_ref(selector)));
    if (selectorPad) entry.selectorPad = GstRef<GstPad>(GST_PAD(gst_object_ref(selectorPad)));
    entry.kind = StreamKindOfPad(pad);
    entry.decoded = true;
    std::lock_guard<std::mutex> lock(lock_);
    entries_.push_back(std::move(entry));
}

void StreamSelection::AddChosen(GstPad *pad, std::shared_ptr<StreamChooser> chooser, const std::string &name) {
    Entry entry;
    entry.name = name;
    entry.pad = GstRef<GstPad>(GST_PAD(gst_object_ref(pad)));
    entry.chooser = std::move(chooser);
    entry.kind = StreamKindOfPad(pad);
    entry.decoded = true;
    std::lock_guard<std::mutex> lock(lock_);
    entries_.push_back(std::move(entry));
}

int32_t StreamSelection::IndexOfPad(GstPad *pad) const {
    std::lock_guard<std::mutex> lock(lock_);
    for (size_t i = 0; i < entries_.size(); ++i)
        if (pad && entries_[i].pad.get() == pad) return static_cast<int32_t>(i);
    return -1;
}

void StreamSelection::AddUndecodable(GstPad *pad, const GstCaps *caps) {
    Entry entry;
    if (pad) entry.pad = GstRef<GstPad>(GST_PAD(gst_object_ref(pad)));
    if (caps) entry.caps = GstMini<GstCaps>(gst_caps_copy(caps));
    entry.kind = StreamKindOfCaps(caps);
    std::lock_guard<std::mutex> lock(lock_);
    entries_.push_back(std::move(entry));
}

void StreamSelection::Offer() {
    std::lock_guard<std::mutex> lock(lock_);
    offered_ = true;
}

bool StreamSelection::Offered() const {
    std::lock_guard<std::mutex> lock(lock_);
    return offered_;
}

int32_t StreamSelection::Count() const {
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int32_t>(entries_.size());
}

bool StreamSelection::Describe(int32_t index, StreamDescription *out) const {
    GstRef<GstPad> pad;
    GstMini<GstCaps> caps;
    GstRef<GstElement> selector;
    GstRef<GstPad> selectorPad;
    std::shared_ptr<StreamChooser> chooser;
    std::string name;
    bool hidden = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return false;
        const Entry &e = entries_[static_cast<size_t>(index)];
        name = e.name;
        hidden = e.kind == StreamOther && !textShown_;
        if (e.pad) pad = GstRef<GstPad>(GST_PAD(gst_object_ref(e.pad.get())));
        if (e.caps) caps = GstMini<GstCaps>(gst_caps_ref(e.caps.get()));
        if (e.selector) selector = GstRef<GstElement>(GST_ELEMENT(gst_object_ref(e.selector.get())));
        if (e.selectorPad) selectorPad = GstRef<GstPad>(GST_PAD(gst_object_ref(e.selectorPad.get())));
        chooser = e.chooser;
        out->kind = e.kind;
        out->enabled = e.decoded && !e.selector;  // linked straight to its sink
    }
    if (chooser) out->enabled = chooser->Chosen(pad.get()) && !hidden;
    // Asked outside the lock: the selector takes locks of its own.
    if (selector && selectorPad) {
        GstPad *active = nullptr;
        g_object_get(selector.get(), "active-pad", &active, nullptr);
        out->enabled = active == selectorPad.get() && !hidden;
        if (active) gst_object_unref(active);
    }
    out->name = name.empty() ? StreamDisplayName(pad.get(), caps.get()) : name;
    return true;
}

bool StreamSelection::Enable(int32_t index) {
    GstRef<GstElement> selector;
    GstRef<GstPad> selectorPad;
    std::shared_ptr<StreamChooser> chooser;
    GstRef<GstPad> pad;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return false;
        const Entry &e = entries_[static_cast<size_t>(index)];
        if (!e.decoded) return false;
        if (e.chooser) {
            chooser = e.chooser;
            pad = GstRef<GstPad>(GST_PAD(gst_object_ref(e.pad.get())));
        } else if (!e.selector) {
            return true;  // the only stream of its kind: it plays already
        } else {
            selector = GstRef<GstElement>(GST_ELEMENT(gst_object_ref(e.selector.get())));
            selectorPad = GstRef<GstPad>(GST_PAD(gst_object_ref(e.selectorPad.get())));
        }
    }
    if (chooser) {
        chooser->Choose(pad.get());
        return true;
    }
    // The selector passes the new stream from its next buffer on: heard or seen at once.
    g_object_set(selector.get(), "active-pad", selectorPad.get(), nullptr);
    return true;
}

int32_t StreamSelection::KindAt(int32_t index) const {
    std::lock_guard<std::mutex> lock(lock_);
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return StreamNone;
    return entries_[static_cast<size_t>(index)].kind;
}

void StreamSelection::SetTextShown(bool shown) {
    std::lock_guard<std::mutex> lock(lock_);
    textShown_ = shown;
}

bool StreamSelection::TextShown() const {
    std::lock_guard<std::mutex> lock(lock_);
    return textShown_;
}

void StreamSelection::Clear() {
    std::vector<Entry> gone;
    std::lock_guard<std::mutex> lock(lock_);
    gone.swap(entries_);
}

int32_t WalkElements(GstBin *pipeline, const std::function<bool(int32_t, GstElement *)> &visit) {
    int32_t index = 0;
    bool stop = false;
    // Children are kept newest first; the walk gives them in the order they were added.
    std::function<void(GstBin *)> walk = [&](GstBin *bin) {
        std::vector<GstRef<GstElement>> children;
        GST_OBJECT_LOCK(bin);
        for (GList *l = GST_BIN_CHILDREN(bin); l; l = l->next)
            children.emplace_back(GST_ELEMENT(gst_object_ref(l->data)));
        GST_OBJECT_UNLOCK(bin);
        std::reverse(children.begin(), children.end());
        for (const GstRef<GstElement> &child : children) {
            if (stop) return;
            if (!visit(index++, child.get())) {
                stop = true;
                return;
            }
            // The type check goes through GObject rather than GST_IS_BIN's inline read of the
            // class pointer: an element a streaming thread made is handed over under the bin's
            // lock, which ThreadSanitizer can't see inside GLib, so the inline read shows as a race.
            if (g_type_check_instance_is_a(reinterpret_cast<GTypeInstance *>(child.get()),
                                           GST_TYPE_BIN))
                walk(GST_BIN(child.get()));
        }
    };
    if (pipeline) walk(pipeline);
    return index;
}

}  // namespace strevo
