// Routes a channel's decoded streams to their sinks: video to the renderer waiting in the pipeline
// (or, without one, the default video sink), audio to the audio chain, subtitles and anything else
// to the subtitle overlay in front of the video sink (or, without video, a sink that consumes
// them). The streams of a file pass through one stream selector per kind, so any of them can be
// switched to while the file plays; a capture device's stream is linked straight.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <gst/gst.h>

#include "base/gst_ref.h"
#include "graph/audio_chain.h"
#include "graph/stereo_layout_probe.h"
#include "graph/streams.h"

namespace strevo {

class StreamRouter {
public:
    // audio, streams, layout: the graph's; bin: the pipeline; changed: called after each pad was
    // handled.
    StreamRouter(AudioControls &audio, StreamSelection &streams, StereoLayoutProbe &layout)
        : audio_(audio), streams_(streams), layout_(layout) {}
    void Attach(GstBin *bin, std::function<void()> changed) {
        bin_ = bin;
        changed_ = std::move(changed);
    }

    // A decoded stream of the file: joins the stream selector of its kind (made, with its sink, for
    // the kind's first stream) and is listed, under name when it is not empty. Safe on any thread.
    void RouteSelectable(GstPad *pad, const std::string &name = {});
    // A stream no decoder takes: listed only.
    void ListUndecodable(GstPad *pad, const GstCaps *caps);
    // A capture device's video or audio, linked straight to the renderer / audio chain.
    bool LinkVideo(GstPad *pad);
    bool LinkAudio(GstPad *pad);

    // The source said it exposes no more streams. Subtitles of a file without video go to a sink
    // that consumes them.
    void MarkComplete();
    // The same for a source that never says so, once its streams are taken as they are.
    void SettleSubtitles();

    // Runs choose (which makes another subtitle stream the selector's active one) and, when the
    // stream changed, drops what was queued of the stream before (on a GStreamer thread, so the
    // caller never waits for a streaming thread), so the new stream's subtitles show from its
    // next one on.
    void SwitchSubtitles(const std::function<void()> &choose);

    // Whether the file's video goes through the subtitle overlay (subtitle files can join then).
    bool HasSubtitleOverlay() const;
    // Shows or hides what the subtitle overlay draws (its "silent" property); kept for an overlay
    // made later.
    void SetSubtitlesShown(bool shown);

    // Streams handled so far (exposed), and those that reached a sink, per kind.
    struct Counts {
        bool complete = false;
        int exposed = 0;
        int video = 0, audio = 0, other = 0;
        int linked() const { return video + audio + other; }
    };
    Counts Tally() const;

    // Forgets the selectors (before the graph is torn down).
    void Reset();

private:
    // The kind's selector, made with its sink on first use; null when that failed.
    GstElement *SelectorFor(int32_t kind);
    // The element the kind's stream goes to: the renderer (behind a converter when it wants one),
    // the default video sink, the audio chain or a consuming sink; added and brought to the
    // pipeline's state. Its "sink" pad is returned with a reference; null when nothing can take it.
    // overlaid: a file's video, which passes the subtitle overlay on its way (after the converter).
    GstPad *MakeSinkFor(int32_t kind, bool overlaid = false);
    // A capsfilter of formats in front of downstream (the overlay), added to the bin; null on
    // failure. Called with lock_ held.
    GstElement *InsertFormatsFilterLocked(GstElement *downstream, GstCaps *formats);
    // Puts the subtitle overlay in front of downstream (in the bin, not yet in the pipeline's
    // state); null when it cannot be had. Called with lock_ held.
    GstElement *InsertOverlayLocked(GstElement *downstream);
    // Links the subtitle selector to the overlay, or, with noVideo, to a consuming sink, when it
    // waits for either. Called with lock_ held.
    void LinkSubtitlesLocked(bool noVideo);
    // Adds element to the bin in the pipeline's state; takes the floating reference.
    bool AddRunning(GstElement *element);
    void Count(int32_t kind);

    AudioControls &audio_;
    StreamSelection &streams_;
    StereoLayoutProbe &layout_;  // told about every decoded video stream; it watches the first
    GstBin *bin_ = nullptr;  // the pipeline, owned by the graph
    std::function<void()> changed_;

    mutable std::mutex lock_;  // guards what follows; routing runs on streaming threads
    GstRef<GstElement> selectors_[4];
    GstRef<GstElement> overlay_;  // the subtitle overlay in front of a file's video sink
    GstRef<GstElement> textQueue_;  // the queue between the subtitle selector and the overlay
    bool subtitlesShown_ = true;
    Counts counts_;
};

}  // namespace strevo
