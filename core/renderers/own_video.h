// Renderer kind 7's frame path: COwnVideoRenderer converts every frame to 32-bit pixels, composes
// the stereo picture and presents it into the channel's window, or hands the converted frame to the
// frame callback. It lives in the sink element (own_video_sink.h), which COwnVideo, the wrapper
// the channel drives (own_video_face.h), puts into the graph.
#pragma once

#include <cstdint>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gst/video/video.h>

#include "base/status.h"
#include "base/gst_ref.h"
#include "pipeline/color_converter.h"
#include "pipeline/composition_plan.h"
#include "pipeline/frame_types.h"
#include "pipeline/layout_detect.h"
#include "pipeline/own_renderer_settings.h"
#include "pipeline/sphere_remap.h"
#include "pipeline/stereo_compositor.h"
#include "renderers/disparity_worker.h"
#include "renderers/frame_overlays.h"
// The element the frame path lives in and the wrapper the channel drives, for the code that makes
// or reaches them.
#include "renderers/own_video_face.h"
#include "renderers/own_video_sink.h"
#include "renderers/video_renderer.h"

namespace strevo {

// The subtype a raw video format arrives in here, Unknown for formats the renderer does not take.
Subtype SubtypeOfFormat(GstVideoFormat format);
// 1 when frames of this subtype are stored top row first. Every GStreamer raw frame is.
int32_t TopDownOfSubtype(Subtype subtype);
// Frames per second as reported: 10,000,000 / (10,000,000 x den / num), both in integer division;
// 0 when the stream names no rate.
double ReportedFrameRate(int32_t fpsNumerator, int32_t fpsDenominator);

// The frame path of the own renderer. Lives inside its sink element; the element owns it.
class COwnVideoRenderer {
public:
    // owner: the sink element this frame path lives in (it owns the frame path).
    explicit COwnVideoRenderer(GstElement *owner) : owner_(owner) {}
    ~COwnVideoRenderer();
    COwnVideoRenderer(const COwnVideoRenderer &) = delete;
    COwnVideoRenderer &operator=(const COwnVideoRenderer &) = delete;

    // E_POINTER for null, E_FAIL unless the caps are raw video in one of the accepted formats.
    static Status CheckMediaType(const GstCaps *caps);
    // Called when caps are agreed, on the streaming thread.
    Status SetMediaType(const GstCaps *caps);
    // One frame, on the streaming thread. Always S_OK.
    Status DoRenderSample(GstBuffer *buffer);

    // Application-thread operations (COwnVideo and the exports). Each change shows at once: the
    // last frame is presented again with it, so a paused picture follows the settings.
    // Rebuilds the record with mode (negative: keep the record's) and view. Without a record yet
    // (no frame came), the values are kept for the first record and 0 is returned.
    int32_t Rebuild(int32_t mode, int32_t view);
    // The record's grayscale flag; without a record it is kept for the first one (false).
    bool SetGrayscale(int32_t value);
    // Anaglyph colours (AnaglyphColours), swapped views and kept proportions (1 on): kept by the
    // renderer, so they hold for the record now and every later one, also when given before the
    // first media type.
    void SetColours(int32_t value);
    void SetSwapViews(int32_t value);
    void SetKeepAspect(int32_t value);
    // Display output (attribute 14, DisplayOutput); values outside the table are ignored. Kept
    // like the options above.
    void SetDisplayOutput(int32_t value);
    // Parallax (attribute 15) and vertical shift (16) in pixels of a view, and automatic vertical
    // alignment (17: 1 on, 0 off, other values ignored). Kept like the options above. With
    // alignment on, the vertical offset measured between the views is cancelled on top of the
    // vertical shift, changed once a second at most, half the way (at least a pixel) each time.
    enum class ViewShift { Parallax, Vertical, AutoAlign };
    void SetViewShift(ViewShift which, int32_t value);
    // Moves presentation to window (not 0, not the record's own): rebuilds the X11 objects. The
    // window also becomes the one every later record starts with, the first one too.
    void MoveToWindow(StrevoWindow window);
    // Presents the last frame again as it is (the window was uncovered).
    void Repaint();
    // Changes made between BeginBatch and EndBatch show together: the last frame is presented
    // once, at EndBatch, instead of once per change (a view choice sets mode, view and output in
    // one turn). Frames that arrive meanwhile are presented as always. Batches nest; the
    // outermost EndBatch presents.
    void BeginBatch();
    void EndBatch();
    // How many pictures this frame path has presented into a window: frames, and the last frame
    // presented again after a change or a repaint.
    uint64_t PresentCount() const { return presentCount_.load(std::memory_order_relaxed); }
    void SetFrameCallback(StrevoFrameProc callback);
    StrevoFrameProc FrameCallback();
    void SetCreationWindow(StrevoWindow window);
    // Whether the overlays frames carry (subtitles) are drawn; on by default. A change shows at
    // once, on the last frame too.
    void SetOverlaysShown(bool shown);
    // Subtitle depth (attribute 18): 1 places the text of each cue just in front of the nearest
    // thing under it, measured when the cue first shows and kept while it stays, where the
    // picture (or the frame handed to the frame callback) holds both views; 0 (the default) keeps
    // it at screen depth. Other values are ignored. Kept like the options above.
    void SetSubtitleDepth(int32_t value);
    // The display's crosstalk in percent (attribute 25), ghost-busted in the display outputs:
    // clamped to 0..30, NaN ignored. Kept like the options above.
    void SetCrosstalk(float percent);
    // The sphere a film was shot as and where the viewer looks in it (attributes 19 projection,
    // 20 yaw, 21 pitch, 22 field of view): each view is remapped to a flat view filling its area
    // before it is composed. NaN and projections outside 0..3 are ignored; the yaw wraps, pitch
    // and field are clamped. Kept like the options above.
    enum class SphereSetting { Projection, Yaw, Pitch, FieldOfView };
    void SetSphere(SphereSetting which, float value);
    // How the channel's video was found to hold its views; decides whether the halves of a Flat
    // picture are views (a left/right file on a side-by-side display) that each get the overlays.
    // Called on the frame path; may be empty.
    void SetLayoutQuery(std::function<FoundLayout()> query);

