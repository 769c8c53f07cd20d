// MediaGraph: one channel's GstPipeline with what the channel code asks of it: building from a
// URI, run/pause/stop, duration and position in media time (100 ns), seeking, rate, volume and
// balance, and the bus state recorded by a sync handler (Core runs no main loop).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <gst/gst.h>

#include "api/status.h"
#include "graph/gst_ref.h"
#include "graph/stereo_layout_probe.h"
#include "graph/streams.h"

namespace strevo {

// Media time: 100-nanosecond units.
inline constexpr int64_t kMediaTimePerSecond = 10'000'000;

class MediaGraph {
public:
    // A new, empty pipeline with its bus handler installed; null when GStreamer cannot make one.
    static std::unique_ptr<MediaGraph> Create();
    ~MediaGraph();
    MediaGraph(const MediaGraph &) = delete;
    MediaGraph &operator=(const MediaGraph &) = delete;

    GstBin *Bin() const { return GST_BIN(pipeline_.get()); }
    GstElement *Pipeline() const { return pipeline_.get(); }

    // Renders the file behind uri into the pipeline and prerolls it (PAUSED), waiting at most
    // timeoutMs. Video goes to the renderer element already in the pipeline (see
    // MarkRendererElement) or to a default video sink; audio to the audio chain. Returns S_OK,
    // VFW_S_AUDIO_NOT_RENDERED / VFW_S_VIDEO_NOT_RENDERED when a stream had no decoder, or a
    // failure (error, nothing playable, time-out).
    Status RenderUri(const std::string &uri, int timeoutMs);

    // IMediaControl: Run = PLAYING, Pause and Stop = PAUSED (a stopped graph keeps its position
    // and stays prerolled). A state change still in progress counts as accepted.
    Status Run();
    Status Pause();
    Status Stop();

    // IMediaSeeking, in media time. Each false/negative when the pipeline cannot answer.
    bool GetDuration(int64_t *mediaTime) const;
    bool GetPosition(int64_t *mediaTime) const;
    // Flushing, accurate seek to mediaTime at the current rate; waits (bounded) for the new
    // position to preroll.
    Status SetPosition(int64_t mediaTime);
    // Flushing seek at the current position with the new rate (positive and finite only).
    Status SetRate(double rate);
    double Rate() const;

    // IBasicAudio. HasAudio is false until an audio stream was linked to the audio chain.
    bool HasAudio() const;
    // Volume in hundredths of a dB (-10000 silence .. 0), balance -10000..10000.
    Status SetVolume(int32_t volume);
    Status SetBalance(int32_t balance);

    // The values last given to SetVolume / SetBalance, after clamping.
    int32_t Volume() const;
    int32_t Balance() const;

    // Stops the pipeline (NULL) and removes every element from it, so each releases what it holds.
    void RemoveAllElements();

    // Bus bookkeeping (read by tests and by the channel code).
    bool ReachedEndOfStream() const;
    // True when the host offers a working audio output; probed once per process.
    static bool AudioOutputAvailable();

    // The file's selectable streams, fed by the bus handler.
    StreamSelection &Streams() { return streams_; }
    // The stereo layout of the first video stream, whatever renderer shows it.
    StereoLayoutProbe &Layout() { return layout_; }
    // Links a stream from another source (a capture device) the way a file's video or audio
    // stream is linked.
    void LinkVideoStream(GstPad *pad) { LinkVideo(pad); }
    void LinkAudioStream(GstPad *pad) { LinkAudio(pad); }

private:
    MediaGraph() = default;
    static GstBusSyncReply OnBusMessage(GstBus *bus, GstMessage *message, gpointer self);
    static void OnPadAdded(GstElement *decodebin, GstPad *pad, gpointer self);
    void LinkVideo(GstPad *pad);
    void LinkAudio(GstPad *pad);
    bool LinkToNewSink(GstPad *pad, GstElement *sinkChain);
    int LinkedStreams() const;
    int ExposedPads() const;
    // Adds a uridecodebin3 for uri, its pads handled by OnPadAdded; null when it cannot.
    GstElement *AddSource(const std::string &uri);
    void NotifyLinked();
    void ApplyAudioSettingsLocked();

    GstRef<GstElement> pipeline_;

    // Written by the bus sync handler on any thread, read by the channel code: under busLock_.
    mutable std::mutex busLock_;
    std::condition_variable busChanged_;
    bool error_ = false;
    std::string errorText_;
    bool eos_ = false;
    bool missingAudioDecoder_ = false;
    bool missingVideoDecoder_ = false;
    std::chrono::steady_clock::time_point lastLink_{};  // last pad exposed or linked
    int streamsSelected_ = -1;  // streams decodebin3 chose to output; -1 until it said

    // Streams linked by the pad-added handler (streaming thread) and the audio chain's controls;
    // under linkLock_.
    mutable std::mutex linkLock_;
    int linkedVideo_ = 0;
    int linkedAudio_ = 0;
    int linkedOther_ = 0;
    int exposedPads_ = 0;
    GstRef<GstElement> volume_;
    GstRef<GstElement> panorama_;
    int32_t volumeValue_ = 0;
    int32_t balanceValue_ = 0;
    double rate_ = 1.0;

    StreamSelection streams_;  // collection and selection of the file's streams
    StereoLayoutProbe layout_;  // watches the first decoded video pad
};

// Marks an element as a renderer waiting for the file's video: it enters the bin under name with
// its state locked, so an unconnected renderer never holds up the preroll. The pad-added handler
// links the first video stream to it and lets it follow the pipeline's state.
bool AddRendererElement(GstBin *graph, GstElement *element, const char *name);
// Asks for a colour-space converter in front of the renderer element (for renderers that take
// only some raw formats).
void MarkRendererNeedsConverter(GstElement *element);
// The renderer element in the graph that still waits for video, with a new reference, or null.
GstElement *FindWaitingRenderer(GstBin *graph);

}  // namespace strevo
