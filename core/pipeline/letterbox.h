// True proportions: the aspect at which a composed picture is shown so that its views keep their
// shape, and the rectangle of the window it then covers (the rest stays black).
#pragma once

#include <cstdint>

#include "base/pixel_rect.h"

namespace strevo {

// Half-size views: a frame of views squeezed to half their width (side by side) or height (top and
// bottom). Unknown guesses from the frame's shape: side-by-side views are taken as half-width
// unless that makes a view wider than kWidestView : 1, top/bottom views as full-height unless that
// makes one wider than it.
enum class ViewSize : int32_t { Unknown = -1, Full = 0, Half = 1 };
inline constexpr double kWidestView = 2.45;

// Whether the views of a W x H frame with this pixel aspect, packed by mode, are half-size; the
// hint wins when it is known. Unknown for modes without two packed views.
ViewSize GuessViewSize(int32_t mode, int32_t W, int32_t H, double pixelAspect, ViewSize hint);

// Width / height at which the picture of this mode and view is shown: a view's true aspect for
// every mode that holds two views (a half-width side-by-side view at the frame's aspect, a
// full-width one at half of it; top/bottom likewise), the frame's own for the others. 0 when the
// size or pixel aspect say nothing.
double PictureDisplayAspect(int32_t mode, int32_t view, int32_t W, int32_t H, double pixelAspect, ViewSize hint);

// The rectangle of a window it is then shown in: LetterboxRect (base/pixel_rect.h).

}  // namespace strevo
