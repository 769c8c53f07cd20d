// MixerOutput: the element chain renderer kinds 3 to 5 put into a channel's pipeline, and the
// state their renderer objects share with the streaming threads. One GstBin:
//
//   "sink", "sink_1" ... ! compositor "Mixer" ! capsfilter "Mixer Output" ! "Colour Balance"
//       ! overlaycomposition "Alpha Bitmap" ! ximagesink or glimagesink "Video Output"
//
// The compositor mixes the input streams (per-stream alpha and output rectangle, black behind);
// the colour balance (videobalance, the GL kinds only) applies the colour controls; the overlay stage blends the colour-keyed bitmap; the sink draws into the caller's
// X11 window through GstVideoOverlay. ximagesink cannot scale, so for it the compositor already makes the
// window-sized picture with the video letterboxed into the destination rectangle; glimagesink
// gets the mixed picture at the size it is shown (at most its native size) and letterboxes it
// into its render rectangle itself.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <gst/gst.h>
#include <gst/video/video.h>

#include "base/gst_ref.h"
#include "base/status.h"
#include "platform/x11_window.h"
#include "renderers/color_controls.h"
#include "renderers/renderer_common.h"
#include "renderers/video_renderer.h"

typedef struct _GstGLContext GstGLContext;

namespace strevo {

// The mend of GStreamer 1.22's aggregator keeping a seek it takes for a duplicate, for another
// compositor of Core's: each of its inputs is watched for flushes, and the seeks reaching it
// through afterMixer (the input of the element after it) are dropped when they are duplicates.
void WatchMixerInputFlushes(GstPad *input);
void DropDuplicateMixerSeeks(GstPad *afterMixer, GstElement *mixer);

class MixerOutput {
public:
    enum class SinkKind { XImage, GL };

    // Largest number of mixing streams.
    static constexpr int32_t kMaxStreams = 15;

    // Makes the bin with `streams` input pads (clamped to 1..kMaxStreams). The output belongs to
    // the bin and lives as long as it; the caller receives the bin with one reference (sunk), or
    // null when an element is missing.
    static GstElement *CreateBin(SinkKind sink, int32_t streams);
    // The output of a bin made by CreateBin, or null for any other element.
    static MixerOutput *Of(GstElement *bin);

    ~MixerOutput();
    MixerOutput(const MixerOutput &) = delete;
    MixerOutput &operator=(const MixerOutput &) = delete;

    SinkKind Kind() const { return kind_; }
    int32_t Streams() const { return streams_; }
    GstElement *Mixer() const { return mixer_.get(); }
    GstElement *Sink() const { return sink_.get(); }
    GstElement *Balance() const { return balance_.get(); }

    // Gives the sink the window and brings the bin to READY, where the sink opens its display
    // (glimagesink also its GL context and the child window it draws in). False, with the bin back
    // in NULL and nothing else kept, when the window does not exist or the sink cannot open.
    bool Open(StrevoWindow window);

    // Moves drawing into another existing window; E_INVALIDARG (nothing changes) for a window
    // that does not exist.
    Status SetWindow(StrevoWindow window);
    StrevoWindow Window();
    // Places the video into rect (client coordinates of the drawing window), or into the window's
    // whole client area. E_INVALIDARG for an inverted, empty or oversized rectangle; E_FAIL when
    // the window is gone and no rectangle was given.
    Status SetDestination(const PixelRect *rect);
    PixelRect Destination();
    // Redraws the last picture.
    void Expose();
    // Reads the window's size again (the display may have changed) and redraws.
    void Refresh();

    // The size of stream 0 as agreed, false before it is known.
    bool NativeSize(int32_t *width, int32_t *height);

    // Mixing streams. E_INVALIDARG for a stream outside 0..Streams()-1 or an alpha outside 0..1.
    Status SetAlpha(int32_t stream, float alpha);
    bool GetAlpha(int32_t stream, float *alpha);
    // Output rectangle of a stream as fractions of the video area; E_INVALIDARG for a bad stream
    // or an empty, inverted or non-finite rectangle.
    Status SetStreamRect(int32_t stream, const NormalizedRect &rect);

