// CStereoCompositor: turns a converted frame into the picture to present, by the channel's stereo
// mode and view, with the optional grayscale pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pipeline/area_scale.h"
#include "pipeline/color_converter.h"
#include "pipeline/kernels.h"
#include "pipeline/own_renderer_settings.h"
#include "pipeline/stereo_layout.h"

namespace strevo {

struct CrosstalkTable;
class DisplayRows;

// Size w x h of the picture to present for a W x H frame in this mode and view (the layout
// table's rule).
void StereoOutputSize(int32_t mode, int32_t view, int32_t frameWidth, int32_t frameHeight,
                      int32_t *width, int32_t *height);

// A picture shown smaller than its mode's size: the frame is scaled to frameWidth x frameHeight and
// the picture composed from that at width x height.
struct ShownSize {
    int32_t frameWidth, frameHeight;
    int32_t width, height;
};

// What a W x H frame in this mode and view is composed at when the window shows at most
// maxWidth x maxHeight of its picture: the mode's picture size where it fits (frame unscaled),
// else, side by side, the largest size this mode gives from a scaled frame within the maximum (a
// mode that doubles a side may give one pixel less; never more than the mode's own picture).
ShownSize ShownPictureSize(int32_t mode, int32_t view, int32_t W, int32_t H, int32_t maxWidth, int32_t maxHeight);

// The most crosstalk ghost-busting cancels, in percent; more is taken as this.
constexpr float kMaxCrosstalkPercent = 30.0f;

class CStereoCompositor {
public:
    CStereoCompositor();
    ~CStereoCompositor();
    CStereoCompositor(const CStereoCompositor &) = delete;
    CStereoCompositor &operator=(const CStereoCompositor &) = delete;

    // frame holds frameWidth x frameHeight 32-bit pixels, rows packed, and may be changed in place.
    // Returns the picture: settings.width x settings.height 32-bit pixels, rows packed, in the
    // frame's row order; it is either the frame itself or a buffer the compositor owns and reuses,
    // valid until the next call. Returns null when the frame must be dropped (a buffer could not be
    // allocated, or the settings' size does not fit the frame).
    const uint8_t *ComposeFrame(const OwnRendererSettings &settings, uint8_t *frame,
                                int32_t frameWidth, int32_t frameHeight);

    // Converts a source frame with converter and composes it: the same picture as
    // ComposeFrame(settings, converter.Convert(source), ...), bytes and address alike, but for the
    // common anaglyph and single-view modes done a band of rows at a time through a small buffer,
    // so the full converted frame is never written and read back. The converter's buffer past the
    // picture is left undefined. Returns null when the frame must be dropped.
    // With target (settings.width x settings.height 32-bit pixels, rows packed, such as the
    // presentation's surface memory), the banded modes write the picture there and return target;
    // the others still compose in the converter's buffer and return that.
    const uint8_t *ConvertAndCompose(CColorSpaceConverter &converter, const SourceFrame &source,
                                     const OwnRendererSettings &settings, uint8_t *target = nullptr);

