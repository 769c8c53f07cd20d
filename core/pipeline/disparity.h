// Measuring the disparity of a stereo pair: how far apart the two views show the same things.
// Disparity is x (or y) of a point in the right view minus x (or y) of the same point in the left
// view, in pixels of the view; negative horizontal disparity lies in front of the screen. Pure
// functions over plain memory with reused scratch; the renderer's measuring thread feeds them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pixel_rect.h"

namespace strevo {

// One component of a view (luma, or green of packed RGB): sample (x, y) starts at
// base + y * rowStride + x * pixelStride and is one byte, or, with depth above 8, a little-endian
// 16-bit word whose top depth - 8 bits are dropped.
struct ViewPlane {
    const uint8_t *base = nullptr;
    int32_t pixelStride = 1, rowStride = 0, width = 0, height = 0, depth = 8;
};

struct DisparityRange {
    float nearest = 0;   // smallest horizontal disparity of the picture's content (robust)
    float farthest = 0;  // largest
    float vertical = 0;  // vertical offset of the right view against the left
    int32_t blocks = 0;  // how many blocks of the picture had detail enough to be matched
};

// Measures pairs of views of one size after another, keeping its scratch between pictures.
class DisparityMeter {
public:
    // Smallest view measured; smaller ones say nothing.
    static constexpr int32_t kMinSide = 64;
    // Horizontal disparities are looked for within an eighth of the view's width either way,
    // vertical offsets within a thirty-second of its height.
    // The share of matched blocks left out at either end of the horizontal range, so a few stray
    // matches don't move nearest and farthest.
    static constexpr double kOutlierShare = 0.02;

    // False (out untouched) when the views differ in size, are too small or too plain (fewer
    // than 8 blocks with detail), or a plane is missing. Optionally limited to the part of the
    // left view inside [x0, x1) x [y0, y1). A block needs strong detail (a mean step of 3 levels)
    // to be matched: the whole picture's range, which the depth settings follow, rests on sure
    // matches only.
    bool Measure(const ViewPlane &left, const ViewPlane &right, DisparityRange *out);
    bool MeasureArea(const ViewPlane &left, const ViewPlane &right, int32_t x0, int32_t y0, int32_t x1,
                     int32_t y1, DisparityRange *out);

    // The nearest thing in an area of an ordinary picture, dim and soft ones too: the detail a
    // block needs is a share of the area's strongest, and nearest is the nearest depth that
    // several matched blocks agree on, so a few wrong matches don't set it. The areas (in the
    // left view's pixels) are tried in order, on one reduction of the views; returns the index of
    // the first where enough could be matched, and out holds its range; -1 (out untouched) when
    // none could.
    int32_t MeasureFirstArea(const ViewPlane &left, const ViewPlane &right, const PixelRect *areas, int32_t count,
                             DisparityRange *out);

private:
    enum class DetailRule { Strong, Relative };
    struct Block {
        int32_t x = 0, y = 0;  // top-left in the reduced left view
        int32_t detail = 0;    // sum of the block's horizontal steps
        int32_t dx = 0, dy = 0;  // best match in the reduced views
    };
    // Reduces both views to at most 480 pixels across into left_ and right_: false when they
    // can't be measured. f: the reduction, w x h: the reduced size.
    bool ReduceViews(const ViewPlane &left, const ViewPlane &right, int32_t *f, int32_t *w, int32_t *h);
    // Measures the blocks of the reduced views whose middle lies in [x0, x1) x [y0, y1).
    bool MeasureReduced(const ViewPlane &left, const ViewPlane &right, int32_t f, int32_t w, int32_t h, int32_t x0,
                        int32_t y0, int32_t x1, int32_t y1, DetailRule rule, DisparityRange *out);
    std::vector<uint8_t> left_, right_, work_;  // reduced views, and halving room
    std::vector<Block> blocks_, strongest_;
    std::vector<int32_t> details_;
    std::vector<float> values_, verticals_;
};

// The disparity subtitles are given when they follow the picture's depth: just in front of the
// nearest thing under them (between half a pixel and a pixel and a half nearer), or screen depth
// (0) when all of it lies behind the screen or within half a pixel of it. nearest: the nearest
// disparity under the text, as shown.
int32_t SubtitleDisparity(float nearest);

// Subtitles that follow the depth of the picture: what lies under a cue's text is measured on the
// first picture the cue is shown over, and that depth is kept for as long as the cue stays, so the
// text never swims. A new cue (another key) is measured again.
class SubtitleDepth {
public:
    // Where a cue's depth is measured, in the view's pixels (w x h), for text covering area: a
    // band the text's width (at least a quarter of the view's) and three times its height, centred
    // on the text and moved inside the view; then, when nothing there can be measured, the
    // view's lower half, where subtitles go and the nearest things of a scene usually are.
    static PixelRect BandAround(const PixelRect &area, int32_t w, int32_t h);
    static PixelRect LowerHalf(int32_t w, int32_t h) { return PixelRect{0, h / 2, w, h}; }

    // The disparity to give the text of cue, which covers area of the left view (in its pixels),
    // over the pair left/right as shown; parallax: how far the views are moved apart as shown,
    // added to what was measured (so it follows at once when it changes). 0, screen depth, where
    // neither around the text nor in the lower half anything could be measured.
    int32_t Disparity(const ViewPlane &left, const ViewPlane &right, const PixelRect &area, uint64_t cue,
                      int32_t parallax);
    // The next cue is measured, whatever its key (the views shown are others).
    void Forget() { known_ = false; }
    // How many cues were measured (each once).
    uint64_t Measures() const { return measures_; }

private:
    DisparityMeter meter_;
    uint64_t cue_ = 0;
    bool known_ = false;     // cue_ has been looked at
    bool measured_ = false;  // and something under its text was measured: nearest_
    float nearest_ = 0;
    uint64_t measures_ = 0;
};

}  // namespace strevo