    // The overlay bitmap: a copy of `source` (bitmap pixels; the whole bitmap when null) with the
    // colour key made transparent, blended at `dest` (fractions 0..1 of the video area) with alpha.
    // E_POINTER without a bitmap, E_INVALIDARG for a source outside the bitmap, a destination
    // outside 0..1 or an alpha outside 0..1.
    Status ShowOverlay(const Bitmap *bitmap, const PixelRect *source, const NormalizedRect &dest,
                       float alpha, uint32_t colorKey);
    // Hides the bitmap; what was shown is kept for the next show.
    Status HideOverlay();
    bool OverlayShown();

    // Colour balance in the callers' units (the GL kinds only); false for values out of range.
    bool SetColorBalance(const ColorValues &values);
    ColorValues ColorBalance();

    // A copy of the picture last given to the sink: the video area without the bars, at the size
    // it is shown (for glimagesink at most the native size), 32 bits per pixel, top row first.
    // The caller owns it (DeleteBitmap). Null before the first picture.
    Bitmap *CurrentImage();
    // Gives up the copy's source picture (the bin does when it stops: the picture may be one of
    // the sink's buffers).
    void DropLastPicture();
    // Before a GL sink stops: takes its window off the process's shared GL display, so the
    // display's event thread hands it no more events, and waits for that thread to finish the
    // event it may be handling.
    void ReleaseGlWindow();

    // glimagesink only: moves the picture into a black window of Core's own covering the screen,
    // or back into the drawing window.
    Status SetFullscreen(bool on);
    bool Fullscreen();

private:
    struct StreamState {
        float alpha = 1.0f;
        bool hasRect = false;
        NormalizedRect rect{0.0f, 0.0f, 1.0f, 1.0f};
        GstRef<GstPad> mixerPad;  // the compositor's request pad while the stream is linked
    };
    struct Overlay {
        GstMini<GstBuffer> pixels;  // BGRA with a video meta, colour key made transparent
        int32_t width = 0, height = 0;
        NormalizedRect dest{0.0f, 0.0f, 1.0f, 1.0f};
        float alpha = 1.0f;
        bool shown = false;
    };

    explicit MixerOutput(SinkKind kind, int32_t streams);

    // Recomputes the mixer's output size and every linked stream's place from the native size,
    // the window, the destination and the stream rectangles, and applies them. Called with
    // geometryLock_ held.
    void ApplyGeometryLocked();
    // The video area inside the mixer's output. Called with geometryLock_ held.
    PixelRect VideoAreaLocked() const;
    // Hands the streams' places to the mixer's thread, which applies them to the next picture it
    // composes. Called with geometryLock_ held.
    void PublishPlacementLocked();
    // Rebuilds the composition the overlay stage hands out. Called with geometryLock_ held.
    void RebuildOverlayLocked(const PixelRect &area);

    // glimagesink: its surface size brought up to date with its child window's before a redraw.
    void UpdateGlSurfaceSize();
    // Hands the sink the window to draw into (with geometryLock_ held).
    void GiveSinkWindow(StrevoWindow window);
    // glimagesink: puts its child window into the window the sink was given last.
    void MoveGlChildWindow();
    // True while the sink has no window to draw into: the drawing window was destroyed (for
    // glimagesink for good, as its child window went with it). Called with frameLock_ held.
    bool DrawingLostLocked();
    bool DrawingLost();
    // ximagesink only, while the video does not play: the last picture made again for the current
    // window and destination (its video area scaled into the new one, the rest black) and drawn
    // into the window. False when it is not needed (the picture already fits) or cannot be done.
    bool RedrawStillPicture();

