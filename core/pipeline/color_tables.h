// The fixed-point BT.601 studio-range tables the YUV conversion is defined by, and one YUV pixel
// computed from them. Every vector routine must produce the bytes these give.
#pragma once

#include <array>
#include <cstdint>

namespace strevo {

namespace detail {
constexpr std::array<int32_t, 256> MakeTable(int32_t bias, int32_t coefficient) {
    std::array<int32_t, 256> t{};
    for (int32_t i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = (i - bias) * coefficient;
    return t;
}
constexpr std::array<uint8_t, 1024> MakeClamp() {
    std::array<uint8_t, 1024> t{};
    for (int32_t i = 0; i < 1024; ++i)
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(i < 384 ? 0 : (i >= 639 ? 255 : i - 384));
    return t;
}
}  // namespace detail

// All values are scaled by 65536.
inline constexpr std::array<int32_t, 256> LumaTable = detail::MakeTable(16, 76309);
inline constexpr std::array<int32_t, 256> BlueFromU = detail::MakeTable(128, 132201);
inline constexpr std::array<int32_t, 256> GreenFromU = detail::MakeTable(128, 25675);
inline constexpr std::array<int32_t, 256> GreenFromV = detail::MakeTable(128, 53279);
inline constexpr std::array<int32_t, 256> RedFromV = detail::MakeTable(128, 104597);
// Saturates -384..639 to 0..255: Clamp(x) is entry 384 + x.
inline constexpr std::array<uint8_t, 1024> ClampTable = detail::MakeClamp();

static_assert(LumaTable[0] == -1220944 && BlueFromU[0] == -16921728 && GreenFromU[0] == -3286400 &&
              GreenFromV[0] == -6819712 && RedFromV[0] == -13388416);
static_assert(ClampTable[383] == 0 && ClampTable[384] == 0 && ClampTable[639] == 255 &&
              ClampTable[638] == 254 && ClampTable[1023] == 255);

// The chroma terms of one U, V pair, looked up once and shared by every pixel that uses them.
struct ChromaTerms {
    int32_t blue, green, red;
};

inline ChromaTerms LookupChroma(uint8_t u, uint8_t v) {
    return {BlueFromU[u], GreenFromU[u] + GreenFromV[v], RedFromV[v]};
}

inline void YuvPixel(uint8_t y, const ChromaTerms &c, uint8_t *out) {
    const int32_t l = LumaTable[y];
    out[0] = ClampTable[static_cast<size_t>(384 + ((l + c.blue) >> 16))];
    out[1] = ClampTable[static_cast<size_t>(384 + ((l - c.green) >> 16))];
    out[2] = ClampTable[static_cast<size_t>(384 + ((l + c.red) >> 16))];
    out[3] = 255;
}

}  // namespace strevo
