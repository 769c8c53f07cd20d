// The rectangle arithmetic MixerOutput's parts share.
#pragma once

#include <cmath>
#include <cstdint>

#include "renderers/renderer_common.h"

namespace strevo {
namespace mixer {

// Largest output side and stream rectangle side, in pixels: bounds every buffer the chain makes.
inline constexpr int32_t kMaxSide = 16384;
// X coordinates are 16-bit.
inline constexpr int32_t kMaxCoordinate = 32767;

inline bool FiniteRect(const NormalizedRect &r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
           std::isfinite(r.bottom);
}

// The part of area that the fractions of r cover, at least one pixel each way.
inline PixelRect SubRect(const PixelRect &area, const NormalizedRect &r) {
    const double w = area.Width(), h = area.Height();
    PixelRect out;
    out.left = area.left + static_cast<int32_t>(std::lround(r.left * w));
    out.top = area.top + static_cast<int32_t>(std::lround(r.top * h));
    out.right = area.left + static_cast<int32_t>(std::lround(r.right * w));
    out.bottom = area.top + static_cast<int32_t>(std::lround(r.bottom * h));
    if (out.right <= out.left) out.right = out.left + 1;
    if (out.bottom <= out.top) out.bottom = out.top + 1;
    return out;
}

}  // namespace mixer
}  // namespace strevo
