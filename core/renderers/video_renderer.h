// CVideoRenderer: the interface every renderer kind implements, in its fixed operation order.
#pragma once

#include <cstdint>

#include <gst/gst.h>

#include "base/pixel_rect.h"
#include "strevo.h"

namespace strevo {

// Record read by SetOverlayBitmap.
struct OverlayBitmapParams {
    int32_t show;
    PixelRect source;
    float destLeft, destTop, destRight, destBottom;
    float alpha;
    uint32_t colorKey;  // 0x00BBGGRR
    void *deviceContext;
};

// Contrast comes first.
struct ColorControls {
    float contrast, brightness, hue, saturation;
};

struct ColorControlRange {
    float minimum, maximum, defaultValue, step;
    uint32_t property;  // 1 brightness, 2 contrast, 4 hue, 8 saturation
};

// A status is negative for a platform failure passed through, zero or positive for done. A flag is
// 1 for success, 0 for failure. The graph is the channel's GstPipeline; an upstream pin is a pad.
class CVideoRenderer {
public:
    virtual ~CVideoRenderer() = default;
    virtual int32_t IsReady() = 0;
    virtual int32_t CanFullscreen() = 0;
    virtual int32_t SetFullscreen(int32_t on) = 0;
    // 0 on success. Adds the renderer's element to graph under name (UTF-8).
    virtual int32_t Attach(GstBin *graph, StrevoWindow window, GstPad *upstreamPin,
                           const char *name) = 0;
    virtual int32_t OnGraphBuilt(GstBin *graph) = 0;
    virtual int32_t SetVideoWindow(StrevoWindow window, const PixelRect *rect) = 0;
    virtual int32_t Repaint(StrevoWindow window, void *deviceContext) = 0;
    virtual int32_t DisplayModeChanged() = 0;
    virtual int32_t SetAlpha(int32_t stream, float alpha) = 0;
    virtual float GetAlpha(int32_t stream) = 0;
    virtual int32_t SetOverlayBitmap(const OverlayBitmapParams *params) = 0;
    virtual int32_t SetStreamRect(int32_t stream, PixelRect rect) = 0;
    virtual void *GetCurrentImage() = 0;
    virtual int32_t GetColorRange(int32_t stream, ColorControlRange *range) = 0;
    virtual int32_t SetColorControls(int32_t stream, const ColorControls *values) = 0;

    StrevoWindow videoWindow = 0;
    int32_t nativeWidth = 0;
    int32_t nativeHeight = 0;
    double frameRate = 0.0;

protected:
    CVideoRenderer() = default;
    CVideoRenderer(const CVideoRenderer &) = delete;
    CVideoRenderer &operator=(const CVideoRenderer &) = delete;
};

// The answers of a renderer that lacks the feature behind an operation: nothing is done, statuses
// and flags are 0, the alpha is 1.0 and there is no image. Renderers override what they really do.
class CInertVideoRenderer : public CVideoRenderer {
public:
    int32_t CanFullscreen() override { return 0; }
    int32_t SetFullscreen(int32_t) override { return 0; }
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
};

}  // namespace strevo
