// The one model of the stereo layouts: every 3D mode (how the frame holds its two views, where they
// lie, the size of the picture it gives) and every view (menu captions, the anaglyph colour mixes
// as data: which output channels the second view gives, which channels the grayscale pass takes,
// and Dubois's least-squares matrices). The compositor, the kernels, the renderer, the tests and
// the player's menus all read these tables; static_asserts keep them in step with the enums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "strevo.h"
#include "base/pixel_rect.h"

namespace strevo {

enum class StereoMode : int32_t {
    Flat = STREVO_MODE_FLAT,
    LeftRight = STREVO_MODE_LEFT_RIGHT,
    TopBottom = STREVO_MODE_TOP_BOTTOM,
    TopBottomToSideBySide = STREVO_MODE_TOP_BOTTOM_TO_SIDE_BY_SIDE,
    LeftRightToTopBottom = STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM,
    PseudoStereo = STREVO_MODE_PSEUDO_STEREO,
    Count
};

enum class StereoView : int32_t {
    BlueYellow = STREVO_VIEW_BLUE_YELLOW,
    RedCyan = STREVO_VIEW_RED_CYAN,
    GreenMagenta = STREVO_VIEW_GREEN_MAGENTA,
    FirstView = STREVO_VIEW_FIRST,
    SecondView = STREVO_VIEW_SECOND,
    WholeFrame = STREVO_VIEW_WHOLE_FRAME,
    Count
};

// How a frame holds its two views.
enum class ViewPacking : int32_t {
    None,        // no views: the frame passes as it is
    Halves,      // the frame as a whole; its halves are the first and last W/2 pixels of each row,
                 // around an odd middle pixel (a left/right frame shown on a side-by-side display)
    SideBySide,  // first view pixels 0..W/2-1 of each row, second view W/2..2(W/2)-1
    TopBottom,   // first view rows 0..H/2-1 (the first half of the bytes), second rows H/2..2(H/2)-1
    Shifted,     // a 2D frame: the second view is the frame moved kPseudoShift pixels on in memory
                 // order, the first pixels of it blank
};

// The pseudo-stereo anaglyph pairs pixel p with pixel p - 7; its second-view picture moves 8 on.
inline constexpr int32_t kPseudoShift = 7;
inline constexpr int32_t kPseudoMove = 8;

// How a composed picture shows the views: as one picture (an anaglyph, a single view, a 2D frame)
// or as the two views next to each other or one above the other (for 3D displays). Whatever is
// drawn over the picture, such as subtitles, goes into each view shown, at the same place, so it
// lies at screen depth.
enum class ShownViews : int32_t {
    One,
    SideBySide,  // the first view in the left half of the picture, the second in the right half
    Stacked,     // the first view in the upper half, the second in the lower half
};

// Output size of a mode: w = W * widthNum / widthDen, h = H * heightNum / heightDen (integer
// division); a mode with wholeFrameView shows the whole frame for the WholeFrame view, its two
// views stacked. shown: how the picture of the mode's other views shows them; Flat's SideBySide
// holds only when the frame's halves are views (a left/right file on a side-by-side display).
struct ModeRow {
    StereoMode mode;
    const char *name;
    ViewPacking packing;
    int32_t widthNum, widthDen, heightNum, heightDen;
    bool wholeFrameView;
    ShownViews shown;
    bool displayOutputs;  // a display output (attribute 14) re-arranges this mode's two views
};

inline constexpr ModeRow kModes[] = {
    {StereoMode::Flat, "Flat", ViewPacking::Halves, 1, 1, 1, 1, false, ShownViews::SideBySide, false},
    {StereoMode::LeftRight, "LeftRight", ViewPacking::SideBySide, 1, 2, 1, 1, false, ShownViews::One, true},
    {StereoMode::TopBottom, "TopBottom", ViewPacking::TopBottom, 1, 1, 1, 2, true, ShownViews::One, true},
    {StereoMode::TopBottomToSideBySide, "TopBottomToSideBySide", ViewPacking::TopBottom, 2, 1, 1, 2, false,
     ShownViews::SideBySide, false},
    {StereoMode::LeftRightToTopBottom, "LeftRightToTopBottom", ViewPacking::SideBySide, 1, 2, 2, 1, false,
     ShownViews::Stacked, false},
    {StereoMode::PseudoStereo, "PseudoStereo", ViewPacking::Shifted, 1, 1, 1, 1, false, ShownViews::One, false},
};
static_assert(std::size(kModes) == static_cast<size_t>(StereoMode::Count), "one row per mode");
static_assert([] {
    for (size_t i = 0; i < std::size(kModes); ++i)
        if (static_cast<size_t>(kModes[i].mode) != i) return false;
    return true;
}(), "mode rows in enum order");

// Colour channels as byte masks of a 32-bit pixel (bytes blue, green, red, fourth byte).
inline constexpr uint32_t kBlue = 0x000000FF, kGreen = 0x0000FF00, kRed = 0x00FF0000;

// A Dubois matrix in 16.16 fixed point: rows give the output red, green and blue; columns take
// the first view's red, green, blue, then the second view's red, green, blue. Output channel =
// clamp((sum of coefficient x input) >> 16, 0, 255).
using DuboisMatrix = int32_t[3][6];

// Dubois's least-squares anaglyph matrices, as FFmpeg's stereo3d filter holds them; the first view
// is the left eye's, as for the channel-copy mixes.
inline constexpr DuboisMatrix kDuboisRedCyan = {
    {29884, 32768, 11534, -2818, -5767, -131},
    {-2621, -2490, -1049, 24773, 48103, -1180},
    {-983, -1376, -328, -4719, -7406, 80347},
};
inline constexpr DuboisMatrix kDuboisGreenMagenta = {
    {-4063, -10354, -2556, 34669, 46203, 1573},
    {18612, 43778, 9372, -1049, -983, -4260},
    {-983, -1769, 1376, 590, 4915, 61407},
};
inline constexpr DuboisMatrix kDuboisAmberBlue = {
    {69599, -13435, 19595, -1048, -8061, -1114},
    {-1704, 59507, 4456, 393, 4063, -1114},
    {-2490, -11338, 1442, 6160, 12124, 59703},
};

struct ViewRow {
    StereoView view;
    const char *name;
    const char *caption3D;      // the "3D Video" menu item
    const char *caption2D;      // the "2D Video" menu item (its first ends in a space), or null
    bool anaglyph;
    uint32_t secondChannels;    // anaglyph by channel copy: channels taken from the second view
    uint32_t grayChannels;      // channels the grayscale pass sets to the gray value
    const DuboisMatrix *dubois;  // anaglyph by Dubois's matrix, or null
};

inline constexpr ViewRow kViews[] = {
    {StereoView::BlueYellow, "BlueYellow", "Blue/Yellow Glasses", "Blue/Yellow Glasses ", true, kBlue, kBlue,
     &kDuboisAmberBlue},
    {StereoView::RedCyan, "RedCyan", "Red/Cyan Glasses", "Red/Cyan Glasses", true, kBlue | kGreen, kBlue | kGreen,
     &kDuboisRedCyan},
    {StereoView::GreenMagenta, "GreenMagenta", "Green/Magenta Glasses", "Green/Magenta Glasses", true,
     kBlue | kRed, kBlue | kRed, &kDuboisGreenMagenta},
    {StereoView::FirstView, "FirstView", "No Glasses First Part", "No Glasses Left Part", false, 0, kBlue, nullptr},
    {StereoView::SecondView, "SecondView", "No Glasses 2nd Part", "No Glasses Right Part", false, 0, kBlue, nullptr},
    {StereoView::WholeFrame, "WholeFrame", nullptr, nullptr, false, 0, kBlue, nullptr},
};
static_assert(std::size(kViews) == static_cast<size_t>(StereoView::Count), "one row per view");
static_assert([] {
    for (size_t i = 0; i < std::size(kViews); ++i)
        if (static_cast<size_t>(kViews[i].view) != i) return false;
    return true;
}(), "view rows in enum order");

// The row of a mode or view number, or null for numbers outside the tables.
constexpr const ModeRow *ModeOf(int32_t mode) {
    return mode >= 0 && mode < static_cast<int32_t>(StereoMode::Count) ? &kModes[mode] : nullptr;
}
constexpr const ViewRow *ViewOf(int32_t view) {
    return view >= 0 && view < static_cast<int32_t>(StereoView::Count) ? &kViews[view] : nullptr;
}
constexpr bool IsAnaglyph(int32_t view) { return ViewOf(view) != nullptr && ViewOf(view)->anaglyph; }
// Channels the second view gives in a channel-copy mix (blue alone outside the anaglyph views,
// which never mix).
constexpr uint32_t SecondViewChannels(int32_t view) { return IsAnaglyph(view) ? ViewOf(view)->secondChannels : kBlue; }
// Channels the grayscale pass sets; views outside the table gray blue alone.
constexpr uint32_t GrayChannels(int32_t view) { return ViewOf(view) ? ViewOf(view)->grayChannels : kBlue; }
constexpr ViewPacking PackingOf(int32_t mode) { return ModeOf(mode) ? ModeOf(mode)->packing : ViewPacking::None; }
constexpr const char *ModeName(int32_t mode) { return ModeOf(mode) ? ModeOf(mode)->name : "Other"; }
constexpr const char *ViewName(int32_t view) { return ViewOf(view) ? ViewOf(view)->name : "Other"; }

// Anaglyph colours (attribute 10).
enum class AnaglyphColours : int32_t { ChannelCopy = 0, Dubois = 1 };

// The Dubois matrix of a view, or null when the view is no anaglyph.
constexpr const DuboisMatrix *DuboisOf(int32_t view) { return IsAnaglyph(view) ? ViewOf(view)->dubois : nullptr; }

// Where the two views of a W x H frame lie in this mode (Shifted: both are the whole frame, the
// second moved on in memory order). False for modes without views.
// How a move of the two views against each other by d pixels splits between them (parallax,
// vertical shift, text given a depth): the left view as shown moves by LeftViewMove(d), the right
// view by d + LeftViewMove(d), i.e. floor(d / 2) one way and the rest the other, for either sign.
constexpr int32_t LeftViewMove(int32_t d) { return d >= 0 ? -(d / 2) : (1 - d) / 2; }

constexpr bool ViewRects(int32_t mode, int32_t W, int32_t H, PixelRect *first, PixelRect *second) {
    switch (PackingOf(mode)) {
        case ViewPacking::Halves: *first = PixelRect::At(0, 0, W / 2, H), *second = PixelRect::At(W - W / 2, 0, W / 2, H); return true;
        case ViewPacking::SideBySide: *first = PixelRect::At(0, 0, W / 2, H), *second = PixelRect::At(W / 2, 0, W / 2, H); return true;
        case ViewPacking::TopBottom: *first = PixelRect::At(0, 0, W, H / 2), *second = PixelRect::At(0, H / 2, W, H / 2); return true;
        case ViewPacking::Shifted: *first = PixelRect::At(0, 0, W, H), *second = PixelRect::At(0, 0, W, H); return true;
        default: return false;
    }
}

// How the picture of this mode and view shows the views. A Flat frame is one picture unless its
// halves are views (halvesAreViews: the channel's video is known to be side by side).
constexpr ShownViews PictureShows(int32_t mode, int32_t view, bool halvesAreViews) {
    const ModeRow *m = ModeOf(mode);
    if (m == nullptr) return ShownViews::One;
    if (m->wholeFrameView && view == static_cast<int32_t>(StereoView::WholeFrame)) return ShownViews::Stacked;
    if (m->packing == ViewPacking::Halves && !halvesAreViews) return ShownViews::One;
    return m->shown;
}

// The rectangles of a w x h picture (or frame) that hold its views as shown: the whole picture
// once, or its two halves. Returns how many were written to out (1 or 2).
constexpr int32_t ShownViewRects(ShownViews shown, int32_t w, int32_t h, PixelRect out[2]) {
    switch (shown) {
        case ShownViews::SideBySide: out[0] = PixelRect::At(0, 0, w / 2, h), out[1] = PixelRect::At(w - w / 2, 0, w / 2, h); return 2;
        case ShownViews::Stacked: out[0] = PixelRect::At(0, 0, w, h / 2), out[1] = PixelRect::At(0, h / 2, w, h / 2); return 2;
        default: out[0] = PixelRect::At(0, 0, w, h); return 1;
    }
}

// How a decoded frame (not the picture) of this mode holds its views: the two halves of a
// side-by-side or top/bottom frame, the halves of a Flat frame when they are views, or the whole
// frame (a 2D frame, pseudo-stereo).
constexpr ShownViews FrameHolds(int32_t mode, bool halvesAreViews) {
    switch (PackingOf(mode)) {
        case ViewPacking::SideBySide: return ShownViews::SideBySide;
        case ViewPacking::Halves: return halvesAreViews ? ShownViews::SideBySide : ShownViews::One;
        case ViewPacking::TopBottom: return ShownViews::Stacked;
        default: return ShownViews::One;
    }
}

// Size w x h of the picture to present for a W x H frame in this mode and view; 0 x 0 when it does
// not fit 32 bits.
constexpr void StereoPictureSize(int32_t mode, int32_t view, int32_t W, int32_t H, int32_t *width, int32_t *height) {
    int64_t w = W, h = H;
    if (const ModeRow *m = ModeOf(mode)) {
        w = w * m->widthNum / m->widthDen;
        if (!(m->wholeFrameView && view == static_cast<int32_t>(StereoView::WholeFrame)))
            h = h * m->heightNum / m->heightDen;
    }
    if (w > INT32_MAX || h > INT32_MAX || w < INT32_MIN || h < INT32_MIN) w = h = 0;
    if (width != nullptr) *width = static_cast<int32_t>(w);
    if (height != nullptr) *height = static_cast<int32_t>(h);
}

// Display outputs (attribute 14): the picture a 3D display takes, composed at the size it is
// presented (the window, or its letterbox rectangle), each view scaled to its place in it. An
// output applies to the modes whose row says displayOutputs; None leaves mode and view to decide.
enum class DisplayOutput : int32_t {
    None = STREVO_DISPLAY_NONE,
    Rows = STREVO_DISPLAY_ROWS,
    Columns = STREVO_DISPLAY_COLUMNS,
    Checkerboard = STREVO_DISPLAY_CHECKERBOARD,
    SideBySideHalf = STREVO_DISPLAY_SIDE_BY_SIDE_HALF,
    TopBottomHalf = STREVO_DISPLAY_TOP_BOTTOM_HALF,
    FramePacking = STREVO_DISPLAY_FRAME_PACKING,
    Count
};

// Where an output puts the views. Interleaved: both fill the whole picture, and a pixel at screen
// position (x, y) shows the first view where parityX * x + parityY * y is even, else the second.
// SideBySide, Stacked: each view in its half. Stacked with a band: view, black band of
// bandNum / bandDen of a view's height, view (HDMI 1.4 frame packing: 1/24, 45 rows for 1080).
struct DisplayOutputRow {
    DisplayOutput output;
    const char *name;
    const char *caption;  // the "3D display" menu item
    const char *option;   // the example program's --display value
    ShownViews shown;     // One: interleaved
    int32_t parityX, parityY;
    int32_t bandNum, bandDen;
};

inline constexpr DisplayOutputRow kDisplayOutputs[] = {
    {DisplayOutput::None, "None", nullptr, nullptr, ShownViews::One, 0, 0, 0, 1},
    {DisplayOutput::Rows, "Rows", "Line interleaved (passive 3D monitor)", "rows", ShownViews::One, 0, 1, 0, 1},
    {DisplayOutput::Columns, "Columns", "Column interleaved", "columns", ShownViews::One, 1, 0, 0, 1},
    {DisplayOutput::Checkerboard, "Checkerboard", "Checkerboard (DLP projector)", "checkerboard", ShownViews::One, 1,
     1, 0, 1},
    {DisplayOutput::SideBySideHalf, "SideBySideHalf", "Side by Side half (3D TV)", "sbs-half",
     ShownViews::SideBySide, 0, 0, 0, 1},
    {DisplayOutput::TopBottomHalf, "TopBottomHalf", "Top/Bottom half (3D TV)", "tb-half", ShownViews::Stacked, 0, 0,
     0, 1},
    {DisplayOutput::FramePacking, "FramePacking", "HDMI frame packing", "frame-packing", ShownViews::Stacked, 0, 0, 1,
     24},
};
static_assert(std::size(kDisplayOutputs) == static_cast<size_t>(DisplayOutput::Count), "one row per output");
static_assert([] {
    for (size_t i = 0; i < std::size(kDisplayOutputs); ++i)
        if (static_cast<size_t>(kDisplayOutputs[i].output) != i) return false;
    return true;
}(), "output rows in enum order");

// The row of an output number; null outside the table.
constexpr const DisplayOutputRow *DisplayOutputOf(int32_t output) {
    return output >= 0 && output < static_cast<int32_t>(DisplayOutput::Count) ? &kDisplayOutputs[output] : nullptr;
}
// The output that decides the picture of this mode, or null when mode and view decide.
constexpr const DisplayOutputRow *ActiveDisplayOutput(int32_t mode, int32_t output) {
    const ModeRow *m = ModeOf(mode);
    const DisplayOutputRow *o = DisplayOutputOf(output);
    return m != nullptr && m->displayOutputs && o != nullptr && o->output != DisplayOutput::None ? o : nullptr;
}

// Where the views lie in a w x h picture of this output: out[0] the first view's place, out[1]
// the second's. Halves cover the whole picture (the second one pixel larger for an odd size);
// frame-packed views are the same size, the band takes the rest; interleaved outputs give the
// whole picture twice.
constexpr void DisplayViewRects(const DisplayOutputRow &o, int32_t w, int32_t h, PixelRect out[2]) {
    switch (o.shown) {
        case ShownViews::SideBySide: out[0] = PixelRect::At(0, 0, w / 2, h), out[1] = PixelRect::At(w / 2, 0, w - w / 2, h); return;
        case ShownViews::Stacked: {
            if (o.bandNum == 0) {
                out[0] = PixelRect::At(0, 0, w, h / 2), out[1] = PixelRect::At(0, h / 2, w, h - h / 2);
                return;
            }
            const int64_t vh = int64_t{h} * o.bandDen / (2 * int64_t{o.bandDen} + o.bandNum);
            out[0] = PixelRect::At(0, 0, w, static_cast<int32_t>(vh));
            out[1] = PixelRect::At(0, static_cast<int32_t>(h - vh), w, static_cast<int32_t>(vh));
            return;
        }
        default: out[0] = out[1] = PixelRect::At(0, 0, w, h); return;
    }
}

// Width / height of this output's picture over that of one view: a frame-packed picture is two
// views and the band high; the others show each view over the whole picture (interleaved) or
// squeezed into a half that the display stretches back.
constexpr double DisplayAspectFactor(const DisplayOutputRow &o) {
    return o.shown == ShownViews::Stacked && o.bandNum > 0
               ? static_cast<double>(o.bandDen) / (2.0 * o.bandDen + o.bandNum)
               : 1.0;
}

}  // namespace strevo
