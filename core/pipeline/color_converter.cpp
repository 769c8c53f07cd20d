// CColorSpaceConverter: validates the frame's planes once, then hands each row (or pair of rows)
// to the routine of the active instruction set.
#include "pipeline/color_converter.h"

#include <cstdlib>
#include <cstring>

#include "pipeline/kernels.h"

namespace strevo {

namespace {

// Converts frames to 4-byte pixels in two stages: geometry is checked against per-subtype tables,
// then kernels chosen at run time do the pixel work. RowBytes and PlaneCount are those tables;
// PackedLayout derives plane offsets from them and Accepts checks a caller's planes against them.
// Both Convert overloads lead to ConvertRows, aimed at the object's own buffer, while ConvertSpan
// reaches the kernels by itself for part of one or two rows. ConvertRows and ConvertSpan write
// only through the pointers they are given, yet still refuse when the constructor left no buffer.
bool Is420(Subtype s) {
    return s == Subtype::YV12 || s == Subtype::I420 || s == Subtype::IYUV || s == Subtype::NV12;
}

// Bytes one row of plane i must hold, or 0 when the subtype has no such plane.
int64_t RowBytes(Subtype s, int32_t width, int plane) {
    // 64-bit, because PackedLayout passes widths that no pixel limit has bounded: an RGB24 row of
    // 1,000,000,000 pixels takes 3,000,000,000 bytes, more than int32_t holds.
    const int64_t w = width;
    const int64_t cw = (w + 1) / 2;  // chroma samples per row of a 4:2:0 or 4:2:2 frame
    switch (s) {
        case Subtype::YV12:
        case Subtype::I420:
        case Subtype::IYUV: return plane == 0 ? w : cw;
        case Subtype::NV12: return plane == 0 ? w : (plane == 1 ? 2 * cw : 0);
        // Whole 4-byte groups: width 5 gives cw = 3 and so 12 bytes, not 10.
        case Subtype::YUY2: return plane == 0 ? 4 * cw : 0;
        case Subtype::RGB24: return plane == 0 ? 3 * w : 0;
        case Subtype::RGB555:
        case Subtype::RGB565: return plane == 0 ? 2 * w : 0;
        default: return 0;
    }
}

int PlaneCount(Subtype s) {
    switch (s) {
        case Subtype::YV12:
        case Subtype::I420:
        case Subtype::IYUV: return 3;
        case Subtype::NV12: return 2;
        case Subtype::YUY2:
        case Subtype::RGB24:
        case Subtype::RGB555:
        case Subtype::RGB565: return 1;
        default: return 0;
    }
}

}  // namespace

CColorSpaceConverter::CColorSpaceConverter(int32_t width, int32_t height, Subtype subtype)
    : subtype_(subtype), width_(width), height_(height) {
    // Returning early leaves output_ null, which is what marks the converter invalid; width_ and
    // height_ still hold the refused size.
    if (width <= 0 || height <= 0 ||
        static_cast<int64_t>(width) * height > CColorSpaceConverter::kMaxPixels)
        return;
    const size_t bytes = 4 * static_cast<size_t>(width) * static_cast<size_t>(height);
    // 64-byte alignment lets the widest vector stores start on a cache line.
    void *p = nullptr;
    if (posix_memalign(&p, 64, bytes) != 0) return;
    std::memset(p, 0, bytes);
    output_ = static_cast<uint8_t *>(p);
}

// posix_memalign memory is released with free, which ignores the null of an invalid converter.
CColorSpaceConverter::~CColorSpaceConverter() { std::free(output_); }

size_t CColorSpaceConverter::PackedLayout(Subtype subtype, int32_t width, int32_t height,
                                          const uint8_t *data, SourceFrame *out) {
    const int planes = PlaneCount(subtype);
    if (planes == 0 || width <= 0 || height <= 0) return 0;
    // Rounded up, so an odd last row has chroma too: a 5 x 5 I420 frame takes 25 + 3 x 3 + 3 x 3 =
    // 43 bytes.
    const int64_t chromaRows = Is420(subtype) ? (int64_t{height} + 1) / 2 : height;
    SourceFrame layout;
    uint64_t offset = 0;
    for (int i = 0; i < planes; ++i) {
        const int64_t row = RowBytes(subtype, width, i);
        const int64_t rows = i == 0 ? height : chromaRows;
        // Strides are stored as int32_t. With this bound each plane stays under 2^62 bytes, so the
        // sum of three cannot wrap 64 bits.
        if (row > INT32_MAX) return 0;
        // Null data still yields strides and the size, so a caller can ask how much to allocate.
        layout.plane[i] = data == nullptr ? nullptr : data + offset;
        layout.stride[i] = static_cast<int32_t>(row);
        offset += static_cast<uint64_t>(row) * static_cast<uint64_t>(rows);
    }
    if (offset > SIZE_MAX / 2) return 0;
    if (out != nullptr) *out = layout;
    return static_cast<size_t>(offset);
}

uint8_t *CColorSpaceConverter::Convert(const uint8_t *source) {
    if (output_ == nullptr || source == nullptr) return nullptr;
    SourceFrame frame;
    // Within kMaxPixels the longest row is 2^30 bytes, so 0 here can only mean a subtype that is
    // not converted.
    if (PackedLayout(subtype_, width_, height_, source, &frame) == 0) return output_;
    return Convert(frame);
}

uint8_t *CColorSpaceConverter::Convert(const SourceFrame &source) {
    if (output_ == nullptr) return nullptr;
    // Must come before ConvertRows, whose false for such a subtype would turn into a null return.
    if (PlaneCount(subtype_) == 0) return output_;  // not converted here: the buffer stays as it was
    return ConvertRows(source, 0, height_, output_, 4 * static_cast<size_t>(width_)) ? output_ : nullptr;
}

bool CColorSpaceConverter::Accepts(const SourceFrame &source) const {
    const int planes = PlaneCount(subtype_);
    for (int i = 0; i < planes; ++i) {
        // The signed comparison also refuses negative strides, so bottom-up planes cannot be
        // passed this way.
        if (source.plane[i] == nullptr || source.stride[i] < RowBytes(subtype_, width_, i)) return false;
    }
    return planes > 0;
}

bool CColorSpaceConverter::ConvertRows(const SourceFrame &source, int32_t firstRow, int32_t rowCount,
                                       uint8_t *out, size_t outStride) const {
    const int planes = PlaneCount(subtype_);
    // Subtracting firstRow from height_ avoids overflow in firstRow + rowCount. A rowCount of 0
    // passes and writes nothing. The even start keeps both rows of a pair on the chroma row r / 2.
    if (output_ == nullptr || planes == 0 || out == nullptr || outStride < 4 * static_cast<size_t>(width_) ||
        firstRow < 0 || rowCount < 0 || rowCount > height_ - firstRow || (Is420(subtype_) && firstRow % 2 != 0))
        return false;
    if (!Accepts(source)) return false;
    const PipelineKernels &k = ActiveKernels();
    const auto row = [&source](int plane, int32_t r) {
        return source.plane[plane] + static_cast<ptrdiff_t>(r) * source.stride[plane];
    };
    const auto outRow = [out, outStride, firstRow](int32_t r) {
        return out + static_cast<size_t>(r - firstRow) * outStride;
    };
    const int32_t endRow = firstRow + rowCount;

    switch (subtype_) {
        case Subtype::YV12:
        case Subtype::I420:
        case Subtype::IYUV:
        case Subtype::NV12: {
            // YV12 stores V before U; the planes are otherwise the same.
            const int uPlane = subtype_ == Subtype::YV12 ? 2 : 1;
            const int vPlane = subtype_ == Subtype::YV12 ? 1 : 2;
            for (int32_t r = firstRow; r < endRow; r += 2) {
                // With an odd row count the last row goes alone, with null second pointers: 5 rows
                // from 0 run as 0-1, 2-3, then 4.
                const bool pair = r + 1 < endRow;
                const uint8_t *y1 = pair ? row(0, r + 1) : nullptr;
                uint8_t *o1 = pair ? outRow(r + 1) : nullptr;
                if (subtype_ == Subtype::NV12)
                    k.nv12Rows(row(0, r), y1, row(1, r / 2), outRow(r), o1, width_);
                else
                    k.i420Rows(row(0, r), y1, row(uPlane, r / 2), row(vPlane, r / 2), outRow(r), o1, width_);
            }
            break;
        }
        default: {
            // Subtypes without planes were refused above, so the final branch is reached by RGB565
            // alone.
            auto fn = subtype_ == Subtype::YUY2    ? k.yuy2Row
                      : subtype_ == Subtype::RGB24 ? k.rgb24Row
                      : subtype_ == Subtype::RGB555 ? k.rgb555Row
                                                    : k.rgb565Row;
            for (int32_t r = firstRow; r < endRow; ++r) fn(row(0, r), outRow(r), width_);
            break;
        }
    }
    return true;
}

bool CColorSpaceConverter::ConvertSpan(const SourceFrame &source, int32_t row, int32_t left, int32_t count,
                                       uint8_t *out0, uint8_t *out1) const {
    const bool is420 = Is420(subtype_);
    const bool pairs = is420 || subtype_ == Subtype::YUY2;
    const int32_t rows = out1 != nullptr ? 2 : 1;
    // A single 4:2:0 row may be odd, since row / 2 still finds its chroma; only a pair needs an
    // even start, or its rows would straddle two chroma rows.
    if (output_ == nullptr || out0 == nullptr || row < 0 || rows > height_ - row || left < 0 || count <= 0 ||
        count > width_ - left || (pairs && left % 2 != 0) || (out1 != nullptr && (!is420 || row % 2 != 0)) ||
        !Accepts(source))
        return false;
    const PipelineKernels &k = ActiveKernels();
    const auto at = [&source](int plane, int32_t r, int64_t byte) {
        return source.plane[plane] + static_cast<ptrdiff_t>(r) * source.stride[plane] + byte;
    };
    switch (subtype_) {
        case Subtype::YV12:
        case Subtype::I420:
        case Subtype::IYUV: {
            const int uPlane = subtype_ == Subtype::YV12 ? 2 : 1, vPlane = subtype_ == Subtype::YV12 ? 1 : 2;
            // Offsets are in bytes: left = 6 starts at luma byte 6 and at byte 3 of each chroma
            // plane.
            k.i420Rows(at(0, row, left), out1 ? at(0, row + 1, left) : nullptr, at(uPlane, row / 2, left / 2),
                       at(vPlane, row / 2, left / 2), out0, out1, count);
            return true;
        }
        case Subtype::NV12:
            // Interleaved chroma takes two bytes per two pixels, so its byte offset equals left,
            // which is even here.
            k.nv12Rows(at(0, row, left), out1 ? at(0, row + 1, left) : nullptr, at(1, row / 2, left), out0, out1, count);
            return true;
        // Two bytes a pixel: left = 6 gives byte 12, the start of the fourth group. An odd left
        // would land inside a group.
        case Subtype::YUY2: k.yuy2Row(at(0, row, int64_t{2} * left), out0, count); return true;
        case Subtype::RGB24: k.rgb24Row(at(0, row, int64_t{3} * left), out0, count); return true;
        case Subtype::RGB555: k.rgb555Row(at(0, row, int64_t{2} * left), out0, count); return true;
        case Subtype::RGB565: k.rgb565Row(at(0, row, int64_t{2} * left), out0, count); return true;
        default: return false;
    }
}

}  // namespace strevo
