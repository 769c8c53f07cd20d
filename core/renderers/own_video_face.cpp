// COwnVideo: the own renderer as the channel drives it. It makes the sink element, puts it into
// the graph and forwards the attributes and questions to the frame path inside it.
#include "renderers/own_video_face.h"

#include <new>

#include "renderers/own_video.h"
#include "renderers/own_video_sink.h"
#include "renderers/renderer_common.h"
#include "renderers/renderer_element.h"

namespace strevo {

// Builds the sink element, links it into a graph and passes the channel's calls on to the
// COwnVideoRenderer that the element owns. Attach has to come first: until it has filled filter_,
// and again after OnGraphBuilt has dropped an unlinked element, Filter() yields null and the
// forwarding methods change nothing. The pointer Filter() returns belongs to the element, so it is
// valid only while the element lives. Mode, view, native size and rate are recorded here, while
// the other settings go straight to the frame path. ApplyOwnRendererAttribute sits on top and
// turns attribute numbers into these calls.
COwnVideoRenderer *COwnVideo::Filter() const { return OwnRendererOf(filter_.get()); }

int32_t COwnVideo::Attach(GstBin *graph, StrevoWindow window, GstPad *upstreamPin,
                          const char *name) {
    auto *element = static_cast<GstElement *>(g_object_new(OwnVideoSinkGetType(), nullptr));
    if (!element) return 0;  // no filter: IsReady reports 0 and the builder drops this object
    filter_ = GstRef<GstElement>::Borrow(element);
    Filter()->SetCreationWindow(window);
    if (graph) {
        MarkRendererNeedsConverter(element);
        AddRendererElement(graph, element, name);
    }
    // The link result is not looked at here: an element left without a link is found and dropped
    // later, in OnGraphBuilt.
    if (upstreamPin) ConnectUpstreamPin(element, graph, upstreamPin);
    mode_ = 0;
    view_ = 0;
    return 0;
}

int32_t COwnVideo::OnGraphBuilt(GstBin *graph) {
    if (!filter_) return 0;
    // A null graph also counts as dropped, since RemoveIfUnconnected returns 1 for it.
    const bool dropped = RemoveIfUnconnected(filter_.get(), graph) != 0;
    // The format has to be read before filter_ is reset below, because Filter() returns null from
    // then on.
    const COwnVideoRenderer::Format f = Filter()->CurrentFormat();
    nativeWidth = f.videoWidth;
    // The height may carry a sign; only its size is kept, so -1080 and 1080 both give 1080.
    nativeHeight = f.videoHeight < 0 ? -f.videoHeight : f.videoHeight;
    frameRate = f.frameRate;
    // From here IsReady reports 0.
    if (dropped) filter_.reset();
    return 0;
}

// The rectangle is ignored; only the window is passed on. Returns 1 when there is no element to
// move.
int32_t COwnVideo::SetVideoWindow(StrevoWindow window, const PixelRect *) {
    if (!filter_) return 1;
    Filter()->MoveToWindow(window);
    return 0;
}

int32_t COwnVideo::SetStereoMode(int32_t mode, int32_t view) {
    COwnVideoRenderer *filter = Filter();
    if (!filter) return 0;
    // Before the first frame the filter keeps the values for its first record.
    if (mode >= 0) mode_ = mode;
    // Unlike the mode, the view is overwritten on every call, negative or not. After (3, 0) and
    // then (-1, 1) the pair is mode 3, view 1; a following (4, 0) puts the view back to 0.
    view_ = view;
    return filter->Rebuild(mode_, view_);
}

int32_t COwnVideo::Repaint(StrevoWindow, void *) {
    if (COwnVideoRenderer *filter = Filter()) filter->Repaint();
    return 0;
}

void COwnVideo::RefreshNativeFormat() {
    COwnVideoRenderer *filter = Filter();
    if (!filter) return;
    const COwnVideoRenderer::Format f = filter->CurrentFormat();
    // A width of 0 means the size is not known yet, so the native fields keep what they had
    // instead of being cleared.
    if (f.videoWidth == 0) return;
    nativeWidth = f.videoWidth;
    nativeHeight = f.videoHeight < 0 ? -f.videoHeight : f.videoHeight;
    frameRate = f.frameRate;
}

int32_t COwnVideo::SetGrayscale(int32_t value) {
    COwnVideoRenderer *filter = Filter();
    // 1 needs both a filter and its own setter reporting true; a missing filter and a refused
    // value look the same to the caller.
    return filter && filter->SetGrayscale(value) ? 1 : 0;
}

void COwnVideo::BeginBatch() {
    if (COwnVideoRenderer *filter = Filter()) filter->BeginBatch();
}

void COwnVideo::EndBatch() {
    if (COwnVideoRenderer *filter = Filter()) filter->EndBatch();
}

int32_t COwnVideo::SetCrosstalk(float percent) {
    COwnVideoRenderer *filter = Filter();
    if (!filter) return 0;
    filter->SetCrosstalk(percent);
    return 1;
}

bool COwnVideo::StereoDisparity(DisparityRange *out) {
    COwnVideoRenderer *filter = Filter();
    return filter && filter->StereoDisparity(out);
}

bool COwnVideo::NaturalSize(bool halfViews, int32_t *width, int32_t *height) {
    COwnVideoRenderer *filter = Filter();
    return filter && filter->NaturalSize(halfViews, width, height);
}

bool COwnVideo::ShownPicture(std::vector<uint8_t> *picture, int32_t *width, int32_t *height) {
    COwnVideoRenderer *filter = Filter();
    return filter && filter->ShownPicture(picture, width, height);
}

bool COwnVideo::SetFrameCallback(StrevoFrameProc callback) {
    COwnVideoRenderer *filter = Filter();
    if (!filter) return false;
    filter->SetFrameCallback(callback);
    return true;
}

bool ApplyOwnRendererAttribute(COwnVideo *own, int32_t attribute, AttributeValue v) {
    using ViewShift = COwnVideoRenderer::ViewShift;
    using SphereSetting = COwnVideoRenderer::SphereSetting;
    // Null both when own is null and when own has no element, so the cases that use filter
    // directly need just this one test.
    COwnVideoRenderer *filter = own ? own->Filter() : nullptr;
    switch (attribute) {
        // Choosing a mode also resets the view to 0, so a caller that wants another view must set
        // the mode first and the view after it.
        case STREVO_ATTRIB_STEREO_MODE: if (own) own->SetStereoMode(v.whole, 0); return true;
        // The -1 keeps the current mode while the view changes.
        case STREVO_ATTRIB_STEREO_VIEW: if (own) own->SetStereoMode(-1, v.whole); return true;
        case STREVO_ATTRIB_GRAYSCALE: if (own) own->SetGrayscale(v.whole); return true;
        // Crosstalk takes the untruncated value, so 2.5 percent stays 2.5 where v.whole would give
        // 2. The sphere settings below do the same.
        case STREVO_ATTRIB_CROSSTALK: if (own) own->SetCrosstalk(v.value); return true;
        case STREVO_ATTRIB_ANAGLYPH_COLOURS: if (filter) filter->SetColours(v.whole); return true;
        case STREVO_ATTRIB_SWAP_VIEWS: if (filter) filter->SetSwapViews(v.whole); return true;
        case STREVO_ATTRIB_KEEP_ASPECT: if (filter) filter->SetKeepAspect(v.whole); return true;
        case STREVO_ATTRIB_DISPLAY_OUTPUT: if (filter) filter->SetDisplayOutput(v.whole); return true;
        case STREVO_ATTRIB_PARALLAX: if (filter) filter->SetViewShift(ViewShift::Parallax, v.whole); return true;
        case STREVO_ATTRIB_VERTICAL_SHIFT: if (filter) filter->SetViewShift(ViewShift::Vertical, v.whole); return true;
        case STREVO_ATTRIB_AUTO_ALIGN: if (filter) filter->SetViewShift(ViewShift::AutoAlign, v.whole); return true;
        case STREVO_ATTRIB_SUBTITLE_DEPTH: if (filter) filter->SetSubtitleDepth(v.whole); return true;
        case STREVO_ATTRIB_PROJECTION: if (filter) filter->SetSphere(SphereSetting::Projection, v.value); return true;
        case STREVO_ATTRIB_YAW: if (filter) filter->SetSphere(SphereSetting::Yaw, v.value); return true;
        case STREVO_ATTRIB_PITCH: if (filter) filter->SetSphere(SphereSetting::Pitch, v.value); return true;
        case STREVO_ATTRIB_FIELD_OF_VIEW: if (filter) filter->SetSphere(SphereSetting::FieldOfView, v.value); return true;
        default: return false;
    }
}

// The new object holds no element, so IsReady is 0 until Attach has made one.
CVideoRenderer *NewOwnVideo() { return new (std::nothrow) COwnVideo(); }

}  // namespace strevo
