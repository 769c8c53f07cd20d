// Overlays drawn into a view: placed as the frame had them, moved by the view's shift (the depth
// text is given), and never drawn outside the view or the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pipeline/overlay_blend.h"

namespace strevo {
namespace {

TEST(OverlayBlend, ShiftedTextStaysInsideItsView) {
    constexpr int32_t W = 40, H = 6;
    // A 4 x 2 opaque white picture laid out at (8, 2) over a 20 x 6 frame: drawn into a view of
    // the same size covering columns 10..29 of the picture, it lands at columns 18..21.
    const std::vector<uint8_t> white(4 * 4 * 2, 255);
    OverlayImage image;
    image.pixels = white.data();
    image.stride = 16;
    image.width = image.renderWidth = 4;
    image.height = image.renderHeight = 2;
    image.x = 8, image.y = 2;
    image.id = 1;
    struct Case {
        int32_t shift;
        int32_t first, last;  // columns drawn (none when first > last)
    };
    const Case cases[] = {{0, 18, 21}, {3, 21, 24}, {-3, 15, 18}, {10, 28, 29}, {-9, 10, 12}, {40, 1, 0}, {-1000, 1, 0}};
    for (const Case &c : cases) {
        std::vector<uint8_t> picture(4 * W * H, 0);
        OverlayRegion region{PixelRect::At(10, 0, 20, H), 20.0 / H, c.shift};
        COverlayBlender blender;
        blender.Draw(picture.data(), 4 * W, W, H, &image, 1, 20, H, &region, 1);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const bool drawn = y >= 2 && y < 4 && x >= c.first && x <= c.last;
                EXPECT_EQ(picture[4 * (y * W + x)], drawn ? 255 : 0) << "shift " << c.shift << " at " << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace strevo
