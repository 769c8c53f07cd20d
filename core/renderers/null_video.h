// Renderer kind 6: CNullVideo and its sink element CNullUVideoRenderer ("strevonullsink"), which
// takes any video, keeps the clock's pace and throws every frame away.
#pragma once

#include <gst/base/gstbasesink.h>

#include "api/status.h"
#include "graph/gst_ref.h"
#include "renderers/video_renderer.h"

namespace strevo {

// VFW_E_TYPE_NOT_ACCEPTED for anything but video (any subtype, any format), E_POINTER for null.
Status NullRendererCheckMediaType(const GstCaps *caps);

GType NullVideoSinkGetType();

class CNullVideo final : public CVideoRenderer {
public:
    ~CNullVideo() override = default;
    int32_t IsReady() override { return filter_ ? 1 : 0; }
    int32_t CanFullscreen() override { return 0; }
    int32_t SetFullscreen(int32_t) override { return 0; }
    int32_t Attach(GstBin *graph, StrevoWindow window, GstPad *upstreamPin,
                   const char *name) override;
    int32_t OnGraphBuilt(GstBin *graph) override;
    int32_t SetVideoWindow(StrevoWindow, const PixelRect *) override { return 0; }
    int32_t Repaint(StrevoWindow, void *) override { return 0; }
    int32_t DisplayModeChanged() override { return 0; }
    int32_t SetAlpha(int32_t, float) override { return 0; }
    float GetAlpha(int32_t) override { return 1.0f; }
    int32_t SetOverlayBitmap(const OverlayBitmapParams *) override { return 0; }
    int32_t SetStreamRect(int32_t, PixelRect) override { return 0; }
    void *GetCurrentImage() override { return nullptr; }
    int32_t GetColorRange(int32_t, ColorControlRange *) override { return 0; }
    int32_t SetColorControls(int32_t, const ColorControls *) override { return 0; }

    GstElement *Filter() const { return filter_.get(); }

private:
    GstRef<GstElement> filter_;
};

}  // namespace strevo
