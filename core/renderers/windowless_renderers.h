// Renderer kinds 3 to 5, which draw into the caller's X11 window:
//   3 VMR7Windowless  ximagesink; mixing streams, overlay bitmap, current image
//   4 VMR9Windowless  glimagesink; the same plus colour controls
//   5 CEVR            glimagesink; full screen, colour controls in 16.16 fixed point
// Each holds a MixerOutput bin (mixer_output.h) that stands in for the platform filter: its
// presence is the "windowless control" (or "display control") the operations ask for, and its
// compositor is the "mixer control".
#pragma once

#include <cstdint>

#include "base/gst_ref.h"
#include "renderers/mixer_output.h"
#include "renderers/video_renderer.h"

namespace strevo {

// What tells the two windowless mixing kinds apart.
struct WindowlessTraits {
    MixerOutput::SinkKind sink;
    bool colorControls;       // GetColorRange and SetColorControls work
    bool overlayViaMixer;     // SetOverlayBitmap needs the mixer control (else the windowless one)
    bool overlayErrorLine;    // a refused overlay bitmap shows the error line
};

// Kinds 3 and 4: one design, two sets of traits.
class CWindowlessMixerRenderer : public CVideoRenderer {
public:
    int32_t IsReady() override { return output_ ? 1 : 0; }
    int32_t CanFullscreen() override { return 0; }
    int32_t SetFullscreen(int32_t) override { return 1; }
    int32_t Attach(GstBin *graph, StrevoWindow window, GstPad *upstreamPin,
                   const char *name) override;
    int32_t OnGraphBuilt(GstBin *graph) override;
    int32_t SetVideoWindow(StrevoWindow window, const PixelRect *rect) override;
    int32_t Repaint(StrevoWindow window, void *deviceContext) override;
    int32_t DisplayModeChanged() override;
    int32_t SetAlpha(int32_t stream, float alpha) override;
    float GetAlpha(int32_t stream) override;
    int32_t SetOverlayBitmap(const OverlayBitmapParams *params) override;
    int32_t SetStreamRect(int32_t stream, PixelRect rect) override;
    void *GetCurrentImage() override;
    int32_t GetColorRange(int32_t stream, ColorControlRange *range) override;
    int32_t SetColorControls(int32_t stream, const ColorControls *values) override;

    // The renderer's bin in the pipeline and its output; null when not attached or dropped.
    GstElement *Element() const { return element_.get(); }
    MixerOutput *Output() const { return output_; }

protected:
    CWindowlessMixerRenderer(const WindowlessTraits &traits, int32_t mixerStreams)
        : traits_(traits), mixerStreams_(mixerStreams) {}

private:
    void Release();

    const WindowlessTraits traits_;
    const int32_t mixerStreams_;  // streams the mixer takes (1..15)
    GstRef<GstElement> element_;
    MixerOutput *output_ = nullptr;  // the windowless control; owned by element_
    GstRef<GstElement> mixer_;       // the mixer control
};

class VMR7Windowless final : public CWindowlessMixerRenderer {
public:
    explicit VMR7Windowless(int32_t mixerStreams);
};

class VMR9Windowless final : public CWindowlessMixerRenderer {
public:
    explicit VMR9Windowless(int32_t mixerStreams);
};

class CEVR final : public CVideoRenderer {
public:
    int32_t IsReady() override { return display_ ? 1 : 0; }
    int32_t CanFullscreen() override { return 1; }
    int32_t SetFullscreen(int32_t on) override;
    int32_t Attach(GstBin *graph, StrevoWindow window, GstPad *upstreamPin,
                   const char *name) override;
    int32_t OnGraphBuilt(GstBin *graph) override;
    int32_t SetVideoWindow(StrevoWindow window, const PixelRect *rect) override;
    int32_t Repaint(StrevoWindow window, void *deviceContext) override;
    int32_t DisplayModeChanged() override { return 0; }
    int32_t SetAlpha(int32_t, float) override { return 1; }
    float GetAlpha(int32_t) override { return 1.0f; }
    int32_t SetOverlayBitmap(const OverlayBitmapParams *params) override;
    int32_t SetStreamRect(int32_t, PixelRect) override { return 0; }
    void *GetCurrentImage() override;
    int32_t GetColorRange(int32_t stream, ColorControlRange *range) override;
    int32_t SetColorControls(int32_t stream, const ColorControls *values) override;

    GstElement *Element() const { return filter_.get(); }
    MixerOutput *Output() const { return display_; }

private:
    void Release();

    GstRef<GstElement> filter_;
    MixerOutput *display_ = nullptr;  // the display control; owned by filter_
};

// Kinds 3, 4 and 5 (null when out of memory); mixerStreams is the number of streams mixed (1..15).
CVideoRenderer *NewVMR7Windowless(int32_t mixerStreams);
CVideoRenderer *NewVMR9Windowless(int32_t mixerStreams);
CVideoRenderer *NewEVR();

}  // namespace strevo
