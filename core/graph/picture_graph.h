// The still-picture graph: a channel whose video is one picture, given by the application in
// memory, shown again and again at a steady rate through the configured renderer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include <gst/gst.h>

#include "base/gst_ref.h"
#include "base/status.h"
#include "graph/channel.h"

namespace strevo {

// The largest width and height a picture may have.
inline constexpr int32_t kMaxPictureSide = 16384;

// A caller's picture as the exports receive it: width x height pixels of 32 bits (blue, green,
// red, unused), rows pitch bytes apart, top row first.
struct PictureView {
    const void *pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};

// Whether a picture can be taken: pixels given, sides 1..kMaxPictureSide, pitch at least a row's
// bytes, and its bytes addressable.
bool IsValidPicture(const PictureView &picture);

// The source of a picture channel: appsrc "Picture Source" ! imagefreeze "Still Picture", which
// repeats the newest picture it was given. Created with the graph; lives until the channel's
// teardown, after the pipeline stopped.
class PictureFeed {
public:
    ~PictureFeed();
    PictureFeed(const PictureFeed &) = delete;
    PictureFeed &operator=(const PictureFeed &) = delete;

    // Adds the source to the graph's pipeline and links it where a video goes (the renderer
    // waiting there, or a default video sink). Null when an element is missing or a link failed.
    static std::unique_ptr<PictureFeed> Create(MediaGraph &graph);

    // Copies picture (valid) into a frame and hands it on. With a deadline, returns once the
    // renderer showed it (a flushing seek prerolls it); without one (a default time point) at
    // once. E_OUTOFMEMORY_ when no frame could be had for the copy,
    // VFW_E_TIMEOUT when the deadline passed first, E_FAIL_ when the pipeline refused.
    Status Push(const PictureView &picture, MediaGraph &graph, std::chrono::steady_clock::time_point deadline);

private:
    PictureFeed() = default;
    static GstPadProbeReturn OnFreezeOutput(GstPad *pad, GstPadProbeInfo *info, gpointer self);

    GstRef<GstElement> source_;
    GstRef<GstElement> freeze_;
    gulong probe_ = 0;
    int32_t width_ = 0, height_ = 0;  // the size the source's caps say; 0 before the first

    // Written by the freeze's streaming thread, read by the caller: under lock_.
    std::mutex lock_;
    GstMemory *newest_ = nullptr;  // the newest picture's memory (a reference held)
    int repeats_ = 0;  // frames of the newest picture that left the freeze since the last seek
};

// How long the first picture may take to preroll when a channel is made.
inline constexpr int kPictureOpenTimeoutMs = 10000;

// Builds a picture channel into a fresh record with the renderer of channel.rendererKind (which a
// fallback may lower to 3) and prerolls the first picture. True on success, with the channel's
// state StateStopped; the channel has no seeking interface. A failure as PictureFeed::Push.
Status BuildPictureGraph(Channel &channel, const PictureView &picture);

// Replaces the picture of a channel built by BuildPictureGraph (channel.picture set); the picture
// shows before it returns, also while paused. E_POINTER_ when the channel has no picture source;
// other failures when the
// new picture did not show in time (as PictureFeed::Push).
Status ReplacePicture(Channel &channel, const PictureView &picture);

}  // namespace strevo
