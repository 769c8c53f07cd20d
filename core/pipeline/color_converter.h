// CColorSpaceConverter: turns one frame of an accepted subtype into 32-bit pixels (bytes blue,
// green, red, 255; rows packed, in the source's row order), exactly by the BT.601 tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/frame_types.h"

namespace strevo {

class CColorSpaceConverter {
public:
    // The largest frame converted: 16384 x 16384 pixels (a 1 GiB output buffer).
    static constexpr int64_t kMaxPixels = int64_t{1} << 28;

    // Allocates and zero-fills the width x height x 4 output buffer. A size that is not positive,
    // is larger than kMaxPixels or cannot be allocated leaves the converter invalid (IsValid()
    // false, Output() null).
    CColorSpaceConverter(int32_t width, int32_t height, Subtype subtype);
    virtual ~CColorSpaceConverter();
    CColorSpaceConverter(const CColorSpaceConverter &) = delete;
    CColorSpaceConverter &operator=(const CColorSpaceConverter &) = delete;

    bool IsValid() const { return output_ != nullptr; }

    // Converts a frame whose rows are packed (the subtype's natural layout, see PackedLayout) and
    // returns the output buffer. An unsupported subtype (RGB32, Unknown) converts nothing and
    // returns the buffer as it was. Returns null only for an invalid converter or a null source.
    uint8_t *Convert(const uint8_t *source);
    // The same for a frame whose planes carry their own strides. Returns null, writing nothing,
    // when a plane the subtype needs is null or its stride is shorter than one row of it.
    uint8_t *Convert(const SourceFrame &source);

    // Converts rows firstRow .. firstRow + rowCount - 1 into out (row i of them at out + i x
    // outStride) instead of the output buffer, the bytes Convert would give them. A 4:2:0 subtype
    // starts at an even row. Returns false, writing nothing, for an unconverted subtype, an invalid
    // converter, rows outside the frame, a short outStride, or planes Convert would refuse.
    bool ConvertRows(const SourceFrame &source, int32_t firstRow, int32_t rowCount, uint8_t *out,
                     size_t outStride) const;

    // Converts the pixels [left, left + count) of row `row` into out0 and, when out1 is given, the
    // same pixels of the next row into out1 (for a 4:2:0 subtype the pair must start on an even
    // row): the bytes Convert gives them. left is even for the subtypes whose pixel pairs share
    // chroma (4:2:0, YUY2). False, writing nothing, otherwise, for pixels outside the frame, an
    // unconverted subtype or planes Convert would refuse.
    bool ConvertSpan(const SourceFrame &source, int32_t row, int32_t left, int32_t count, uint8_t *out0,
                     uint8_t *out1 = nullptr) const;

    // True when source has every plane this subtype needs, each with a stride that holds a row.
    bool Accepts(const SourceFrame &source) const;

    uint8_t *Output() const { return output_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    Subtype GetSubtype() const { return subtype_; }

    // The packed layout of a frame of this subtype and size: plane pointers and strides inside
    // data. Returns the frame's size in bytes, or 0 when the subtype is not converted here.
    // A 4:2:0 chroma plane has (width + 1) / 2 samples per row and (height + 1) / 2 rows, so an
    // even size gives the usual offsets width x height and width x height x 5 / 4; a YUY2 row
    // holds whole Y0 U Y1 V groups (an odd width ends in a group whose Y1 is unused).
    static size_t PackedLayout(Subtype subtype, int32_t width, int32_t height, const uint8_t *data,
                               SourceFrame *out);

private:
    uint8_t *output_ = nullptr;
    Subtype subtype_;
    int32_t width_;
    int32_t height_;
};

}  // namespace strevo
