// Finding a video's stereo layout by itself: from tags in its file name, and from its first
// pictures (the two halves of a stereo frame are near copies of each other at a small horizontal
// disparity; the halves of a flat frame are not, or merely look alike everywhere, as a repeating
// pattern or an empty picture does). Pure functions over plain memory; the graph feeds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/letterbox.h"
#include "strevo.h"

namespace strevo {

enum class FoundLayout : int32_t {
    Unknown = STREVO_LAYOUT_UNKNOWN,
    Flat = STREVO_LAYOUT_FLAT,
    SideBySideLeft = STREVO_LAYOUT_SIDE_BY_SIDE_LEFT,
    SideBySideRight = STREVO_LAYOUT_SIDE_BY_SIDE_RIGHT,
    TopBottomLeft = STREVO_LAYOUT_TOP_BOTTOM_LEFT,
    TopBottomRight = STREVO_LAYOUT_TOP_BOTTOM_RIGHT,
};

inline bool IsSideBySide(FoundLayout l) { return l == FoundLayout::SideBySideLeft || l == FoundLayout::SideBySideRight; }
inline bool IsTopBottom(FoundLayout l) { return l == FoundLayout::TopBottomLeft || l == FoundLayout::TopBottomRight; }

// What a file name says. layout is Unknown without a layout tag; threeD is set by a bare "3D" tag,
// which says the file is stereo without saying how; size by H/Half (half-size views) or
// F/Full tags.
struct NameVerdict {
    FoundLayout layout = FoundLayout::Unknown;
    bool threeD = false;
    ViewSize size = ViewSize::Unknown;
};

// The words of a path's last component, in lower case: what lies between dots, spaces, dashes,
// underscores, commas, plus signs or brackets.
std::vector<std::string> NameWords(std::string_view path);

// Reads the layout tags among a path's words (NameWords), in any case.
NameVerdict LayoutFromName(std::string_view path);

// A small picture of a frame's brightness, made from a few samples per cell.
struct Thumbnail {
    static constexpr int32_t kWidth = 128, kHeight = 72;
    uint8_t cell[kHeight][kWidth];
};

// Fills a thumbnail from one component of a W x H frame (luma, or green): sample (x, y) starts at
// base + y * rowStride + x * pixelStride and is one byte, or, with depth above 8, a little-endian
// 16-bit word whose top depth - 8 bits are dropped. Reads 8 samples per cell, nothing outside the
// frame. False for frames too small to say anything (fewer than 2 x 2 pixels per cell).
bool MakeThumbnail(const uint8_t *base, int32_t pixelStride, int32_t rowStride, int32_t W, int32_t H,
                   Thumbnail *thumb, int32_t depth = 8);

// What one picture says.
enum class FrameVerdict : int32_t {
    Blank,       // too little detail to tell (an empty or nearly uniform picture)
    Flat,        // detail, and its halves are no stereo pair
    SideBySide,  // the left half is the right half at a small horizontal disparity
    TopBottom,   // the upper half is the lower half at a small horizontal disparity
};

// The measures behind a verdict, for tests and tuning.
struct FrameMeasures {
    double sideBySide = 0, topBottom = 0;          // best correlation of the halves, -1..1
    double sideBySideSelf = 0, topBottomSelf = 0;  // best correlation of a half with itself moved far
    double detail = 0;                             // least standard deviation of the halves
};

FrameVerdict ClassifyFrame(const Thumbnail &thumb, FrameMeasures *measures = nullptr);

// Gathers the verdicts of the first pictures into one answer: a layout once three detailed
// pictures were seen (two agreeing on a stereo layout, and none on the other, make it stereo;
// anything else is flat), or at the end of the window from what there was. Unknown until then.
class LayoutVote {
public:
    static constexpr int32_t kDecideAfter = 3;
    void Add(FrameVerdict v);
    // No more pictures will come: decide from what there is (Unknown when none had detail).
    void Close() { closed_ = true; }
    FoundLayout Result() const;
    int32_t Detailed() const { return flat_ + sideBySide_ + topBottom_; }

private:
    int32_t flat_ = 0, sideBySide_ = 0, topBottom_ = 0;
    bool closed_ = false;
};

}  // namespace strevo
