// Renderer kind 7 as the channel drives it: COwnVideo makes the own sink element, puts it into the
// graph and forwards attributes and questions to the frame path inside the element.
#pragma once

#include <cstdint>
#include <vector>

#include <gst/gst.h>

#include "base/gst_ref.h"
#include "renderers/disparity_worker.h"
#include "renderers/video_renderer.h"

namespace strevo {

class COwnVideoRenderer;

class COwnVideo final : public CInertVideoRenderer {
public:
    ~COwnVideo() override = default;
    int32_t IsReady() override { return filter_ ? 1 : 0; }
    int32_t Attach(GstBin *graph, StrevoWindow window, GstPad *upstreamPin,
                   const char *name) override;
    int32_t OnGraphBuilt(GstBin *graph) override;
    int32_t SetVideoWindow(StrevoWindow window, const PixelRect *rect) override;
    // Draws the last frame again (an uncovered window shows the paused picture, not what covered
    // it); returns 0 like the inert renderers.
    int32_t Repaint(StrevoWindow window, void *deviceContext) override;

    // Attributes 5 and 7: mode < 0 keeps the mode. 1 when the record was rebuilt, else 0.
    int32_t SetStereoMode(int32_t mode, int32_t view);
    // Attribute 8.
    int32_t SetGrayscale(int32_t value);
    // See COwnVideoRenderer::BeginBatch; nothing without a filter.
    void BeginBatch();
    void EndBatch();
    // Attribute 25, in percent; 0 without a filter.
    int32_t SetCrosstalk(float percent);
    // The frame callback; false when there is no filter to store it in.
    bool SetFrameCallback(StrevoFrameProc callback);
    // The disparity the filter measured (see COwnVideoRenderer::StereoDisparity).
    bool StereoDisparity(DisparityRange *out);
    bool ShownPicture(std::vector<uint8_t> *picture, int32_t *width, int32_t *height);
    // See COwnVideoRenderer::NaturalSize.
    bool NaturalSize(bool halfViews, int32_t *width, int32_t *height);
    // Copies the filter's size and rate into the native fields once it knows them (a capture
    // channel's first frame comes after the graph was built).
    void RefreshNativeFormat();

    COwnVideoRenderer *Filter() const;
    GstElement *FilterElement() const { return filter_.get(); }
    int32_t Mode() const { return mode_; }
    int32_t View() const { return view_; }

private:
    int32_t mode_ = 0;
    int32_t view_ = 0;
    GstRef<GstElement> filter_;
};

// An attribute's value as given, and truncated toward zero into 32 bits (the exports' rule).
struct AttributeValue {
    float value;
    int32_t whole;
};
// The attributes the own renderer takes (stereo mode and view, grayscale, anaglyph colours, swap,
// kept aspect, display output, parallax, vertical shift and alignment, subtitle depth, crosstalk,
// sphere), each applied by its number: the one place these numbers are read. False for any other
// number. With own null (the channel's renderer is another kind) a known attribute is taken and
// changes nothing.
bool ApplyOwnRendererAttribute(COwnVideo *own, int32_t attribute, AttributeValue value);

// Kind 7's object (null when out of memory).
CVideoRenderer *NewOwnVideo();

}  // namespace strevo
