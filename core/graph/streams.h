// The selectable streams of a file channel: every stream the file's source exposed, decoded ones
// with the stream selector they are routed through, and streams no decoder takes; which are
// playing, and switching. Plus the walk over a pipeline's elements that the filter exports list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gst/gst.h>

#include "base/gst_ref.h"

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

// The kind of what caps describe.
int32_t StreamKindOfCaps(const GstCaps *caps);
// The kind of what a pad carries (its current caps, else what it can do).
int32_t StreamKindOfPad(GstPad *pad);

// Streams of one kind that all reach their sink, one of them heard or seen at a time (a pair's
// two files' sounds, mixed): what a selector's active pad is for streams behind one selector.
class StreamChooser {
public:
    virtual ~StreamChooser() = default;
    // Makes the stream leaving through pad the one that plays; the others go quiet.
    virtual void Choose(GstPad *pad) = 0;
    virtual bool Chosen(GstPad *pad) const = 0;
};

// Lives in the channel's graph. The graph's routing adds streams on a streaming thread; the exports
// read and switch on the application's thread. Everything is under lock_.
class StreamSelection {
public:
    StreamSelection() = default;
    StreamSelection(const StreamSelection &) = delete;
    StreamSelection &operator=(const StreamSelection &) = delete;

    // A decoded stream leaving through pad, routed to selector's selectorPad; both null for a
    // stream linked straight to its sink (it is always playing). name, when not empty, is the name
    // it is listed under instead of one made from its tags.
    void AddDecoded(GstPad *pad, GstElement *selector, GstPad *selectorPad, const std::string &name = {});
    // A decoded stream that chooser switches on and off.
    void AddChosen(GstPad *pad, std::shared_ptr<StreamChooser> chooser, const std::string &name = {});
    // A stream no decoder takes (caps: what it carries): listed, never playing.
    void AddUndecodable(GstPad *pad, const GstCaps *caps);

    // The channel's source offers its streams for selection (a file does; capture devices do not).
    void Offer();
    bool Offered() const;

    // Number of streams listed; 0 before any.
    int32_t Count() const;
    // The stream at index; false when index is outside the list.
    bool Describe(int32_t index, StreamDescription *out) const;
    // Makes the stream at index the one playing in place of the playing stream of its kind (the
    // others stay). False for an index outside the list or a stream that cannot play.
    bool Enable(int32_t index);

    // The index of the stream leaving through pad; -1 when it is not listed.
    int32_t IndexOfPad(GstPad *pad) const;
    // The kind of the stream at index; StreamNone outside the list.
    int32_t KindAt(int32_t index) const;
    // Whether the selected subtitle stream is shown. While it is not, no subtitle stream (kind
    // StreamOther, routed through a selector) is reported as playing.
    void SetTextShown(bool shown);
    bool TextShown() const;

    // Forgets every stream and the elements they were routed through.
    void Clear();

private:
    struct Entry {
        GstRef<GstPad> pad;
        GstMini<GstCaps> caps;  // set for undecodable streams
        GstRef<GstElement> selector;
        GstRef<GstPad> selectorPad;
        std::shared_ptr<StreamChooser> chooser;  // instead of a selector
        int32_t kind = StreamNone;
        bool decoded = false;
        std::string name;  // given name; empty: made from the tags
    };
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    bool offered_ = false;
    bool textShown_ = true;
};

// A readable name from the title, language and codec tags the pad's stream carries ("Commentary -
// French - Vorbis"); caps describe the codec when no tag does. Empty when nothing is known.
std::string StreamDisplayName(GstPad *pad, const GstCaps *caps);

// Walks every element of the pipeline, depth first, each bin before its children and children in
// the order they were added, calling visit(index, element) with indexes from 0. visit returns
// false to stop. Returns how many elements were visited.
int32_t WalkElements(GstBin *pipeline, const std::function<bool(int32_t, GstElement *)> &visit);

}  // namespace strevo