    // The picture of an active display output (attribute 14 with a mode that takes one):
    // settings.width x settings.height pixels, each view of the frameWidth x frameHeight frame
    // (32-bit, only read) scaled bilinearly into its place, or averaged over the area each pixel
    // covers where it loses more than half a side (in 8-bit weights where it loses rows alone, as a
    // frame-packed view does), interleaved outputs by the parity of settings.screenX + x and
    // settings.screenY + y. Written to target when given (that
    // many pixels, rows packed), else into the compositor's own buffer. Null when it must be
    // dropped (no output active, sizes that do not fit, no buffer). With settings.crosstalk above
    // 0 each view is ghost-busted (CrosstalkTable) against the other view's pixel at the same place
    // of its own view, after scaling (and the grayscale pass), before the views are packed.
    // frameStride: bytes from one frame row to the next (0: rows packed).
    const uint8_t *ComposeDisplay(const OwnRendererSettings &settings, const uint8_t *frame, int32_t frameWidth,
                                  int32_t frameHeight, uint8_t *target = nullptr, ptrdiff_t frameStride = 0);
    // The same picture from a decoded frame, bytes alike, without converting the whole frame: each
    // row of a view is converted when the output first reads it (into a few rows kept per view, or
    // a band of rows a frame-packed view is averaged from), so only the rows and columns shown are
    // converted and the converted frame is never written and read back. Falls back to converting
    // the whole frame where ReadsDisplayRowsConverted is false. The converter's buffer is left
    // undefined.
    const uint8_t *ConvertAndComposeDisplay(CColorSpaceConverter &converter, const SourceFrame &source,
                                            const OwnRendererSettings &settings, uint8_t *target = nullptr);
    // Whether ConvertAndComposeDisplay reads a frame of this subtype and size a row at a time: a
    // display output is active, the subtype is converted, and the views start on a pixel pair
    // where pairs share chroma.
    static bool ReadsDisplayRowsConverted(const OwnRendererSettings &settings, Subtype subtype, int32_t frameWidth,
                                          int32_t frameHeight);

    // The picture of ConvertAndCompose scaled down to width x height (a ShownPictureSize of this
    // frame, mode and view): each view is scaled by area (box) filtering before it is composed,
    // on the 4:2:0 planes before conversion or on the converted pixels, so only the pixels shown
    // are converted and mixed. Pseudo-stereo, whose shift counts frame pixels, and the views that
    // show a frame's bytes as they lie are composed at full size and then scaled. A size equal to
    // the mode's picture gives ConvertAndCompose's picture itself. Written to target when given
    // (width x height pixels, rows packed) or into the compositor's own memory, valid until the
    // next call; null when the frame must be dropped.
    const uint8_t *ConvertAndComposeShown(CColorSpaceConverter &converter, const SourceFrame &source,
                                          const OwnRendererSettings &settings, int32_t width, int32_t height,
                                          uint8_t *target = nullptr);
    // The same for a frame of frameWidth x frameHeight 32-bit pixels whose rows lie stride bytes
    // apart; the frame is only read.
    const uint8_t *ComposeShown(const OwnRendererSettings &settings, const uint8_t *frame, int32_t frameWidth,
                                int32_t frameHeight, ptrdiff_t stride, int32_t width, int32_t height,
                                uint8_t *target = nullptr);

    // Whether the picture of these settings shows both views of a frameWidth x frameHeight frame
    // (an anaglyph, a re-arrangement or a display output), each at its own place or colours.
    bool ShowsBothViews(const OwnRendererSettings &settings, int32_t frameWidth, int32_t frameHeight);
    // Whether the settings move the views of a frameWidth x frameHeight frame against each other
    // (parallax or vertical shift set, and a picture that shows both views).
    bool ShiftsViews(const OwnRendererSettings &settings, int32_t frameWidth, int32_t frameHeight);
    // The parallax ShiftViews applies to such a frame (clamped to a quarter of a view's width); 0
    // where it moves nothing.
    int32_t AppliedParallax(const OwnRendererSettings &settings, int32_t frameWidth, int32_t frameHeight);
    // Moves the views of a frame of 32-bit pixels (rows packed) in place as the settings say, so
    // that composing it afterwards shows them moved. Does nothing where ShiftsViews is false.
    void ShiftViews(const OwnRendererSettings &settings, uint8_t *frame, int32_t frameWidth, int32_t frameHeight);

    // Whether ComposeMoved makes the picture of these settings for a frameWidth x frameHeight
    // frame of this subtype: views moved (ShiftsViews) and mixed into an anaglyph at the mode's own
    // size, no display output, from a converted subtype or 32-bit pixels.
    bool MovesWhileReading(const OwnRendererSettings &settings, Subtype subtype, int32_t frameWidth,
                           int32_t frameHeight);
    // The picture ComposeFrame makes of the frame as ShiftViews leaves it, bytes alike, without
    // that pass: each view's rows and columns are read where the move takes them from, and what
    // falls outside the view is black. source is the decoded frame (converter converts its rows,
    // each once, into a few rows of its own; an RGB32 frame is read where it lies, plane 0 with its
    // stride). Written to target when given (settings.width x settings.height pixels, rows
    // packed), else into the compositor's own buffer. Null when the frame must be dropped or
    // MovesWhileReading is false.
    const uint8_t *ComposeMoved(CColorSpaceConverter &converter, const SourceFrame &source,
                                const OwnRendererSettings &settings, uint8_t *target = nullptr);

