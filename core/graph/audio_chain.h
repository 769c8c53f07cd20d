// The channel's audio chain, "Audio Renderer": audioconvert ! audioresample ! volume !
// audiopanorama ! the audio output (or, without an audio device, a clock-synced fake sink so the
// video keeps its pace), and the volume and balance controls of it.
#pragma once

#include <cstdint>
#include <mutex>

#include <gst/gst.h>

#include "base/gst_ref.h"
#include "base/status.h"

namespace strevo {

// True when the host offers a working audio output; probed once per process.
bool AudioOutputAvailable();

// Owns the controls of a graph's one audio chain. Thread-safe: the chain is made on a streaming
// thread, the controls are set from the application's.
class AudioControls {
public:
    // Makes a new, unconnected "Audio Renderer" bin with a "sink" pad (floating reference), and
    // takes its controls. Null when the graph has its chain already or an element is missing.
    GstElement *MakeChain();
    // Forgets the controls (the chain could not be linked, or the graph is being torn down).
    void Reset();

    bool HasAudio() const;
    // Volume in hundredths of a dB (-10000 silence .. 0), balance -10000..10000; both clamped and
    // kept, so a chain made later starts with them. E_FAIL without a chain.
    Status SetVolume(int32_t volume);
    Status SetBalance(int32_t balance);
    int32_t Volume() const;
    int32_t Balance() const;

private:
    void ApplyLocked();

    mutable std::mutex lock_;
    GstRef<GstElement> volume_;
    GstRef<GstElement> panorama_;
    int32_t volumeValue_ = 0;
    int32_t balanceValue_ = 0;
};

}  // namespace strevo
