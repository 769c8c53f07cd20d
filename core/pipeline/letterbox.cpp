// True proportions of composed pictures and the letterbox rectangle in the window.
#include "pipeline/letterbox.h"

#include <cmath>

#include "pipeline/stereo_layout.h"

namespace strevo {

ViewSize GuessViewSize(int32_t mode, int32_t W, int32_t H, double pixelAspect, ViewSize hint) {
    const ViewPacking packing = PackingOf(mode);
    const bool sideBySide = packing == ViewPacking::SideBySide || packing == ViewPacking::Halves;
    if (!sideBySide && packing != ViewPacking::TopBottom) return ViewSize::Unknown;
    if (hint != ViewSize::Unknown) return hint;
    if (W <= 0 || H <= 0 || !(pixelAspect > 0.0) || !std::isfinite(pixelAspect)) return ViewSize::Unknown;
    const double frame = W * pixelAspect / H;
    // With square pixels, 1920 x 1080 gives a frame of 1.78, under 2.45, so Half; 3840 x 1080
    // gives 3.56, so Full, each view then being 1.78 wide.
    if (sideBySide) return frame < kWidestView ? ViewSize::Half : ViewSize::Full;
    // A full-height view has twice the frame's aspect: 1920 x 2160 gives 1.78 and Full, 1920 x
    // 1080 gives 3.56 and Half.
    return 2.0 * frame <= kWidestView ? ViewSize::Full : ViewSize::Half;
}

double PictureDisplayAspect(int32_t mode, int32_t, int32_t W, int32_t H, double pixelAspect, ViewSize hint) {
    if (W <= 0 || H <= 0 || !(pixelAspect > 0.0) || !std::isfinite(pixelAspect)) return 0.0;
    const double frame = W * pixelAspect / H;
    const ViewSize size = GuessViewSize(mode, W, H, pixelAspect, hint);
    // Unknown lands here too, so modes without two packed views keep the frame's aspect.
    if (size == ViewSize::Unknown || size == ViewSize::Half) return frame;
    return PackingOf(mode) == ViewPacking::TopBottom ? 2.0 * frame : frame / 2.0;
}

}  // namespace strevo