    static GstPadProbeReturn OnMixerInputEvent(GstPad *pad, GstPadProbeInfo *info, gpointer self);
    static void OnSamplesSelected(GstElement *mixer, GstSegment *segment, guint64 pts, guint64 dts,
                                  guint64 duration, GstStructure *info, gpointer self);
    static GstPadProbeReturn OnSinkInput(GstPad *pad, GstPadProbeInfo *info, gpointer self);
    static GstVideoOverlayComposition *OnDraw(GstElement *overlay, GstSample *sample, gpointer self);
    static gboolean OnGlDraw(GstElement *sink, GstGLContext *context, GstSample *sample,
                             gpointer self);
    static void OnStreamLinked(GstPad *ghost, GstPad *peer, gpointer self);
    static void OnStreamUnlinked(GstPad *ghost, GstPad *peer, gpointer self);

    const SinkKind kind_;
    const int32_t streams_;
    GstElement *bin_ = nullptr;  // the owner; not a reference
    GstRef<GstElement> mixer_, size_, balance_, overlay_, sink_;

    // Serialises everything the application threads and the mixer's input caps change (streaming
    // thread) do to the chain's geometry. Never taken by the overlay stage's or the sink's thread.
    std::recursive_mutex geometryLock_;
    X11WindowLink link_;
    StrevoWindow window_ = 0;
    StrevoWindow glWindow_ = 0;  // glimagesink's child window, guarded like the caller's
    StrevoWindow fullscreenWindow_ = 0;
    StrevoWindow sinkWindow_ = 0;     // the window the sink was given last
    StrevoWindow glChildParent_ = 0;  // where glimagesink's child window was put last
    // glimagesink's GL context, one reference: it may still send requests (closing its child
    // window) after the bin is gone, so the windows stay guarded until the context is finalized.
    GstObject *glContext_ = nullptr;
    PixelRect windowRect_{};
    PixelRect destination_{};
    int32_t nativeWidth_ = 0, nativeHeight_ = 0;
    int32_t parN_ = 1, parD_ = 1;
    int32_t outputWidth_ = 0, outputHeight_ = 0, outputParN_ = 0, outputParD_ = 0;
    PixelRect fullscreenRect_{};
    std::vector<StreamState> streamStates_;

    // What the mixer's thread places the streams by: a copy of the geometry made under
    // geometryLock_, which that thread must not take (the application threads hold it while they
    // request and release the mixer's inputs, which waits for the mixer's own lock, held while it
    // composes). Never held while calling into GStreamer from an application thread.
    struct Placement {
        struct Stream {
            GstRef<GstPad> pad;
            float alpha;
            bool hasRect;
            NormalizedRect rect;
        };
        struct SizedArea {
            int32_t width = 0, height = 0;  // an output size asked for
            PixelRect area;                 // the video area in pictures of that size
        };
        std::vector<Stream> streams;
        bool wholePicture = false;  // the video area is the whole picture, whatever its size
        std::array<SizedArea, 4> areas{};  // the last output sizes asked for, newest first
    };
    std::mutex placementLock_;
    Placement placement_;
    std::atomic<uint64_t> placementGeneration_{0};
    // The mixer's thread only: what the last picture was placed by.
    uint64_t placedGeneration_ = 0;
    int32_t placedWidth_ = 0, placedHeight_ = 0;
    Overlay overlayState_;
    ColorValues colorValues_{0.0f, 1.0f, 0.0f, 1.0f};

    // What the streaming threads read: the composition the overlay stage hands out and the last
    // picture the sink was given. Held only briefly, never while calling into GStreamer elements.
    std::mutex frameLock_;
    GstVideoOverlayComposition *composition_ = nullptr;  // owned; null when nothing is shown
    GstMini<GstBuffer> lastPicture_;
    GstMini<GstCaps> lastCaps_;
    GstMini<GstCaps> inputCaps_;  // the sink input's caps as last announced
    PixelRect composedArea_{};    // ximagesink: the video area the mixer is composing at now
    PixelRect lastArea_{};        // and the one the last picture was composed at
    X11WindowWatch watch_;        // the drawing window, for its destruction
    bool glLost_ = false;         // glimagesink's child window was destroyed
};

}  // namespace strevo