    // The whole frame as ShiftViews leaves it, bytes alike, made without moving it afterwards:
    // the frame's rows are converted (or, for an RGB32 frame, read where they lie) a few at a time
    // and each view's part written where the move takes it, what a view leaves black. out holds
    // the frameWidth x frameHeight 32-bit frame, rows packed (the converter's own buffer will do).
    // Returns out, or null when the frame must be dropped.
    uint8_t *ConvertMoved(CColorSpaceConverter &converter, const SourceFrame &source,
                          const OwnRendererSettings &settings, uint8_t *out);

    // The compositor never holds a buffer larger than this (default: no limit); a frame that would
    // need one is dropped. Lets a caller bound memory, and tests exercise the dropped frame.
    void SetBufferLimit(size_t bytes) { bufferLimit_ = bytes; }

    // How many times the compositor has taken memory from the heap: it grows to the largest frame
    // seen and then stays the same.
    size_t Allocations() const { return allocations_; }

private:
    // What the full-size path does with a frame, chosen from the layout table (the mode's packing
    // and shown views, the view's row) when mode, view, swap or frame size change, and run for
    // every frame until then.
    enum class Work : uint8_t {
        AsIs,             // no views: the frame as it is
        Halves,           // a flat frame: its halves exchanged, mirrored or kept
        Mix,              // an anaglyph of the two views
        OneView,          // one of the two views
        Rearranged,       // both views, placed as the picture shows them
        SecondHalfBytes,  // a side-by-side frame's other views: the second half of its bytes
        FirstBytes,       // a top/bottom frame's other views: its bytes from the start, halves exchanged when swapped
        PseudoMix,        // a 2D frame's anaglyph with itself moved on
        PseudoView,       // a 2D frame as one view of that pair
    };
    struct FramePlan {
        int32_t mode = -1, view = -1, swap = -1, frameWidth = -1, frameHeight = -1;
        Work work = Work::AsIs;
        PixelRect views[2];   // the first and second view in the frame
        PixelRect from[2];    // the views in the order they are shown (exchanged when asked)
        PixelRect to[2];      // Rearranged: their places in the picture
        bool wholeRows = false;  // the views are whole frame rows: runs may cross row ends
    };
    const FramePlan &PlanFrame(const OwnRendererSettings &settings, int32_t W, int32_t H);

    // How a frame is brought to a shown size: chosen once for a mode, view, frame size, subtype
    // and shown size, and run for every frame until one of them changes.
    struct ShownPlan {
        int32_t mode = 0, view = 0, swap = 0, frameWidth = 0, frameHeight = 0, width = 0, height = 0;
        Subtype subtype = Subtype::Unknown;
        bool valid = false;
        bool afterCompose = false;  // compose at full size, then scale the picture
        bool planes420 = false;     // scale the 4:2:0 planes, then convert at the scaled size
        int32_t scaledWidth = 0, scaledHeight = 0;  // the scaled frame
        int32_t regions = 0;        // 1: the frame as a whole, 2: each view on its own
        PixelRect from[2], to[2];    // in the frame and in the scaled frame
    };
    const ShownPlan &PlanShown(const OwnRendererSettings &settings, int32_t W, int32_t H, Subtype subtype,
                               int32_t width, int32_t height);
    // The settings of the scaled frame: those given, at the shown size.
    OwnRendererSettings &ScaledSettings(const OwnRendererSettings &settings, int32_t width, int32_t height);
    // Scales 32-bit pixels (rows stride bytes apart) into the scaled frame by the plan's regions.
    uint8_t *ScalePixels(const ShownPlan &plan, const uint8_t *frame, ptrdiff_t stride);
    // Scales a 4:2:0 source by the plan's regions into planes of the scaled size.
    bool ScalePlanes(const ShownPlan &plan, const SourceFrame &source, SourceFrame *scaled);
    // The side-by-side anaglyph of a planar 4:2:0 frame shown at half its size each way, straight
    // from the halved luma and the frame's own chroma; null where the plan and settings are not
    // that (the caller then scales every plane).
    const uint8_t *MixHalvedLuma(const ShownPlan &plan, const SourceFrame &source, const OwnRendererSettings &scaled,
                                 uint8_t *target);
    // A width x height picture scaled (area filter) into target or the shown buffer.
    const uint8_t *ScalePicture(const uint8_t *picture, int32_t w, int32_t h, int32_t width, int32_t height,
                                uint8_t *target);

