// The selectable streams of a file channel: the stream collection its decodebin3 posts, which of
// them are selected, and switching; plus the walk over a pipeline's elements that the filter
// exports list.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gst/gst.h>

#include "graph/gst_ref.h"

namespace strevo {

// Stream kinds as callers see them.
enum StreamKind : int32_t {
    StreamNone = 0,   // the stream has no media type
    StreamVideo = 1,
    StreamAudio = 2,
    StreamOther = 3,  // text and anything else
};

struct StreamDescription {
    int32_t kind = StreamNone;
    std::string name;  // empty when the stream has no title, language or codec to tell
    bool enabled = false;
};

// Lives in the channel's graph. The bus sync handler feeds it on whatever thread posts; the
// exports read and switch it on the application's thread. Everything is under lock_.
class StreamSelection {
public:
    StreamSelection() = default;
    StreamSelection(const StreamSelection &) = delete;
    StreamSelection &operator=(const StreamSelection &) = delete;

    // Takes what it needs from a bus message (stream collections, selections); never blocks.
    void OnBusMessage(GstMessage *message);

    // Number of streams in the current collection; 0 before one was posted.
    int32_t Count() const;
    // The stream at index; false when index is outside the collection.
    bool Describe(int32_t index, StreamDescription *out) const;
    // Selects the stream at index in place of the selected stream of its kind (the others stay).
    // True when the element that owns the collection accepted the request.
    bool Enable(int32_t index);

    // Forgets the collection and the element that posted it.
    void Clear();

private:
    mutable std::mutex lock_;
    GstRef<GstStreamCollection> collection_;
    GstRef<GstElement> owner_;            // the element that posted the collection (decodebin3)
    std::vector<std::string> selected_;   // stream ids selected now, or just asked for
    uint32_t pendingSeqnum_ = GST_SEQNUM_INVALID;  // our request not yet confirmed
};

// The kind of a stream (StreamKind) from its type and caps.
int32_t StreamKindOf(GstStream *stream);
// A readable name from the stream's title, language and codec: "Commentary - French - Vorbis".
// Empty when none of them is known.
std::string StreamDisplayName(GstStream *stream);

// Walks every element of the pipeline, depth first, each bin before its children and children in
// the order they were added, calling visit(index, element) with indexes from 0. visit returns
// false to stop. Returns how many elements were visited.
int32_t WalkElements(GstBin *pipeline, const std::function<bool(int32_t, GstElement *)> &visit);

}  // namespace strevo
