// The capture graph: a channel's pipeline for a video and/or an audio capture device.
#pragma once

#include <cstdint>

#include "graph/channel.h"

namespace strevo {

// Builds into a fresh record: video device number videoDevice (when > 0) as "Video Capture
// Device" ! tee "Infinite TEE" ! queue ! the configured renderer (or a default video sink), and
// audio device number audioDevice (when > 0) as "Audio Capture Device" ! the audio chain.
// Numbers count from 1 in listing order. True when at least one requested device was added;
// whether its picture or sound could be rendered does not matter. The state is StateStopped.
bool BuildCaptureGraph(Channel &channel, int32_t audioDevice, int32_t videoDevice);

}  // namespace strevo
