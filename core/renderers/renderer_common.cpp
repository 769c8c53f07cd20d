// Shared renderer and graph routines over GStreamer pads and bins.
#include "renderers/renderer_common.h"

#include <cstdlib>
#include <cstring>

#include "base/gst_ref.h"
#include "pipeline/stereo_layout.h"

namespace strevo {

// Helps the analyses read brightness from video frames, and helps the graph builders handle pads,
// elements and bitmaps. BrightnessComponent decides whether a format is usable, BrightnessPlane
// describes that component of a mapped frame, and SplitViewPlanes cuts the description into two
// views; no pixels are copied on this path, so the planes are valid only while the frame stays
// mapped. On the graph side, ConnectUpstreamPin and RemoveIfUnconnected both rest on FindPin, the
// first looking for a free sink pad and the second for a linked one.
bool BrightnessComponent(const GstVideoFormatInfo *f, guint *component) {
    if (!f || GST_VIDEO_FORMAT_INFO_IS_TILED(f) || GST_VIDEO_FORMAT_INFO_HAS_PALETTE(f) ||
        (GST_VIDEO_FORMAT_INFO_FLAGS(f) & GST_VIDEO_FORMAT_FLAG_COMPLEX) != 0)
        return false;
    // Component 1 of an RGB format is green; component 0 of the others is luma.
    const guint comp = GST_VIDEO_FORMAT_INFO_IS_RGB(f) ? 1 : 0;
    const guint depth = GST_VIDEO_FORMAT_INFO_DEPTH(f, comp);
    // A nonzero shift means the sample shares its bytes with others: green in RGB16 has depth 6 at
    // shift 5 and is refused. Byte order matters only above 8 bits, so I420_10LE passes with depth
    // 10 and shift 0, while its big-endian twin does not.
    if (comp >= GST_VIDEO_FORMAT_INFO_N_COMPONENTS(f) || GST_VIDEO_FORMAT_INFO_SHIFT(f, comp) != 0 || depth < 8 ||
        depth > 16 || (depth > 8 && !GST_VIDEO_FORMAT_INFO_IS_LE(f)))
        return false;
    if (component) *component = comp;
    return true;
}

bool BrightnessPlane(const GstVideoFrame &frame, ViewPlane *plane) {
    guint c = 0;
    if (!plane || !BrightnessComponent(frame.info.finfo, &c)) return false;
    // The component's own offset is already in this pointer: for BGRx it starts at byte 1, and a
    // pixel stride of 4 then steps from green to green.
    plane->base = static_cast<const uint8_t *>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
    plane->pixelStride = GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, c);
    plane->rowStride = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
    plane->width = GST_VIDEO_FRAME_COMP_WIDTH(&frame, c);
    plane->height = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, c);
    plane->depth = static_cast<int32_t>(GST_VIDEO_FRAME_COMP_DEPTH(&frame, c));
    return plane->base != nullptr;
}

bool SplitViewPlanes(const ViewPlane &whole, int32_t mode, bool swap, ViewPlane *left, ViewPlane *right) {
    const ViewPacking packing = PackingOf(mode);
    PixelRect rects[2];
    // The packing is tested first, so ViewRects is asked only about modes that place two views in
    // one frame.
    if ((packing != ViewPacking::SideBySide && packing != ViewPacking::TopBottom) || !left || !right ||
        !ViewRects(mode, whole.width, whole.height, &rects[0], &rects[1]))
        return false;
    ViewPlane views[2] = {whole, whole};
    for (int i = 0; i < 2; ++i) {
        // Both views point into the same memory. A view starting at left 960, top 0 with a pixel
        // stride of 4 begins 3840 bytes in. The casts widen the products before multiplying, and a
        // null base stays null because it must not be offset.
        views[i].base = whole.base == nullptr ? nullptr
                                              : whole.base + static_cast<ptrdiff_t>(rects[i].top) * whole.rowStride +
                                                    static_cast<ptrdiff_t>(rects[i].left) * whole.pixelStride;
        // Only base and size change; strides and depth are inherited from the whole plane, so a
        // row step still crosses both side-by-side views.
        views[i].width = rects[i].Width();
        views[i].height = rects[i].Height();
    }
    *left = views[swap ? 1 : 0];
    *right = views[swap ? 0 : 1];
    return true;
}

Status FindPin(GstElement *element, GstPadDirection direction, bool connected, GstPad **pin) {
    if (!element || !pin) return E_POINTER_;
    *pin = nullptr;
    // The lock keeps the pad list from changing during the walk. The reference is taken before
    // unlocking, so the pad cannot vanish between being found and being returned.
    GST_OBJECT_LOCK(element);
    for (GList *l = element->pads; l; l = l->next) {
        GstPad *pad = GST_PAD(l->data);
        if (GST_PAD_DIRECTION(pad) == direction && (gst_pad_is_linked(pad) != FALSE) == connected) {
            *pin = GST_PAD(gst_object_ref(pad));
            break;
        }
    }
    GST_OBJECT_UNLOCK(element);
    return *pin ? S_OK_ : VFW_E_NOT_FOUND;
}

