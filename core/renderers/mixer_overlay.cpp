// MixerOutput's overlay bitmap: the colour-keyed copy the overlay stage blends over the video area.
#include "renderers/mixer_output.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "renderers/mixer_rects.h"

namespace strevo {

using mixer::FiniteRect;
using mixer::kMaxSide;
using mixer::SubRect;

// Checks the bitmap, crops and keys it into a private 32-bit buffer, and turns that buffer into
// the composition that the draw callback hands out. Showing, hiding and each rebuild run under
// geometryLock_, which guards overlayState_. The finished composition_ is guarded by frameLock_
// alone, so a drawing thread need not wait for geometry work. Where both locks are needed,
// geometryLock_ is taken first. The pixels are copied before any lock is taken, and a refused
// argument leaves the overlay already shown untouched.
Status MixerOutput::ShowOverlay(const Bitmap *bitmap, const PixelRect *source,
                                const NormalizedRect &dest, float alpha, uint32_t colorKey) {
    if (!bitmap || !bitmap->pixels) return E_POINTER_;
    if (bitmap->width <= 0 || bitmap->height <= 0 || bitmap->width > kMaxBitmapSide ||
        bitmap->height > kMaxBitmapSide)
        return E_INVALIDARG_;
    if (!std::isfinite(alpha) || alpha < 0.0f || alpha > 1.0f) return E_INVALIDARG_;
    if (!FiniteRect(dest) || dest.left < 0.0f || dest.top < 0.0f || dest.right > 1.0f ||
        dest.bottom > 1.0f || dest.right <= dest.left || dest.bottom <= dest.top)
        return E_INVALIDARG_;
    const PixelRect part = source ? *source : PixelRect{0, 0, bitmap->width, bitmap->height};
    if (part.left < 0 || part.top < 0 || part.right > bitmap->width ||
        part.bottom > bitmap->height || part.right <= part.left || part.bottom <= part.top)
        return E_INVALIDARG_;

    const int32_t w = part.Width(), h = part.Height();
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, static_cast<gsize>(w) * h * 4, nullptr);
    if (!buffer) return E_OUTOFMEMORY_;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(buffer);
        return E_OUTOFMEMORY_;
    }
    // The key holds red in its low byte while the pixels hold blue first, so the comparison
    // crosses over: key 0x00FF8000 gives keyR 0, keyG 0x80, keyB 0xFF and clears pixels whose
    // bytes are FF 80 00.
    const uint8_t keyR = colorKey & 0xFF, keyG = (colorKey >> 8) & 0xFF, keyB = (colorKey >> 16) & 0xFF;
    // The opacity goes into every pixel's alpha (with the colour key's pixels fully clear), so
    // every sink blends the bitmap alike without relying on how it treats a global alpha.
    const auto opaque = static_cast<uint8_t>(std::lround(alpha * 255.0f));
    const size_t bitmapRow = static_cast<size_t>(bitmap->width) * 4;
    for (int32_t y = 0; y < h; ++y) {
        // Source rows are taken as tightly packed, top row first: for a bitmap 100 wide and a part
        // at left 10, top 2, the first pixel is at byte 400 * 2 + 40 = 840.
        const uint8_t *in = bitmap->pixels + bitmapRow * static_cast<size_t>(part.top + y) +
                            static_cast<size_t>(part.left) * 4;
        uint8_t *out = map.data + static_cast<size_t>(w) * 4 * static_cast<size_t>(y);
        for (int32_t x = 0; x < w; ++x, in += 4, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = (in[0] == keyB && in[1] == keyG && in[2] == keyR) ? 0 : opaque;
        }
    }
    gst_buffer_unmap(buffer, &map);
    // The overlay rectangle reads the size and format of raw pixels from this meta, so it must be
    // attached before the rebuild.
    gst_buffer_add_video_meta(buffer, GST_VIDEO_FRAME_FLAG_NONE,
                              GST_VIDEO_OVERLAY_COMPOSITION_FORMAT_RGB, static_cast<guint>(w),
                              static_cast<guint>(h));

    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    overlayState_.pixels.reset(buffer);
    overlayState_.width = w;
    overlayState_.height = h;
    overlayState_.dest = dest;
    overlayState_.alpha = alpha;
    overlayState_.shown = true;
    RebuildOverlayLocked(VideoAreaLocked());
    return S_OK_;
}

Status MixerOutput::HideOverlay() {
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    // The pixels and placement stay stored; the rebuild sees the flag and installs a null
    // composition.
    overlayState_.shown = false;
    RebuildOverlayLocked(VideoAreaLocked());
    return S_OK_;
}

bool MixerOutput::OverlayShown() {
    std::lock_guard<std::recursive_mutex> lock(geometryLock_);
    return overlayState_.shown;
}

void MixerOutput::RebuildOverlayLocked(const PixelRect &area) {
    GstVideoOverlayComposition *next = nullptr;
    // An empty area also yields no composition, but shown stays true, so a later rebuild with a
    // real area brings the overlay back.
    if (overlayState_.shown && overlayState_.pixels && area.Width() > 0 && area.Height() > 0) {
        const PixelRect place = SubRect(area, overlayState_.dest);
        GstVideoOverlayRectangle *rect = gst_video_overlay_rectangle_new_raw(
            overlayState_.pixels.get(), place.left, place.top,
            static_cast<guint>(std::min(place.Width(), kMaxSide)),
            static_cast<guint>(std::min(place.Height(), kMaxSide)),
            GST_VIDEO_OVERLAY_FORMAT_FLAG_NONE);
        if (rect) {
            next = gst_video_overlay_composition_new(rect);
            // The composition holds its own reference to the rectangle, so ours is released here.
            gst_video_overlay_rectangle_unref(rect);
        }
    }
    GstVideoOverlayComposition *old;
    {
        std::lock_guard<std::mutex> lock(frameLock_);
        old = composition_;
        composition_ = next;
    }
    // Released after frameLock_ is dropped, so freeing an old bitmap never holds up OnDraw.
    if (old) gst_video_overlay_composition_unref(old);
}

// Returns a new reference that the caller owns, so a rebuild may swap composition_ while the
// previous one is still being blended. Null means there is nothing to blend.
GstVideoOverlayComposition *MixerOutput::OnDraw(GstElement *, GstSample *, gpointer data) {
    auto *self = static_cast<MixerOutput *>(data);
    std::lock_guard<std::mutex> lock(self->frameLock_);
    return self->composition_ ? gst_video_overlay_composition_ref(self->composition_) : nullptr;
}

}  // namespace strevo
