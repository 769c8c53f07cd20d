// Routines the renderer kinds and the graph builders share: pad search, connecting and dropping
// renderer elements, rectangle normalisation, bitmaps and the error line.
#pragma once

#include <cstdint>

#include <gst/gst.h>
#include <gst/video/video.h>

#include "base/status.h"
#include "pipeline/disparity.h"
#include "renderers/video_renderer.h"

namespace strevo {

// The first pad of element, in its pad order, with this direction and connection state; the
// caller gets one reference. VFW_E_NOT_FOUND when none matches, E_POINTER for null arguments.
Status FindPin(GstElement *element, GstPadDirection direction, bool connected, GstPad **pin);

// Links upstream to the first unconnected sink pad of element. Returns 1 and does nothing when any
// argument is null.
Status ConnectUpstreamPin(GstElement *element, GstBin *graph, GstPad *upstream);

// 1 when the element is to be dropped: either argument null, or it has no connected sink pad, in
// which case it is stopped and removed from graph. 0 when it is connected.
int32_t RemoveIfUnconnected(GstElement *element, GstBin *graph);

// Which component of this format carries a picture's brightness, for the analyses that look at
// brightness alone (the layout of the views, their disparity): luma, or green for RGB formats.
// False where that component is not a plane of whole 8- to 16-bit samples (palettes, tiles,
// packed 5-6-5 or 5-5-5 pixels, big-endian deep samples).
bool BrightnessComponent(const GstVideoFormatInfo *format, guint *component);
// That component of a mapped frame as a plane; false as above.
bool BrightnessPlane(const GstVideoFrame &frame, ViewPlane *plane);
// The two views a frame's plane holds in this mode (side by side or one above the other, as the
// layout table places them), left first as shown: swap takes the frame's second view as the left.
// False for modes whose frames hold no two views.
bool SplitViewPlanes(const ViewPlane &whole, int32_t mode, bool swap, ViewPlane *left, ViewPlane *right);

struct NormalizedRect {
    float left, top, right, bottom;
};
// Each coordinate x 100 / dimension (integer division toward zero), then / 100.0.
NormalizedRect NormalizeRect(const PixelRect &rect, int32_t width, int32_t height);

// The 40-byte header of a device-independent bitmap, fields in their stored order.
struct BitmapInfoHeader {
    uint32_t size;           // 40
    int32_t width;
    int32_t height;          // positive: rows stored bottom row first; negative: top row first
    uint16_t planes;
    uint16_t bitCount;       // bits per pixel
    uint32_t compression;    // 0: plain RGB
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "the stored header is 40 bytes");

// Core's bitmap: width x height pixels of 32 bits (bytes blue, green, red, fourth), top row first,
// rows packed. Made by DibToBitmap, owned by whoever received it, freed with DeleteBitmap.
struct Bitmap {
    int32_t width;
    int32_t height;
    uint8_t *pixels;  // width * height * 4 bytes, in the same allocation as the record
};

// Largest bitmap side DibToBitmap takes.
inline constexpr int32_t kMaxBitmapSide = 16384;

// A bitmap of the pixels a header describes: 24 or 32 bits per pixel, plain RGB, rows packed
// (width x bit count / 8 bytes each) in the header's row order; 24-bit pixels get a fourth byte of
// 255. width and height must be the header's (height as a positive row count). Null for anything
// else: a null argument, other pixel layouts, sizes of 0 or beyond kMaxBitmapSide, no memory.
Bitmap *DibToBitmap(const BitmapInfoHeader *header, const void *pixels, int32_t width,
                    int32_t height);
void DeleteBitmap(Bitmap *bitmap);

// A failure code's text as one "Error!: text" line; non-negative codes show nothing.
void ShowErrorBox(Status code);

// Makes an element of the named factory and adds it to graph under name; the caller receives one
// reference. E_POINTER without graph or result place; E_FAIL when the factory makes nothing or the
// graph refuses it (nothing is added then).
Status AddFilterByClassId(const char *factory, GstBin *graph, const char *name, GstElement **out);

}  // namespace strevo