Status ConnectUpstreamPin(GstElement *element, GstBin *graph, GstPad *upstream) {
    if (!element || !graph || !upstream) return 1;
    GstPad *raw = nullptr;
    Status found = FindPin(element, GST_PAD_SINK, false, &raw);
    if (Failed(found)) return found;
    GstRef<GstPad> input(raw);
    return GST_PAD_LINK_SUCCESSFUL(gst_pad_link(upstream, input.get())) ? S_OK_ : E_FAIL_;
}

int32_t RemoveIfUnconnected(GstElement *element, GstBin *graph) {
    if (!element || !graph) return 1;
    GstPad *raw = nullptr;
    // Only the existence of a linked sink pad matters, so the reference FindPin gave is released
    // at once.
    if (Succeeded(FindPin(element, GST_PAD_SINK, true, &raw))) {
        gst_object_unref(raw);
        return 0;
    }
    // Removal applies only to a direct child of this graph; the result is 1 either way.
    if (GST_OBJECT_PARENT(element) == GST_OBJECT(graph)) {
        gst_element_set_locked_state(element, FALSE);
        // GStreamer requires an element to be in the NULL state before its last reference goes,
        // and removing it from the bin may release that one, so stopping comes first.
        gst_element_set_state(element, GST_STATE_NULL);
        gst_bin_remove(graph, element);
    }
    return 1;
}

NormalizedRect NormalizeRect(const PixelRect &rect, int32_t width, int32_t height) {
    auto scale = [](int32_t v, int32_t dim) {
        if (dim == 0) return 0.0f;
        // The 64-bit product keeps v * 100 from overflowing. The integer division leaves whole
        // hundredths: 639 of 1280 is 63900 / 1280 = 49, giving 0.49.
        return static_cast<float>(static_cast<double>(static_cast<int64_t>(v) * 100 / dim) / 100.0);
    };
    return {scale(rect.left, width), scale(rect.top, height), scale(rect.right, width),
            scale(rect.bottom, height)};
}

Bitmap *DibToBitmap(const BitmapInfoHeader *header, const void *pixels, int32_t width,
                    int32_t height) {
    if (!header || !pixels) return nullptr;
    if (header->compression != 0 || (header->bitCount != 24 && header->bitCount != 32)) return nullptr;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return nullptr;
    // The header's size must be the one asked for; its sign only gives the row order.
    const int64_t headerHeight = header->height;
    // The height was widened to 64 bits so that negating the lowest 32-bit value is still defined.
    if (header->width != width || (headerHeight < 0 ? -headerHeight : headerHeight) != height)
        return nullptr;
    const bool bottomUp = header->height > 0;
    const size_t bytesPerPixel = header->bitCount / 8u;
    // Source rows follow each other without padding: 3 pixels of 24 bits take 9 bytes, not 12.
    const size_t sourceRow = static_cast<size_t>(width) * bytesPerPixel;
    const size_t row = static_cast<size_t>(width) * 4u;
    const size_t bytes = row * static_cast<size_t>(height);

    // Record and pixels share one block, so a single free releases both. With sides capped at
    // 16384 the pixels need at most 1 GiB.
    auto *bitmap = static_cast<Bitmap *>(std::malloc(sizeof(Bitmap) + bytes));
    if (!bitmap) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels = reinterpret_cast<uint8_t *>(bitmap + 1);
    const auto *source = static_cast<const uint8_t *>(pixels);
    for (int32_t y = 0; y < height; ++y) {
        // Turns the rows over when they are stored bottom first: with height 4, output row 0 reads
        // source row 3.
        const int32_t sourceY = bottomUp ? height - 1 - y : y;
        const uint8_t *in = source + sourceRow * static_cast<size_t>(sourceY);
        uint8_t *out = bitmap->pixels + row * static_cast<size_t>(y);
        if (bytesPerPixel == 4) {
            // 32-bit rows are copied whole, so their fourth byte is kept as it came, not set to
            // 255.
            std::memcpy(out, in, row);
        } else {
            for (int32_t x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        }
    }
    return bitmap;
}

void DeleteBitmap(Bitmap *bitmap) { std::free(bitmap); }

void ShowErrorBox(Status code) {
    if (code >= 0) return;
    ShowMessageLine("Error!", StatusText(code));
}

Status AddFilterByClassId(const char *factory, GstBin *graph, const char *name, GstElement **out) {
    if (!graph || !out) return E_POINTER_;
    *out = nullptr;
    GstElement *element = factory ? gst_element_factory_make(factory, name) : nullptr;
    if (!element) return E_FAIL_;
    // A new element's reference is floating. Sinking it first makes it the caller's, and the bin
    // then adds its own.
    gst_object_ref_sink(element);
    if (!gst_bin_add(graph, element)) {
        // The bin refuses, for instance, a name it already holds; dropping this reference then
        // frees the element.
        gst_object_unref(element);
        return E_FAIL_;
    }
    *out = element;
    return S_OK_;
}

}  // namespace strevo
