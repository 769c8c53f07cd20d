// audio_level.h: how loud a buffer of sound is, for tests that read the audio chain with a probe.
#pragma once

#include <gst/gst.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace strevo::test {

// The root mean square of a buffer's samples, 32-bit float (f32) or 16-bit signed, both little
// endian, on a scale where full level is 1; nothing for a buffer that holds no sample or cannot
// be read.
inline std::optional<double> BufferRms(GstBuffer *buffer, bool f32) {
    GstMapInfo map;
    if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return std::nullopt;
    double sum = 0;
    size_t n = 0;
    if (f32) {
        for (size_t i = 0; i + 4 <= map.size; i += 4, ++n) {
            float v;
            std::memcpy(&v, map.data + i, 4);
            sum += double(v) * v;
        }
    } else {
        for (size_t i = 0; i + 2 <= map.size; i += 2, ++n) {
            int16_t v;
            std::memcpy(&v, map.data + i, 2);
            sum += (v / 32768.0) * (v / 32768.0);
        }
    }
    gst_buffer_unmap(buffer, &map);
    if (n == 0) return std::nullopt;
    return std::sqrt(sum / double(n));
}

}  // namespace strevo::test
