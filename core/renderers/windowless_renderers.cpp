// VMR7Windowless, VMR9Windowless and CEVR over their MixerOutput bins.
#include "renderers/windowless_renderers.h"

#include <new>

#include "renderers/color_controls.h"
#include "renderers/renderer_common.h"
#include "renderers/renderer_element.h"

namespace strevo {
namespace {

// The fixed rate these kinds report once they know their picture.
constexpr double kReportedFrameRate = 25.0;

constexpr WindowlessTraits kVmr7{MixerOutput::SinkKind::XImage, false, false, false};
constexpr WindowlessTraits kVmr9{MixerOutput::SinkKind::GL, true, true, true};

// Makes the kind's bin, opens its sink on the window and adds it to the graph under name. The
// sink opens before the bin joins the pipeline, so a sink that cannot open posts its error on no
// bus and the channel's open goes on with the fallback. A bin that joined the graph stays there,
// even when its sink could not open; teardown removes it. True when the bin is in the graph with
// its sink open; element and output are set only then.
bool AttachOutput(MixerOutput::SinkKind kind, int32_t mixerStreams, GstBin *graph,
                  StrevoWindow window, GstPad *upstreamPin, const char *name,
                  GstRef<GstElement> *element, MixerOutput **output) {
    if (!graph) return false;
    GstRef<GstElement> bin(MixerOutput::CreateBin(kind, mixerStreams));
    MixerOutput *out = MixerOutput::Of(bin.get());
    if (!out) return false;
    const bool opened = out->Open(window);
    if (!AddRendererElement(graph, bin.get(), name)) {
        gst_element_set_state(bin.get(), GST_STATE_NULL);
        return false;
    }
    if (!opened) {
        ForgetRendererElement(graph, bin.get());
        return false;
    }
    if (upstreamPin) ConnectUpstreamPin(bin.get(), graph, upstreamPin);
    *element = std::move(bin);
    *output = out;
    return true;
}

// Reads the native size of a renderer that kept its bin after the build.
void ReadNativeSize(MixerOutput *output, CVideoRenderer &renderer) {
    renderer.nativeWidth = 0;
    renderer.nativeHeight = 0;
    renderer.frameRate = 0.0;
    if (!output) return;
    int32_t width = 0, height = 0;
    if (output->NativeSize(&width, &height)) {
        renderer.nativeWidth = width;
        renderer.nativeHeight = height;
    }
    renderer.frameRate = kReportedFrameRate;
}

// The destination of SetVideoWindow: the rectangle given, or the client area of `window` (the
// drawing window when 0).
Status PlaceVideo(MixerOutput *output, StrevoWindow window, const PixelRect *rect) {
    if (rect) return output->SetDestination(rect);
    if (window == 0 || window == output->Window()) return output->SetDestination(nullptr);
    // A window that is not the drawing one: its client area, if it exists.
    X11WindowLink link;
    const std::optional<PixelRect> client = link.ClientRect(window);
    if (!client) return E_FAIL_;
    return output->SetDestination(&*client);
}

NormalizedRect DestinationOf(const OverlayBitmapParams &p) {
    return {p.destLeft, p.destTop, p.destRight, p.destBottom};
}

}  // namespace

// ---- Kinds 3 and 4 ----

VMR7Windowless::VMR7Windowless(int32_t mixerStreams) : CWindowlessMixerRenderer(kVmr7, mixerStreams) {}
VMR9Windowless::VMR9Windowless(int32_t mixerStreams) : CWindowlessMixerRenderer(kVmr9, mixerStreams) {}

void CWindowlessMixerRenderer::Release() {
    output_ = nullptr;
    mixer_.reset();
    element_.reset();
}

int32_t CWindowlessMixerRenderer::Attach(GstBin *graph, StrevoWindow window, GstPad *upstreamPin,
                                         const char *name) {
    Release();
    if (!AttachOutput(traits_.sink, mixerStreams_, graph, window, upstreamPin, name, &element_,
                      &output_)) {
        Release();
        return 1;
    }
    mixer_ = GstRef<GstElement>::Borrow(output_->Mixer());
    return 0;
}

int32_t CWindowlessMixerRenderer::OnGraphBuilt(GstBin *graph) {
    if (!output_) return S_FALSE_;
    if (RemoveIfUnconnected(element_.get(), graph)) Release();
    ReadNativeSize(output_, *this);
    return S_OK_;
}

int32_t CWindowlessMixerRenderer::SetVideoWindow(StrevoWindow window, const PixelRect *rect) {
    if (!output_) return S_FALSE_;
    if (window != 0) {
        output_->SetWindow(window);  // a window that does not exist is not taken
        videoWindow = window;
    }
    return PlaceVideo(output_, window, rect);
}

int32_t CWindowlessMixerRenderer::Repaint(StrevoWindow, void *) {
    if (!output_) return S_FALSE_;
    // Nothing draws through a device context here: the sink redraws its window.
    output_->Expose();
    return S_OK_;
}

int32_t CWindowlessMixerRenderer::DisplayModeChanged() {
    if (!output_) return S_FALSE_;
    output_->Refresh();
    return S_OK_;
}

int32_t CWindowlessMixerRenderer::SetAlpha(int32_t stream, float alpha) {
    if (!mixer_) return S_FALSE_;
    return output_->SetAlpha(stream, alpha);
}

float CWindowlessMixerRenderer::GetAlpha(int32_t stream) {
    float alpha = 1.0f;
    if (mixer_) output_->GetAlpha(stream, &alpha);
    return alpha;
}

int32_t CWindowlessMixerRenderer::SetOverlayBitmap(const OverlayBitmapParams *params) {
    if (!output_ || !params) return 0;
    if (traits_.overlayViaMixer && !mixer_) return 0;
    if (params->show > 0) {
        const Status status = output_->ShowOverlay(static_cast<const Bitmap *>(params->deviceContext),
                                                   &params->source, DestinationOf(*params),
                                                   params->alpha, params->colorKey);
        if (Failed(status) && traits_.overlayErrorLine) ShowErrorBox(status);
        return Succeeded(status) ? 1 : 0;
    }
    return Succeeded(output_->HideOverlay()) ? 1 : 0;
}

int32_t CWindowlessMixerRenderer::SetStreamRect(int32_t stream, PixelRect rect) {
    if (!mixer_) return 0;
    // Fractions of the native size; nothing to place a stream in before it is known.
    if (nativeWidth <= 0 || nativeHeight <= 0) return 0;
    const NormalizedRect n = NormalizeRect(rect, nativeWidth, nativeHeight);
    return Succeeded(output_->SetStreamRect(stream, n)) ? 1 : 0;
}

void *CWindowlessMixerRenderer::GetCurrentImage() {
    if (!output_) return nullptr;
    return output_->CurrentImage();
}

// The colour balance works on the mixed picture, which is addressed as stream 0.
int32_t CWindowlessMixerRenderer::GetColorRange(int32_t stream, ColorControlRange *range) {
    if (!traits_.colorControls || !range || !mixer_ || stream != 0) return 0;
    const ColorControlRow *row = FindColorControl(range->property);
    if (!row) return 0;
    range->minimum = row->minimum;
    range->maximum = row->maximum;
    range->defaultValue = row->defaultValue;
    range->step = row->step;
    return 1;
}

int32_t CWindowlessMixerRenderer::SetColorControls(int32_t stream, const ColorControls *values) {
    if (!traits_.colorControls || !values || !mixer_ || stream != 0) return 0;
    const ColorValues v{values->brightness, values->contrast, values->hue, values->saturation};
    return output_->SetColorBalance(v) ? 1 : 0;
}

// ---- Kind 5 ----

void CEVR::Release() {
    display_ = nullptr;
    filter_.reset();
}

int32_t CEVR::Attach(GstBin *graph, StrevoWindow window, GstPad *upstreamPin, const char *name) {
    Release();
    if (!AttachOutput(MixerOutput::SinkKind::GL, 1, graph, window, upstreamPin, name, &filter_,
                      &display_)) {
        Release();
        return 1;
    }
    return 0;
}

int32_t CEVR::OnGraphBuilt(GstBin *graph) {
    if (!filter_) return 1;
    if (RemoveIfUnconnected(filter_.get(), graph)) Release();
    ReadNativeSize(display_, *this);
    return 0;
}

int32_t CEVR::SetFullscreen(int32_t on) {
    if (!display_) return 1;
    return display_->SetFullscreen(on != 0);
}

int32_t CEVR::SetVideoWindow(StrevoWindow window, const PixelRect *rect) {
    if (!display_) return 0;
    if (window != 0) {
        videoWindow = window;
        display_->SetWindow(window);
    }
    return PlaceVideo(display_, window, rect);
}

int32_t CEVR::Repaint(StrevoWindow, void *) {
    if (!display_) return 0;
    display_->Expose();
    return S_OK_;
}

int32_t CEVR::SetOverlayBitmap(const OverlayBitmapParams *params) {
    if (!display_ || !filter_ || !params) return 0;
    // The whole bitmap is blended; the source rectangle is not used by this kind.
    const Status status =
        params->show > 0
            ? display_->ShowOverlay(static_cast<const Bitmap *>(params->deviceContext), nullptr,
                                    DestinationOf(*params), params->alpha, params->colorKey)
            : display_->HideOverlay();
    return Succeeded(status) ? 1 : 0;
}

void *CEVR::GetCurrentImage() {
    if (!display_) return nullptr;
    return display_->CurrentImage();
}

// Values cross into the colour stage as 16.16 fixed-point numbers; the stream is not used.
int32_t CEVR::GetColorRange(int32_t, ColorControlRange *range) {
    if (!display_ || !filter_ || !range) return 0;
    const ColorControlRow *row = FindColorControl(range->property);
    if (!row) return 0;
    range->minimum = FixedToFloat(FloatToFixed(row->minimum));
    range->maximum = FixedToFloat(FloatToFixed(row->maximum));
    range->defaultValue = FixedToFloat(FloatToFixed(row->defaultValue));
    range->step = FixedToFloat(FloatToFixed(row->step));
    return 1;
}

int32_t CEVR::SetColorControls(int32_t, const ColorControls *values) {
    if (!display_ || !filter_ || !values) return 0;
    // Non-finite values have no fixed-point form.
    for (float f : {values->contrast, values->brightness, values->hue, values->saturation})
        if (!std::isfinite(f)) return 0;
    const ColorValues v{FixedToFloat(FloatToFixed(values->brightness)),
                        FixedToFloat(FloatToFixed(values->contrast)),
                        FixedToFloat(FloatToFixed(values->hue)),
                        FixedToFloat(FloatToFixed(values->saturation))};
    return display_->SetColorBalance(v) ? 1 : 0;
}

CVideoRenderer *NewVMR7Windowless(int32_t mixerStreams) {
    return new (std::nothrow) VMR7Windowless(mixerStreams);
}
CVideoRenderer *NewVMR9Windowless(int32_t mixerStreams) {
    return new (std::nothrow) VMR9Windowless(mixerStreams);
}
CVideoRenderer *NewEVR() { return new (std::nothrow) CEVR(); }

}  // namespace strevo
