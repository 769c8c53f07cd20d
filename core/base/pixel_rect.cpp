/*
 * Turns a picture's size and pixel ratio into an aspect and fits that aspect centred into an area;
 * the 0 given for unusable sizes makes the fit return the whole area.
 */
#include "base/pixel_rect.h"

#include <algorithm>
#include <cmath>

namespace strevo {

double DisplayAspect(int32_t width, int32_t height, int32_t parN, int32_t parD) {
    if (width <= 0 || height <= 0 || parN <= 0 || parD <= 0) return 0.0;
    return (static_cast<double>(width) * parN) / (static_cast<double>(height) * parD);
}

PixelRect LetterboxRect(const PixelRect &area, double aspect) {
    const int32_t w = area.Width(), h = area.Height();
    // The negated test also catches NaN.
    if (!(aspect > 0.0) || !std::isfinite(aspect) || w <= 0 || h <= 0) return area;
    PixelRect r = area;
    // A 1920x1080 area at aspect 4/3 is wider (1.78), so shown is 1440 and the columns run from
    // 240 to 1680.
    if (static_cast<double>(w) / h > aspect) {
        // Bars left and right.
        const int32_t shown = static_cast<int32_t>(std::clamp<long>(std::lround(h * aspect), 1, w));
        r.left = area.left + (w - shown) / 2;
        r.right = r.left + shown;
    } else {
        // Bars above and below.
        const int32_t shown = static_cast<int32_t>(std::clamp<long>(std::lround(w / aspect), 1, h));
        r.top = area.top + (h - shown) / 2;
        r.bottom = r.top + shown;
    }
    return r;
}

}  // namespace strevo
