// A channel made of two files filmed side by side by two cameras: the left file's and the right
// file's pictures composed side by side (left first) by GStreamer's compositor in one pipeline, so
// one clock, seek, pause, rate and step act on both. The right file runs `offset` behind the left:
// every seek reaching its source is moved `offset` earlier, and where that would be before its
// start, its streams are delayed by the rest (pad offsets), so the compositor, which pairs
// pictures by running time, puts the right file's time t - offset beside the left's t. The offset
// can be measured from the two soundtracks on a thread of the pair's own.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/gst_ref.h"
#include "graph/channel.h"
#include "graph/streams.h"
#include "pipeline/audio_offset.h"

namespace strevo {

// The right file's offset is kept within +-kPairOffsetLimitMs.
inline constexpr float kPairOffsetLimitMs = 60000.0f;
// How far apart the measure looks for the two soundtracks, and how much of each it reads.
inline constexpr double kPairSyncMaxLagSeconds = 10.0;
inline constexpr double kPairSyncReadSeconds = 30.0;
inline constexpr int kPairSyncRate = 8000;
// The confidence of a measure that ended with nothing to go by (a side without sound, silence).
inline constexpr float kPairNoMatch = -1.0f;

class MediaGraph;

// The sound of a pair: every audio stream of both files goes into one audiomixer in front of the
// audio chain, and all but the chosen one pass silence (their buffers, emptied and marked as
// gaps; events, flushes and segments pass as they come). A selector fed by two sources would hold
// a flushing seek: it passes on only the flush of the stream that plays, while the other source's
// thread waits in it. The mixer, like the compositor for the pictures, waits for the flushes of
// all its inputs, and each file's sound keeps its own timing (the right one's offset included).
class PairSound : public StreamChooser, public std::enable_shared_from_this<PairSound> {
public:
    // Routes a decoded audio stream of a side into the mixer (made, with the audio chain, for the
    // first) and lists it under label. False when it cannot be linked. Streaming threads.
    bool Route(MediaGraph &graph, GstPad *pad, bool right, const std::string &label);
    void Choose(GstPad *pad) override;
    bool Chosen(GstPad *pad) const override;
    // The streams routed, each side's in the order they came.
    std::vector<GstPad *> Pads(bool right) const;

private:
    static GstPadProbeReturn OnData(GstPad *pad, GstPadProbeInfo *info, gpointer input);
    mutable std::mutex lock_;
    GstRef<GstElement> mixer_;  // under lock_
    std::vector<GstRef<GstPad>> pads_[2];  // under lock_
    std::atomic<GstPad *> chosen_{nullptr};  // one of pads_; compared only
};

class FilePair {
public:
    FilePair() = default;
    ~FilePair();  // stops and joins a measure in progress
    FilePair(const FilePair &) = delete;
    FilePair &operator=(const FilePair &) = delete;

    // The offset in use, in milliseconds, and the last measure's confidence: 0 before any and
    // while one is under way, kPairNoMatch when it ended without finding the two sounds alike.
    float OffsetMs() const { return offsetMs_.load(); }
    float Confidence() const { return confidence_.load(); }
    // Clamps and keeps the right file's offset; it takes effect with the next seek, which the
    // caller makes where the channel stands (a paused picture then follows). NaN is ignored
    // (false).
    bool SetOffset(float ms);

    // Starts measuring the offset from the two soundtracks on the pair's own thread, unless a
    // measure is already under way. done(result) runs on that thread once the measure ends
    // without being stopped; stop() tells it the pair is going (then it must return soon).
    void StartMeasure(std::function<void(const AudioOffset &, const std::function<bool()> &stop)> done);
    // Whether a measure is under way.
    bool Measuring() const { return measuring_.load(); }
    // Stops a measure in progress and waits for its thread.
    void StopMeasure();

    // Filled by the builder.
    std::string leftUri, rightUri;
    int leftWidth = 0, leftHeight = 0;

    // Each file's length and where its last picture starts (ns; -1 when unknown).
    gint64 leftDurationNs = -1, leftLastNs = -1, rightDurationNs = -1, rightLastNs = -1;

    // Called by the graph's pad handlers (streaming threads): a stream leaving a side's source.
    void AddPad(GstPad *pad, bool right);
    // Both files' sound streams.
    std::shared_ptr<PairSound> sound = std::make_shared<PairSound>();
    // The compositor's input for a side's pictures: a side that ended shows its last picture
    // until the other ends too, then the pair ends.
    void WatchVideoEnd(GstPad *compositorPad, bool right);  // borrowed; alive while the pair is
    std::atomic<int> videoLinked{0};  // sides whose video reached the compositor
    std::atomic<int> sourcesDone{0};  // sides that exposed all their streams

private:
    // Seeks reaching a source are moved by the offset and kept inside its file (a probe on each
    // of its streams).
    struct SideOf {
        FilePair *pair;
        bool right;
    };
    SideOf left_{this, false}, right_{this, true};
    static GstPadProbeReturn OnVideoEvent(GstPad *pad, GstPadProbeInfo *info, gpointer side);
    GstRef<GstPad> videoInputs_[2];  // under lock_
    bool videoEnded_[2] = {false, false};  // under lock_
    static GstPadProbeReturn OnSeek(GstPad *pad, GstPadProbeInfo *info, gpointer side);
    // How much later than they come the right source's streams play (their pads' offset).
    void SetRightDelay(gint64 ns);

    mutable std::mutex lock_;
    gint64 delayNs_ = 0;  // under lock_
    std::vector<GstRef<GstPad>> rightPads_;
    std::atomic<float> offsetMs_{0.0f};
    std::atomic<float> confidence_{0.0f};
    std::atomic<bool> measuring_{false};
    std::atomic<bool> stop_{false};
    std::thread measure_;
};

// Builds a pair channel's graph for the two files (UTF-8 or the file system's own bytes) into a
// fresh record, as BuildFileGraph does for one file. False when either file is missing, cannot be
// read or has no video, or the pair cannot be prerolled; the record is then torn down by the
// caller.
bool BuildFilePairGraph(Channel &channel, const std::string &leftPath, const std::string &rightPath);

// Decodes the first `seconds` of the first audio stream of uri to mono float samples at `rate`;
// empty when it has none or stop() turned true. Bounded by twice `seconds` of wall time plus the
// open's time-out.
std::vector<float> DecodeMonoAudio(const std::string &uri, int rate, double seconds, const std::function<bool()> &stop);

}  // namespace strevo
