// Judging pixels read back from a window or a picture (0x00RRGGBB) against the colours a clip was
// made with. Each path a picture takes has one tolerance, named after it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "media_fixtures.h"

namespace strevo::test {

// Core's own conversion and composition (renderer kind 7): the clips are stored losslessly, so
// only the rounding of the limited-range YUV to RGB conversion is left.
inline constexpr int kOwnPathTolerance = 8;
// GStreamer's compositor, videoconvert and an X or GL sink (renderer kinds 3 to 5) round and
// scale on their own, and the GL sink through the GPU's (or llvmpipe's) arithmetic.
inline constexpr int kMixerPathTolerance = 14;

inline bool Near(uint32_t pixel, Rgb c, int tolerance) {
    return std::abs(int((pixel >> 16) & 0xFF) - c.r) <= tolerance &&
           std::abs(int((pixel >> 8) & 0xFF) - c.g) <= tolerance && std::abs(int(pixel & 0xFF) - c.b) <= tolerance;
}
inline bool NearOwnPath(uint32_t pixel, Rgb c) { return Near(pixel, c, kOwnPathTolerance); }
inline bool NearMixerPath(uint32_t pixel, Rgb c) { return Near(pixel, c, kMixerPathTolerance); }

// "R200 G100 B50".
inline std::string Describe(uint32_t pixel) {
    return "R" + std::to_string((pixel >> 16) & 0xFF) + " G" + std::to_string((pixel >> 8) & 0xFF) + " B" +
           std::to_string(pixel & 0xFF);
}

}  // namespace strevo::test