    // The display output's picture from the rows of a frame's views, however they are read.
    const uint8_t *ComposeDisplayRows(const OwnRendererSettings &settings, DisplayRows &rows, int32_t frameWidth,
                                      int32_t frameHeight, uint8_t *target);
    // View v (vw x vh) averaged into its pw x ph place (rows placeStride bytes apart); a view
    // converted as it is read, a band of rows at a time. A view squeezed down the rows alone takes
    // the area weights in 8 bits.
    bool AverageView(DisplayRows &rows, int v, int32_t vw, int32_t vh, uint8_t *place, size_t placeStride,
                     int32_t pw, int32_t ph);

    // The ghost-busting table of a crosstalk in percent, filled again only when the percentage
    // changes; null when it is off (not above 0) or the table cannot be had.
    const CrosstalkTable *CrosstalkFor(float percent);

    // Grows one of the compositor's buffers within the limit, counting allocations.
    uint8_t *GrowOwn(uint8_t *&buffer, size_t &capacity, size_t bytes);

    // The reusable picture buffer, grown when a frame needs more; null when it cannot be had.
    uint8_t *Buffer(size_t bytes);

    // The few converted rows of ConvertAndCompose.
    uint8_t *Rows(size_t bytes);

    // Source pixels (or rows) and weights of each display picture column and row, made again only
    // when the view or place sizes change (tapsKey_).
    using Tap = ScaleTap;
    Tap *Taps(size_t count);
    int32_t tapsKey_[6] = {-1, -1, -1, -1, -1, -1};

    FramePlan framePlan_;
    ShownPlan plan_;
    CAreaScaler area_;
    OwnRendererSettings scaledSettings_;
    std::unique_ptr<CColorSpaceConverter> scaledConverter_;  // of the scaled frame's size
    uint8_t *scaled_ = nullptr;  // the scaled frame: 32-bit pixels, or the 4:2:0 planes
    size_t scaledCapacity_ = 0;
    uint8_t *shown_ = nullptr;   // a shown picture without a target; a packed copy to compose
    size_t shownCapacity_ = 0;
    uint8_t *buffer_ = nullptr;
    Tap *taps_ = nullptr;
    size_t tapsCapacity_ = 0;
    size_t capacity_ = 0;
    uint8_t *rows_ = nullptr;
    size_t rowsCapacity_ = 0;
    uint8_t *moved_ = nullptr;  // ComposeMoved's converted rows and a black run
    size_t movedCapacity_ = 0;
    uint8_t *kept_ = nullptr;  // a display output's converted view rows
    size_t keptCapacity_ = 0;
    uint8_t *band_ = nullptr;  // the converted view rows a frame-packed band is averaged from
    size_t bandCapacity_ = 0;
    uint8_t *crosstalk_ = nullptr;  // a CrosstalkTable
    size_t crosstalkCapacity_ = 0;
    float crosstalkPercent_ = 0.0f;  // what the table holds; 0: nothing yet
    size_t bufferLimit_ = SIZE_MAX;
    size_t allocations_ = 0;
};

}  // namespace strevo
