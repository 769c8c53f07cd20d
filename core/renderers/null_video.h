// Renderer kind 6: CNullVideo and its sink element CNullUVideoRenderer ("strevonullsink"), which
// takes any video, keeps the clock's pace and throws every frame away.
#pragma once

#include <gst/base/gstbasesink.h>

#include "base/status.h"
#include "base/gst_ref.h"
#include "renderers/video_renderer.h"

namespace strevo {

// VFW_E_TYPE_NOT_ACCEPTED for anything but video (any subtype, any format), E_POINTER for null.
Status NullRendererCheckMediaType(const GstCaps *caps);

GType NullVideoSinkGetType();

class CNullVideo final : public CInertVideoRenderer {
public:
    ~CNullVideo() override = default;
    int32_t IsReady() override { return filter_ ? 1 : 0; }
    int32_t Attach(GstBin *graph, StrevoWindow window, GstPad *upstreamPin,
                   const char *name) override;
    int32_t OnGraphBuilt(GstBin *graph) override;

    GstElement *Filter() const { return filter_.get(); }

private:
    GstRef<GstElement> filter_;
};

// Kind 6's object (null when out of memory).
CVideoRenderer *NewNullVideo();

}  // namespace strevo
