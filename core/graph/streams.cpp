// Stream selection over decodebin3's stream collection, and the pipeline walk of the filter exports.
#include "graph/streams.h"

#include <gst/pbutils/pbutils.h>
#include <gst/tag/tag.h>

#include <algorithm>
#include <memory>

namespace strevo {

namespace {

using GStr = std::unique_ptr<gchar, GFreeDeleter>;

// A string tag of the list, or null.
GStr StringTag(const GstTagList *tags, const char *tag) {
    gchar *value = nullptr;
    if (tags && gst_tag_list_get_string(tags, tag, &value) && value && *value) return GStr(value);
    g_free(value);
    return nullptr;
}

bool SameKind(GstStream *a, GstStream *b) { return StreamKindOf(a) == StreamKindOf(b); }

}  // namespace

int32_t StreamKindOf(GstStream *stream) {
    if (!stream) return StreamNone;
    const GstStreamType type = gst_stream_get_stream_type(stream);
    if (type & GST_STREAM_TYPE_VIDEO) return StreamVideo;
    if (type & GST_STREAM_TYPE_AUDIO) return StreamAudio;
    if (type & (GST_STREAM_TYPE_TEXT | GST_STREAM_TYPE_CONTAINER)) return StreamOther;
    // Unknown type: a stream that names caps still has a media type of some other kind.
    GstMini<GstCaps> caps(gst_stream_get_caps(stream));
    return caps && !gst_caps_is_empty(caps.get()) ? StreamOther : StreamNone;
}

std::string StreamDisplayName(GstStream *stream) {
    if (!stream) return {};
    GstMini<GstTagList> tags(gst_stream_get_tags(stream));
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
    if (!codec) {
        GstMini<GstCaps> caps(gst_stream_get_caps(stream));
        if (caps && !gst_caps_is_empty(caps.get()) && !gst_caps_is_any(caps.get()))
            codec.reset(gst_pb_utils_get_codec_description(caps.get()));
    }
    if (codec) parts.emplace_back(codec.get());

    std::string name;
    for (const std::string &part : parts) {
        if (!name.empty()) name += " - ";
        name += part;
    }
    return name;
}

void StreamSelection::OnBusMessage(GstMessage *message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STREAM_COLLECTION: {
        GstStreamCollection *collection = nullptr;
        gst_message_parse_stream_collection(message, &collection);
        if (!collection) return;
        std::lock_guard<std::mutex> lock(lock_);
        collection_.reset(collection);
        GstObject *src = GST_MESSAGE_SRC(message);
        owner_.reset(src && GST_IS_ELEMENT(src) ? GST_ELEMENT(gst_object_ref(src)) : nullptr);
        break;
    }
    case GST_MESSAGE_STREAMS_SELECTED: {
        std::vector<std::string> ids;
        const guint n = gst_message_streams_selected_get_size(message);
        for (guint i = 0; i < n; ++i) {
            GstRef<GstStream> stream(gst_message_streams_selected_get_stream(message, i));
            const gchar *id = stream ? gst_stream_get_stream_id(stream.get()) : nullptr;
            if (id) ids.emplace_back(id);
        }
        std::lock_guard<std::mutex> lock(lock_);
        // While our own request is on its way, only its confirmation counts: an older report
        // would bring back the streams just switched off.
        if (pendingSeqnum_ != GST_SEQNUM_INVALID && gst_message_get_seqnum(message) != pendingSeqnum_)
            return;
        pendingSeqnum_ = GST_SEQNUM_INVALID;
        selected_ = std::move(ids);
        break;
    }
    default:
        break;
    }
}

int32_t StreamSelection::Count() const {
    std::lock_guard<std::mutex> lock(lock_);
    return collection_ ? static_cast<int32_t>(gst_stream_collection_get_size(collection_.get())) : 0;
}

bool StreamSelection::Describe(int32_t index, StreamDescription *out) const {
    std::lock_guard<std::mutex> lock(lock_);
    if (!collection_ || index < 0 ||
        static_cast<guint>(index) >= gst_stream_collection_get_size(collection_.get()))
        return false;
    GstStream *stream = gst_stream_collection_get_stream(collection_.get(), static_cast<guint>(index));
    if (!stream) return false;
    out->kind = StreamKindOf(stream);
    out->name = StreamDisplayName(stream);
    const gchar *id = gst_stream_get_stream_id(stream);
    out->enabled = id && std::find(selected_.begin(), selected_.end(), id) != selected_.end();
    return true;
}

bool StreamSelection::Enable(int32_t index) {
    GstRef<GstElement> owner;
    GList *request = nullptr;
    std::vector<std::string> wanted;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!collection_ || !owner_ || index < 0) return false;
        const guint size = gst_stream_collection_get_size(collection_.get());
        if (static_cast<guint>(index) >= size) return false;
        GstStream *target = gst_stream_collection_get_stream(collection_.get(), static_cast<guint>(index));
        const gchar *targetId = target ? gst_stream_get_stream_id(target) : nullptr;
        if (!targetId) return false;
        // Keep every selected stream of another kind; the target replaces those of its kind.
        for (guint i = 0; i < size; ++i) {
            GstStream *s = gst_stream_collection_get_stream(collection_.get(), i);
            const gchar *id = s ? gst_stream_get_stream_id(s) : nullptr;
            if (!id) continue;
            const bool isTarget = i == static_cast<guint>(index);
            const bool keep = std::find(selected_.begin(), selected_.end(), id) != selected_.end() &&
                              !SameKind(s, target);
            if (isTarget || keep) wanted.emplace_back(id);
        }
        owner = GstRef<GstElement>(GST_ELEMENT(gst_object_ref(owner_.get())));
    }
    for (const std::string &id : wanted) request = g_list_append(request, const_cast<char *>(id.c_str()));
    GstEvent *event = gst_event_new_select_streams(request);  // copies the ids
    g_list_free(request);
    const uint32_t seqnum = gst_event_get_seqnum(event);
    {
        // Recorded before sending: the confirmation may come back on another thread at once.
        std::lock_guard<std::mutex> lock(lock_);
        pendingSeqnum_ = seqnum;
        selected_ = wanted;
    }
    // No lock is held while the element handles the request.
    if (gst_element_send_event(owner.get(), event)) return true;
    std::lock_guard<std::mutex> lock(lock_);
    if (pendingSeqnum_ == seqnum) pendingSeqnum_ = GST_SEQNUM_INVALID;
    return false;
}

void StreamSelection::Clear() {
    GstRef<GstStreamCollection> collection;
    GstRef<GstElement> owner;
    std::lock_guard<std::mutex> lock(lock_);
    collection = std::move(collection_);
    owner = std::move(owner_);
    selected_.clear();
    pendingSeqnum_ = GST_SEQNUM_INVALID;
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
            if (GST_IS_BIN(child.get())) walk(GST_BIN(child.get()));
        }
    };
    if (pipeline) walk(pipeline);
    return index;
}

}  // namespace strevo
