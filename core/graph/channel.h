// Channel: the library's record of one live channel (a file or capture devices) with its media
// graph, playback interfaces and renderer object. File and capture graph builders fill it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/control_lock.h"
#include "graph/media_graph.h"
#include "renderers/video_renderer.h"
#include "strevo.h"

namespace strevo {

class PictureFeed;
class FilePair;

enum ChannelState : int32_t {
    StateNone = 0,
    StatePlaying = 1,
    StatePaused = 2,
    StateStopped = 3,
};

struct Channel {
    int32_t handle = 0;  // assigned when listed
    // The channel's pipeline; owned. The control and seeking interfaces are views of it, kept as
    // separate pointers so a channel without them behaves as the channel code expects.
    std::unique_ptr<MediaGraph> graph;
    uint32_t flags = 0;
    StrevoWindow window = 0;  // the window the renderer was attached to; never changed afterwards
    MediaGraph *control = nullptr;
    MediaGraph *seeking = nullptr;
    std::unique_ptr<CVideoRenderer> renderer;
    // The renderer kind the channel was built with: the configured one, or 3 after the factory fell
    // back to it.
    int32_t rendererKind = 0;
    int32_t mixerStreams = 1;  // streams renderer kinds 3 and 4 mix (1..15), as configured
    // A still-picture channel's source (its picture can be replaced); null for other channels.
    std::shared_ptr<PictureFeed> picture;
    std::atomic<int32_t> state{StateNone};
    // A pair channel's two files and their offset; null for other channels.
    std::shared_ptr<FilePair> pair;

    // Serialises the operations on the channel's graph and renderer, so any number of threads may
    // drive one channel. Every operation waits for it at most kControlWait.
    ControlLock controlLock;
    bool tornDown = false;  // under controlLock: the channel was freed while a caller still held it
};

// Longest wait for a channel another thread is operating on; each operation is itself bounded.
inline constexpr std::chrono::seconds kControlWait{8};

// Gives up everything the channel holds, in order: stops a playing or paused graph, removes every
// element, destroys the renderer object, releases control, seeking and the graph. A second call
// does nothing. The record itself stays with its owners. Called with controlLock held, or before
// the channel is shared.
void TeardownChannel(Channel &channel);

}  // namespace strevo
