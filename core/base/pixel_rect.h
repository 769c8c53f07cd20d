// The one rectangle of pixels Core uses: a view inside a frame, a picture's place in a window, a
// window's client area. Edges, as X and the renderer records give them: right and bottom lie one
// past the last column and row.
#pragma once

#include <cstdint>

namespace strevo {

struct PixelRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    // The rectangle of width x height pixels whose top-left pixel is (x, y).
    static constexpr PixelRect At(int32_t x, int32_t y, int32_t width, int32_t height) {
        return PixelRect{x, y, x + width, y + height};
    }
    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool Empty() const { return right <= left || bottom <= top; }
    friend constexpr bool operator==(const PixelRect &, const PixelRect &) = default;
};

// Width / height of a width x height picture whose pixels are parN / parD as wide as high; 0 when
// any of them is not positive.
double DisplayAspect(int32_t width, int32_t height, int32_t parN, int32_t parD);

// The largest rectangle of this aspect (width / height) centred in area, at least one pixel each
// way: bars left and right or above and below. area itself when aspect is not a positive number
// (stretch) or area is empty.
PixelRect LetterboxRect(const PixelRect &area, double aspect);

}  // namespace strevo