    // The disparity of the pictures shown, measured now and then off the frame path while the
    // mode shows two views packed in the frame (1 or 2). False until one was measured in the
    // current mode, views and frame size.
    bool StereoDisparity(DisparityRange *out);

    // The picture the window shows, as composed before it is scaled to the window (the mode's
    // full picture; a display output's picture at the size presented), subtitles drawn in: the
    // sink's last frame composed again with the current settings, 32-bit pixels (bytes blue,
    // green, red, unused), rows packed top first. False when no frame was shown yet, frames go to
    // the frame callback, or memory for it cannot be had.
    bool ShownPicture(std::vector<uint8_t> *picture, int32_t *width, int32_t *height);

    // The size in pixels at which the picture of the current mode, view and display output shows
    // at 100 %: a view (or a mix of the two) at a view's own size, each view of a frame squeezed to
    // half size (halfViews) stretched back, a re-arrangement at the frame's pixels, a display
    // output over the picture of one view (frame packing: both views and the band between them),
    // widened by the frame's pixel aspect. False until the frame's size is known.
    bool NaturalSize(bool halfViews, int32_t *width, int32_t *height);

    // Snapshot of what the frame path agreed, for the wrapper and for tests.
    struct Format {
        int32_t videoWidth = 0, videoHeight = 0;
        double frameRate = 0.0;
        Subtype subtype = Subtype::Unknown;
        bool hasSettings = false;
        StrevoWindow window = 0;
        int32_t mode = 0, view = 0, grayscale = 0, width = 0, height = 0;
        int32_t colours = 0, swapViews = 0, displayOutput = 0;
        int32_t screenX = 0, screenY = 0;
        double displayAspect = 0.0;
        bool hasSurfaces = false;
    };
    Format CurrentFormat();

private:
    // Makes and publishes a new record; called with settingsLock_ held.
    void ReplaceRecordLocked(int32_t mode, int32_t view);
    // Composes and presents the sink's last frame again with the current record; called with
    // settingsLock_ held.
    void PresentLastFrameLocked();
    // Calls use with the sink's last frame, mapped, when it is of the agreed format; false when
    // there is none. Called with settingsLock_ held.
    bool WithLastFrameLocked(const std::function<void(const GstVideoFrame &)> &use);
    // The mapped frame as the composition plan reads it.
    DecodedFrame DecodedOf(const GstVideoFrame &frame) const;
    // One mapped frame composed by plan with record's settings, text at a depth (textDisparity not
    // 0) drawn into its views first: the picture at the record's presented size, in target where
    // the path writes there. Null when it must be dropped. Called with settingsLock_ held.
    const uint8_t *ComposeLocked(CCompositionPlan &plan, const OwnRendererSettings &record, const GstVideoFrame &frame,
                                 int32_t textDisparity, uint8_t *target);
    // The plan's hook for that text (context: what to draw and where).
    static void DrawTextIntoFrame(void *context, uint8_t *frame, int32_t width, int32_t height);
    // Convert (or copy), compose and present one mapped frame; called with settingsLock_ held.
    void ComposeAndPresentLocked(const GstVideoFrame &frame);
    // For an active display output: sizes the record's picture to the window (or its letterbox
    // rectangle), rebuilding the surfaces when that changed, and notes where the picture lies on
    // the screen. False when the window cannot be found (the frame is then dropped).
    bool FitDisplayPictureLocked();
    // Sizes the picture to what the window shows of it (record.shownWidth x shownHeight): smaller
    // than the mode's picture where the window (or its letterbox rectangle) is. A window that
    // cannot be asked keeps the size it had.
    bool FitShownPictureLocked();
    // Makes the record's surfaces fit its window and presented size (anySize: its window only),
    // on the connection they have where it is still good. False when there are none.
    bool FitSurfacesLocked(bool anySize);
    // Sets the record's shown size from the last known window size; true when it changed.
    bool ApplyShownSizeLocked(OwnRendererSettings &record) const;
    // With automatic alignment on, moves the vertical shift toward the measured offset's opposite
    // (once a second at most); called on the frame path with settingsLock_ held.
    void FollowMeasuredAlignmentLocked();
    // Copies the kept view options into the record; called with settingsLock_ held.
    void ApplyViewOptionsLocked(OwnRendererSettings &record) const;
    // Draws the overlays buffer carries into picture (width x height, rows pitch bytes apart): into
    // each view the composed picture shows, or, intoFrame, each view the decoded frame holds (the
    // frame handed to the frame callback, or one composed afterwards), the views as shown then
    // `disparity` pixels apart (negative: in front of the screen). Called with settingsLock_ held.
    void DrawOverlaysLocked(GstBuffer *buffer, bool intoFrame, uint8_t *picture, int32_t width, int32_t height,
                            int32_t disparity = 0);
    // The width / height each view is seen at, which text drawn into it keeps.
    double OverlayAspectLocked(bool flat) const;
    // The width / height the picture of this mode, view and display output is letterboxed to, or
    // 0 when the aspect is not kept (or nothing says it).
    double KeptAspectLocked(int32_t mode, int32_t view, int32_t displayOutput) const;
    // The disparity the subtitle the frame carries is given (0: screen depth): with attribute 18
    // on, where the picture shows both views (intoFrame: where the frame holds two), from what
    // lies under the text when its cue first showed, the views' parallax added.
    int32_t TextDisparityLocked(const GstVideoFrame &frame, bool intoFrame);

