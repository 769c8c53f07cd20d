// CStereoCompositor: turns a converted frame into the picture to present, by the channel's stereo
// mode and view, with the optional grayscale pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/color_converter.h"
#include "pipeline/own_renderer_settings.h"
#include "pipeline/stereo_layout.h"

namespace strevo {

// Size w x h of the picture to present for a W x H frame in this mode and view (the layout
// table's rule).
void StereoOutputSize(int32_t mode, int32_t view, int32_t frameWidth, int32_t frameHeight,
                      int32_t *width, int32_t *height);

class CStereoCompositor {
public:
    CStereoCompositor();
    ~CStereoCompositor();
    CStereoCompositor(const CStereoCompositor &) = delete;
    CStereoCompositor &operator=(const CStereoCompositor &) = delete;

    // frame holds frameWidth x frameHeight 32-bit pixels, rows packed, and may be changed in place.
    // Returns the picture: settings.width x settings.height 32-bit pixels, rows packed, in the
    // frame's row order; it is either the frame itself or a buffer the compositor owns and reuses,
    // valid until the next call. Returns null when the frame must be dropped (a buffer could not be
    // allocated, or the settings' size does not fit the frame).
    const uint8_t *ComposeFrame(const OwnRendererSettings &settings, uint8_t *frame,
                                int32_t frameWidth, int32_t frameHeight);

    // Converts a source frame with converter and composes it: the same picture as
    // ComposeFrame(settings, converter.Convert(source), ...), bytes and address alike, but for the
    // common anaglyph and single-view modes done a band of rows at a time through a small buffer,
    // so the full converted frame is never written and read back. The converter's buffer past the
    // picture is left undefined. Returns null when the frame must be dropped.
    // With target (settings.width x settings.height 32-bit pixels, rows packed, such as the
    // presentation's surface memory), the banded modes write the picture there and return target;
    // the others still compose in the converter's buffer and return that.
    const uint8_t *ConvertAndCompose(CColorSpaceConverter &converter, const SourceFrame &source,
                                     const OwnRendererSettings &settings, uint8_t *target = nullptr);

    // The picture of an active display output (attribute 14 with a mode that takes one):
    // settings.width x settings.height pixels, each view of the frameWidth x frameHeight frame
    // (32-bit, rows packed, only read) scaled bilinearly into its place, interleaved outputs by the
    // parity of settings.screenX + x and settings.screenY + y. Written to target when given (that
    // many pixels, rows packed), else into the compositor's own buffer. Null when it must be
    // dropped (no output active, sizes that do not fit, no buffer).
    const uint8_t *ComposeDisplay(const OwnRendererSettings &settings, const uint8_t *frame, int32_t frameWidth,
                                  int32_t frameHeight, uint8_t *target = nullptr);

    // The compositor never holds a buffer larger than this (default: no limit); a frame that would
    // need one is dropped. Lets a caller bound memory, and tests exercise the dropped frame.
    void SetBufferLimit(size_t bytes) { bufferLimit_ = bytes; }

    // How many times the compositor has taken memory from the heap: it grows to the largest frame
    // seen and then stays the same.
    size_t Allocations() const { return allocations_; }

private:
    // The reusable picture buffer, grown when a frame needs more; null when it cannot be had.
    uint8_t *Buffer(size_t bytes);

    // The few converted rows of ConvertAndCompose.
    uint8_t *Rows(size_t bytes);

    // Source pixels and weights of each picture column and row, remade for each display picture.
    struct Tap {
        int32_t i0, i1;  // the two source pixels (or rows) a picture pixel lies between
        uint32_t f;      // weight of i1, 0..255 (of 256)
    };
    Tap *Taps(size_t count);

    uint8_t *buffer_ = nullptr;
    Tap *taps_ = nullptr;
    size_t tapsCapacity_ = 0;
    size_t capacity_ = 0;
    uint8_t *rows_ = nullptr;
    size_t rowsCapacity_ = 0;
    size_t bufferLimit_ = SIZE_MAX;
    size_t allocations_ = 0;
};

}  // namespace strevo
