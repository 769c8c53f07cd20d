// Frame subtypes and the description of one source frame, shared by the converter, the compositor
// and the own renderer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace strevo {

// The uncompressed layouts the own renderer accepts.
enum class Subtype : int32_t {
    Unknown = 0,
    YV12,
    I420,
    IYUV,
    NV12,
    YUY2,
    RGB24,
    RGB555,
    RGB565,
    RGB32,
};

// One source frame: up to three planes, each with its own first byte and row stride in bytes.
// Packed rows are the special case stride == bytes per row. Plane order is the memory order of the
// subtype (YV12: Y, V, U; I420/IYUV: Y, U, V; NV12: Y, UV pairs; packed subtypes: one plane).
struct SourceFrame {
    const uint8_t *plane[3] = {nullptr, nullptr, nullptr};
    int32_t stride[3] = {0, 0, 0};
};

}  // namespace strevo