    // Serialises the frame path against attribute, window and media-type changes; may be taken
    // again by the same thread (a frame callback calling back into Core).
    GstElement *owner_;  // not a reference: the element owns this object
    std::recursive_mutex settingsLock_;
    std::unique_ptr<CColorSpaceConverter> converter_;
    Subtype subtype_ = Subtype::Unknown;
    StrevoFrameProc frameCallback_ = nullptr;
    int32_t videoWidth_ = 0;
    int32_t videoHeight_ = 0;
    double frameRate_ = 0.0;
    StrevoWindow creationWindow_ = 0;
    std::unique_ptr<OwnRendererSettings> settings_;
    // What the first record starts with, for settings given before the first frame.
    int32_t firstMode_ = 0, firstView_ = 0, firstGrayscale_ = 0;
    GstVideoInfo info_{};
    bool infoValid_ = false;
    int32_t colours_ = 0;
    int32_t swapViews_ = 0;
    int32_t keepAspect_ = 0;
    int32_t displayOutput_ = 0;
    int32_t parallax_ = 0, verticalShift_ = 0;
    float crosstalk_ = 0.0f;
    SphereView sphere_;  // projection 0: the picture is shown flat
    bool autoAlign_ = false;
    int32_t alignShift_ = 0;  // the automatic alignment's part of the vertical shift
    std::chrono::steady_clock::time_point nextAlign_{};
    // The window's size when last asked (0 x 0: not known), from which a new record is sized.
    int32_t windowWidth_ = 0, windowHeight_ = 0;
    CCompositionPlan plan_;  // how frames become the picture presented
    std::unique_ptr<CCompositionPlan> picturePlan_;  // ShownPicture's, so the frame path's plan stays
    CFrameOverlays overlays_;
    bool overlaysShown_ = true;
    int32_t subtitleDepth_ = 0;
    SubtitleDepth textDepth_;  // the cue shown and the depth it was given
    bool surfacesRefused_ = false;  // the record's window gave no surfaces: not asked again per frame
    int32_t batchDepth_ = 0;        // open BeginBatch calls
    bool presentDue_ = false;       // a change inside the batch waits for its end to show
    std::atomic<uint64_t> presentCount_{0};
    std::function<FoundLayout()> layoutQuery_;
    DisparityWorker disparity_;  // last: goes first, with any frame it still holds
};

}  // namespace strevo
