// MediaGraph: one channel's GstPipeline with what the channel code asks of it: run/pause/stop,
// duration and position in media time (100 ns), seeking and rate, volume and balance, the streams
// routed into it, and the bus state recorded by a sync handler (Core runs no main loop).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gst/gst.h>

#include "base/gst_ref.h"
#include "base/status.h"
#include "graph/audio_chain.h"
#include "graph/stereo_layout_probe.h"
#include "graph/stream_router.h"
#include "graph/streams.h"

namespace strevo {

// Media time: 100-nanosecond units.
inline constexpr int64_t kMediaTimePerSecond = 10'000'000;

// What the bus sync handler saw, as one consistent copy.
struct BusState {
    bool error = false;
    std::string errorText;
    bool eos = false;
    bool missingAudioDecoder = false;
    bool missingVideoDecoder = false;
    // What the first missing decoder of each kind would decode, as GStreamer names it
    // ("H.264 (Main Profile) decoder").
    std::string missingAudioText, missingVideoText;
    // The first error said no media format could be recognised in the data.
    bool typeNotFound = false;
    // Errors of optional sources (MarkOptional), which fail nothing else.
    uint32_t optionalErrors = 0;
};

class MediaGraph {
public:
    // A new, empty pipeline with its bus handler installed; null when GStreamer cannot make one.
    static std::unique_ptr<MediaGraph> Create();
    ~MediaGraph();
    MediaGraph(const MediaGraph &) = delete;
    MediaGraph &operator=(const MediaGraph &) = delete;

    GstBin *Bin() const { return GST_BIN(pipeline_.get()); }
    GstElement *Pipeline() const { return pipeline_.get(); }

    // IMediaControl: Run = PLAYING, Pause and Stop = PAUSED (a stopped graph keeps its position
    // and stays prerolled). A state change still in progress counts as accepted.
    Status Run();
    Status Pause();
    Status Stop();

    // IMediaSeeking, in media time. Each false when the pipeline cannot answer.
    bool GetDuration(int64_t *mediaTime) const;
    bool GetPosition(int64_t *mediaTime) const;
    // Flushing, accurate seek to mediaTime (>= 0) at the current rate; waits (bounded) for the new
    // position to preroll.
    Status SetPosition(int64_t mediaTime);
    // Flushing seek at the current position with the new rate (positive and finite only).
    Status SetRate(double rate);
    double Rate() const;

    // IBasicAudio: the audio chain's controls (HasAudio is false until an audio stream reached it).
    bool HasAudio() const { return audio_.HasAudio(); }
    Status SetVolume(int32_t volume) { return audio_.SetVolume(volume); }
    Status SetBalance(int32_t balance) { return audio_.SetBalance(balance); }
    int32_t Volume() const { return audio_.Volume(); }
    int32_t Balance() const { return audio_.Balance(); }
    // The audio chain's maker, for a graph that routes its sound itself.
    AudioControls &Audio() { return audio_; }

    // Where decoded streams go (renderer, audio chain, default sinks), and the file's selectable
    // streams.
    StreamRouter &Router() { return router_; }
    StreamSelection &Streams() { return streams_; }
    // The stereo layout of the first video stream, whatever renderer shows it.
    StereoLayoutProbe &Layout() { return layout_; }

    // Stops the pipeline (NULL) and removes every element from it, so each releases what it holds.
    void RemoveAllElements();

    // Makes the stream at index the one playing in place of the playing stream of its kind (see
    // StreamSelection::Enable); a subtitle stream chosen this way is shown, also after
    // ShowSubtitles(false).
    bool EnableStream(int32_t index);
    // Shows or hides the selected subtitle stream: the overlay draws nothing while hidden, the own
    // renderer hides what the last frame carried at once, and no subtitle stream is reported as
    // playing. Shown by default.
    void ShowSubtitles(bool shown);
    bool SubtitlesShown() const { return streams_.TextShown(); }

    // An element whose errors and missing plugins do not fail the graph (a subtitle file beside
    // the video): they only count in BusState::optionalErrors. Holds a reference until forgotten.
    void MarkOptional(GstElement *element);
    void ForgetOptional(GstElement *element);

    // Bus bookkeeping (read by the channel code and tests).
    BusState Bus() const;
    bool ReachedEndOfStream() const { return Bus().eos; }
    // Waits until pred(bus state) holds or deadline passes; the bus handler wakes it on every
    // change, NotifyChanged() too. Returns pred's last value.
    template <class Pred>
    bool WaitForBus(std::chrono::steady_clock::time_point deadline, Pred pred) {
        std::unique_lock<std::mutex> lock(busLock_);
        return busChanged_.wait_until(lock, deadline, [&] { return pred(bus_); });
    }
    // Wakes WaitForBus callers (pads linked, sources done).
    void NotifyChanged();

private:
    MediaGraph();
    static GstBusSyncReply OnBusMessage(GstBus *bus, GstMessage *message, gpointer self);
    // Whether message comes from an optional element or one inside it.
    bool FromOptional(GstMessage *message) const;
    // Waits, bounded, for the state change in progress (a seek's preroll).
    void SettleState();

    GstRef<GstElement> pipeline_;

    // Written by the bus sync handler on any thread, read by the channel code: under busLock_.
    mutable std::mutex busLock_;
    std::condition_variable busChanged_;
    BusState bus_;

    std::vector<GstRef<GstElement>> optional_;  // under busLock_

    mutable std::mutex rateLock_;
    double rate_ = 1.0;

    AudioControls audio_;
    StreamSelection streams_;
    StereoLayoutProbe layout_;  // watches the first decoded video stream
    StreamRouter router_;
};

}  // namespace strevo
