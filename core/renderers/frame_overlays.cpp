// Reading a frame's overlay composition into plain images for the blender.
#include "renderers/frame_overlays.h"

#include <algorithm>
#include <climits>

namespace strevo {

// Counts rectangles without looking at their pixels, so Draw may still draw nothing when it has to
// skip them all.
bool CFrameOverlays::Carries(GstBuffer *buffer) {
    if (!buffer) return false;
    GstVideoOverlayCompositionMeta *meta = gst_buffer_get_video_overlay_composition_meta(buffer);
    return meta && meta->overlay && gst_video_overlay_composition_n_rectangles(meta->overlay) > 0;
}

PixelRect CFrameOverlays::TextArea(GstBuffer *buffer, int32_t frameWidth, int32_t frameHeight,
                                   const OverlayRegion &region, uint64_t *cue) {
    PixelRect area;
    uint64_t key = 14695981039346656037ull;  // FNV-1a over the rectangles' sequence numbers
    GstVideoOverlayCompositionMeta *meta = buffer ? gst_buffer_get_video_overlay_composition_meta(buffer) : nullptr;
    const guint n = meta && meta->overlay ? gst_video_overlay_composition_n_rectangles(meta->overlay) : 0;
    for (guint i = 0; i < n && i < kMaxImages; ++i) {
        GstVideoOverlayRectangle *rect = gst_video_overlay_composition_get_rectangle(meta->overlay, i);
        if (!rect) continue;
        OverlayImage image;
        gint x = 0, y = 0;
        guint rw = 0, rh = 0;
        // The sizes are unsigned; one above INT32_MAX would turn negative in the casts below.
        if (!gst_video_overlay_rectangle_get_render_rectangle(rect, &x, &y, &rw, &rh) || rw > INT32_MAX ||
            rh > INT32_MAX)
            continue;
        image.x = x, image.y = y;
        image.renderWidth = static_cast<int32_t>(rw), image.renderHeight = static_cast<int32_t>(rh);
        const PixelRect at = PlaceOverlay(image, frameWidth, frameHeight, region);
        if (at.Empty()) continue;
        // The union grows from the first place that is not empty: (100, 600, 300, 640) and (80,
        // 650, 320, 690) give (80, 600, 320, 690).
        area = area.Empty() ? at
                            : PixelRect{std::min(area.left, at.left), std::min(area.top, at.top),
                                        std::max(area.right, at.right), std::max(area.bottom, at.bottom)};
        // Hashes the number's bytes, lowest first, and stops when the rest is zero: 0x0201 gives
        // 1, then 2.
        for (uint64_t v = gst_video_overlay_rectangle_get_seqnum(rect); v != 0; v >>= 8)
            key = (key ^ (v & 0xFF)) * 1099511628211ull;
        // No byte can equal 0x100, so the numbers 1 and 2 (1, end, 2, end) are hashed as another
        // sequence than the single number 0x0201 (1, 2, end).
        key = (key ^ 0x100) * 1099511628211ull;  // ends each number
    }
    // Without a rectangle to place, this is the unchanged starting value, the same for every such
    // frame.
    if (cue) *cue = key;
    return area;
}

// Works in three steps: map the usable rectangles and describe them in images_, blend them all in
// one call, then unmap them. A rectangle that can't be used is skipped and the next one takes its
// slot, so the first count entries of the three arrays belong together.
void CFrameOverlays::Draw(GstBuffer *buffer, int32_t frameWidth, int32_t frameHeight, const OverlayRegion *regions,
                          int32_t regionCount, uint8_t *picture, ptrdiff_t pitch, int32_t width, int32_t height) {
    if (!buffer || !picture) return;
    GstVideoOverlayCompositionMeta *meta = gst_buffer_get_video_overlay_composition_meta(buffer);
    if (!meta || !meta->overlay) return;
    GstVideoOverlayComposition *composition = meta->overlay;
    const guint n = gst_video_overlay_composition_n_rectangles(composition);
    size_t count = 0;
    for (guint i = 0; i < n && count < kMaxImages; ++i) {
        GstVideoOverlayRectangle *rect = gst_video_overlay_composition_get_rectangle(composition, i);
        if (!rect) continue;
        // Premultiplied BGRA, as renderers usually make it: then this is the rectangle's own
        // buffer, otherwise a converted copy the rectangle keeps for later frames.
        GstBuffer *pixels =
            gst_video_overlay_rectangle_get_pixels_unscaled_argb(rect, GST_VIDEO_OVERLAY_FORMAT_FLAG_PREMULTIPLIED_ALPHA);
        GstVideoMeta *vmeta = pixels ? gst_buffer_get_video_meta(pixels) : nullptr;
        if (!vmeta || vmeta->n_planes < 1) continue;
        gint x = 0, y = 0;
        guint rw = 0, rh = 0;
        if (!gst_video_overlay_rectangle_get_render_rectangle(rect, &x, &y, &rw, &rh)) continue;
        if (!gst_buffer_map(pixels, &maps_[count], GST_MAP_READ)) continue;
        // A negative stride becomes 0, which the row test below refuses for any image that has a
        // width.
        const size_t stride = static_cast<size_t>(vmeta->stride[0] > 0 ? vmeta->stride[0] : 0);
        const size_t need = vmeta->offset[0] + stride * vmeta->height;
        // Checks the layout against the mapped size before the blender reads it: 1280 x 720 pixels
        // with a stride of 5120 need 3,686,400 bytes after the offset. Rows must hold 4 bytes a
        // pixel.
        if (stride < size_t{4} * vmeta->width || vmeta->height == 0 || need > maps_[count].size ||
            rw > INT32_MAX || rh > INT32_MAX || vmeta->width > INT32_MAX || vmeta->height > INT32_MAX) {
            gst_buffer_unmap(pixels, &maps_[count]);
            continue;
        }
        // Borrowed from the rectangle, which the buffer's composition holds; so it is unmapped
        // later but not unreferenced.
        buffers_[count] = pixels;
        OverlayImage &image = images_[count];
        image.pixels = maps_[count].data + vmeta->offset[0];
        image.stride = static_cast<ptrdiff_t>(stride);
        image.width = static_cast<int32_t>(vmeta->width);
        image.height = static_cast<int32_t>(vmeta->height);
        image.x = x;
        image.y = y;
        image.renderWidth = static_cast<int32_t>(rw);
        image.renderHeight = static_cast<int32_t>(rh);
        image.id = gst_video_overlay_rectangle_get_seqnum(rect);
        ++count;
    }
    blender_.Draw(picture, pitch, width, height, images_, count, frameWidth, frameHeight, regions, regionCount);
    // Only now may the maps go, as the images point into them during the blend. Clearing the
    // entries leaves no pointer to unmapped memory for the next call.
    for (size_t i = 0; i < count; ++i) {
        gst_buffer_unmap(buffers_[i], &maps_[i]);
        buffers_[i] = nullptr;
        images_[i] = OverlayImage{};
    }
}

}  // namespace strevo
