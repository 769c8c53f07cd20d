// test_pattern.h: the 3D test pattern, a stereo picture drawn in code for checking a 3D display:
// which eye sees which view ("LEFT" and "RIGHT" with arrows, in that eye's view only), how depth
// looks (bars at a few depths in front of and behind the screen) and how strongly one eye's view
// leaks into the other (a crosstalk strip with the ghost-busting strength beside it).
#pragma once

#include <QImage>

namespace TestPattern {

// The size of one view; the pattern holds two side by side, left view first.
inline constexpr int kViewWidth = 1280;
inline constexpr int kViewHeight = 720;

// The depths of the bars, in pixels of disparity (right view minus left view): negative in front
// of the screen, positive behind it.
inline constexpr int kBarDisparities[] = {-40, -20, -8, 0, 8, 20, 40};

// The pattern with `crosstalkPercent` written beside the crosstalk strip: 2 x kViewWidth by
// kViewHeight, QImage::Format_RGB32 (bytes blue, green, red, unused, as Core takes pictures).
QImage draw(int crosstalkPercent);

// One view of a pattern: the left (true) or right half.
QImage view(const QImage &pattern, bool left);

}  // namespace TestPattern
