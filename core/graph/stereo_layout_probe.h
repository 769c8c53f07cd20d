// StereoLayoutProbe: the stereo layout of a channel's video, from the decoded video pad whatever
// renderer shows it. A pad probe reads the caps (GStreamer's multiview mode and flags, carried
// from Matroska's StereoMode or the stereo information of MP4, H.264 and HEVC streams) and a few
// pictures of the first seconds; the file name and what the container's header states (the sphere
// projection, and a stereo packing GStreamer does not carry, such as MP4's st3d) are given by the
// graph's builder.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "graph/sphere_metadata.h"
#include "pipeline/layout_detect.h"

namespace strevo {

class StereoLayoutProbe {
public:
    StereoLayoutProbe();
    ~StereoLayoutProbe();
    StereoLayoutProbe(const StereoLayoutProbe &) = delete;
    StereoLayoutProbe &operator=(const StereoLayoutProbe &) = delete;

    // The name the media was opened by (a path); its tags are read at once.
    void SetName(const std::string &name);
    // The layout as the source itself states it (a pair of files composed side by side), over
    // whatever the caps, the name or the pictures say; reported as metadata.
    void Declare(FoundLayout layout);
    // What the container's header states; a stated packing counts as metadata where the stream's
    // caps state none.
    void SetContainer(const ContainerSphere &facts);
    // The sphere projection: the container's metadata first, then a tag in the name; never the
    // picture's proportions. source gets STREVO_LAYOUT_SOURCE_METADATA, _NAME or _NONE.
    SphereProjection Projection(int32_t *source);
    // Watches the first decoded video pad it is given; later pads are ignored. Any thread.
    void Watch(GstPad *pad);
    // The layout as known now (FoundLayout), and where it came from (STREVO_LAYOUT_SOURCE_*).
    // May analyse the first picture, which the streaming thread left for later.
    FoundLayout Layout(int32_t *source);
    // The same answer as Layout(nullptr), for another owner: it shares the probe's state, so it
    // may be called on any thread for as long as it is kept, also after the probe went.
    std::function<FoundLayout()> Query() const;
    // Whether a stereo layout's views are half-size; Unknown for flat or unknown layouts.
    ViewSize Size();

    // How the picture analysis samples: every kInterval of stream time, within the first kWindow,
    // at most kMaxPictures pictures.
    static constexpr GstClockTime kInterval = 200 * GST_MSECOND;
    static constexpr GstClockTime kWindow = 3 * GST_SECOND;
    static constexpr int32_t kMaxPictures = 15;

    // State shared with the pad probe, which may outlive this object by a callback in flight.
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace strevo
