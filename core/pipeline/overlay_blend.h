// Overlays (subtitles and the other pictures a text or subpicture renderer makes for a frame) drawn
// into a composed picture once per view the picture shows, at the same place in each, sized for the
// view as it is seen: text over a 3D picture then lies at screen depth, white over an anaglyph and
// in both halves of a picture for a 3D display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/stereo_layout.h"

namespace strevo {

// One overlay picture as its renderer made it.
struct OverlayImage {
    const uint8_t *pixels = nullptr;  // premultiplied BGRA, rows stride bytes apart
    ptrdiff_t stride = 0;
    int32_t width = 0, height = 0;
    // Where the renderer laid it out over the decoded frame, in frame pixels.
    int32_t x = 0, y = 0, renderWidth = 0, renderHeight = 0;
    // Changes whenever the pixels do: an image with the same id is scaled once for all frames.
    uint64_t id = 0;
};

// One view of a picture: where it lies, and the width/height its rectangle is seen at (the view's
// true aspect); 0 or less when its pixels are seen square. shift moves what is drawn into it that
// many pixels right (left when negative) of where PlaceOverlay puts it, still clipped to the
// region: text drawn at another place in each view of a pair lies off the screen's depth.
struct OverlayRegion {
    PixelRect rect;
    double aspect = 0.0;
    int32_t shift = 0;
};

// Where an image laid out over a frameWidth x frameHeight frame goes in a region: it takes the same
// share of the view's width as it took of the frame's, keeps its shape as the view is seen (a view
// squeezed to half its width gets text squeezed alike, which the display stretches back), and its
// centre keeps its relative place in the view; it is moved inside the region where it fits. Empty
// (width or height 0) when there is nothing to draw.
PixelRect PlaceOverlay(const OverlayImage &image, int32_t frameWidth, int32_t frameHeight,
                      const OverlayRegion &region);

// dst = src over dst for the sw x sh premultiplied BGRA pixels of src put at (x, y) of a picture of
// 32-bit pixels (bytes blue, green, red, fourth), rows pitch bytes apart; only pixels inside clip
// are touched. Each channel: min(255, s + d x (255 - a) / 255, rounded), so a picture's fourth
// byte of 255 stays 255. Fully transparent runs are skipped.
void BlendPremultiplied(uint8_t *picture, ptrdiff_t pitch, const PixelRect &clip, const uint8_t *src,
                        ptrdiff_t stride, int32_t sw, int32_t sh, int32_t x, int32_t y);

// (A run of n pixels of it is the kernel tables' blendOverlay.)

// Draws overlays into pictures. Keeps the images it had to scale, so a subtitle that stays on
// screen is scaled once; after the first frames of a size it allocates nothing.
class COverlayBlender {
public:
    COverlayBlender();
    ~COverlayBlender();
    COverlayBlender(const COverlayBlender &) = delete;
    COverlayBlender &operator=(const COverlayBlender &) = delete;

    // Draws every image into each region of the picture (width x height 32-bit pixels, rows pitch
    // bytes apart), placed by PlaceOverlay and clipped to the region. frameWidth x frameHeight: the
    // frame the images were laid out over.
    void Draw(uint8_t *picture, ptrdiff_t pitch, int32_t width, int32_t height, const OverlayImage *images,
              size_t count, int32_t frameWidth, int32_t frameHeight, const OverlayRegion *regions,
              int32_t regionCount);

    // How many times the blender took memory from the heap.
    size_t Allocations() const { return allocations_; }

private:
    struct Scaled {
        uint64_t id = 0;
        int32_t width = 0, height = 0;  // 0: the slot is free
        uint64_t used = 0;              // Draw call that used it last
        std::vector<uint8_t> pixels;    // width x height premultiplied BGRA, packed
    };
    // The image scaled to width x height, made or found; null when memory ran out.
    const uint8_t *ScaledImage(const OverlayImage &image, int32_t width, int32_t height);
    // Grows v to hold n elements, counting real allocations.
    template <class T>
    bool Reserve(std::vector<T> &v, size_t n);

    static constexpr size_t kSlots = 8;
    Scaled slots_[kSlots];
    std::vector<float> rows_;  // the horizontal pass of a scale: width x source height x 4
    uint64_t draws_ = 0;
    size_t allocations_ = 0;
};

// Resamples premultiplied BGRA pixels (sw x sh, rows srcStride bytes apart) to dw x dh packed
// pixels at dst: an area average where it shrinks, bilinear where it grows, one axis after the
// other. scratch holds dw x sh x 4 floats.
void ScalePremultiplied(const uint8_t *src, ptrdiff_t srcStride, int32_t sw, int32_t sh, uint8_t *dst,
                        int32_t dw, int32_t dh, float *scratch);

}  // namespace strevo
