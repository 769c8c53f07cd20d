// The colour controls of renderer kinds 4 and 5: what their colour-balance stage offers, in the
// units callers use, and the 16.16 fixed-point form kind 5 passes every value through.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace strevo {

// A signed 16-bit integer part and an unsigned 16-bit fraction, fraction first in memory.
struct Fixed32 {
    uint16_t fraction;
    int16_t value;
};

// float x 65536, truncated toward zero; the low 16 bits are the fraction, the next 16 the integer
// part. Values beyond what 16.16 holds saturate; NaN gives 0.
inline Fixed32 FloatToFixed(float f) {
    double scaled = static_cast<double>(f) * 65536.0;
    if (std::isnan(scaled)) scaled = 0.0;
    if (scaled > std::numeric_limits<int32_t>::max()) scaled = std::numeric_limits<int32_t>::max();
    if (scaled < std::numeric_limits<int32_t>::min()) scaled = std::numeric_limits<int32_t>::min();
    const auto bits = static_cast<uint32_t>(static_cast<int32_t>(scaled));
    return {static_cast<uint16_t>(bits & 0xFFFFu), static_cast<int16_t>(bits >> 16)};
}

inline float FixedToFloat(Fixed32 f) {
    return static_cast<float>(f.value) + static_cast<float>(f.fraction) / 65536.0f;
}

// One colour control: its selector (1 brightness, 2 contrast, 4 hue, 8 saturation), range in the
// callers' units, and the balance stage's property with the factor from those units to it.
struct ColorControlRow {
    uint32_t property;
    const char *stageProperty;
    float minimum, maximum, defaultValue, step;
    double toStage;
};

// Brightness -100..100 and hue in degrees map onto the stage's -1..1; contrast and saturation
// are gains, 0..2 with 1 leaving the picture as it is.
inline constexpr ColorControlRow kColorControls[] = {
    {1, "brightness", -100.0f, 100.0f, 0.0f, 1.0f, 1.0 / 100.0},
    {2, "contrast", 0.0f, 2.0f, 1.0f, 0.01f, 1.0},
    {4, "hue", -180.0f, 180.0f, 0.0f, 1.0f, 1.0 / 180.0},
    {8, "saturation", 0.0f, 2.0f, 1.0f, 0.01f, 1.0},
};

inline const ColorControlRow *FindColorControl(uint32_t property) {
    for (const ColorControlRow &row : kColorControls)
        if (row.property == property) return &row;
    return nullptr;
}

// Values in the callers' units, one per control.
struct ColorValues {
    float brightness, contrast, hue, saturation;
};

// True when every value is finite and inside its control's range.
inline bool ColorValuesInRange(const ColorValues &v) {
    const float values[] = {v.brightness, v.contrast, v.hue, v.saturation};
    for (int i = 0; i < 4; ++i) {
        const ColorControlRow &row = kColorControls[i];
        if (!std::isfinite(values[i]) || values[i] < row.minimum || values[i] > row.maximum)
            return false;
    }
    return true;
}

}  // namespace strevo
