// The overlays a frame carries as GstVideoOverlayCompositionMeta (the subtitles GStreamer's text
// and subpicture renderers attach instead of drawing them into the decoded frame), drawn into the
// own renderer's picture once per view it shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include <gst/video/video.h>

#include "pipeline/overlay_blend.h"

namespace strevo {

class CFrameOverlays {
public:
    CFrameOverlays() = default;
    ~CFrameOverlays() = default;
    CFrameOverlays(const CFrameOverlays &) = delete;
    CFrameOverlays &operator=(const CFrameOverlays &) = delete;

    // Whether the buffer carries overlays to draw.
    static bool Carries(GstBuffer *buffer);

    // Where the buffer's overlays would be drawn in region (their union, in the picture's pixels;
    // empty when there is nothing to draw) and a key of the cue they make: the same for every
    // frame that carries the same pictures, another when any of them changes.
    static PixelRect TextArea(GstBuffer *buffer, int32_t frameWidth, int32_t frameHeight, const OverlayRegion &region,
                              uint64_t *cue);

    // Draws the buffer's overlays into picture (width x height 32-bit pixels, rows pitch bytes
    // apart) once per region. frameWidth x frameHeight: the decoded frame the renderer laid them
    // out over. Called on the frame path; after the first frames of a size it allocates nothing.
    void Draw(GstBuffer *buffer, int32_t frameWidth, int32_t frameHeight, const OverlayRegion *regions,
              int32_t regionCount, uint8_t *picture, ptrdiff_t pitch, int32_t width, int32_t height);

    size_t Allocations() const { return blender_.Allocations(); }

private:
    // At most this many rectangles of one frame are drawn (a subtitle has one per line or event).
    static constexpr size_t kMaxImages = 32;
    COverlayBlender blender_;
    OverlayImage images_[kMaxImages];
    GstBuffer *buffers_[kMaxImages] = {};
    GstMapInfo maps_[kMaxImages] = {};
};

}  // namespace strevo
