// FFmpeg's scalers (libswscale) as the reference of pictures shown at another size than composed.
// Header-only; a test that uses it links libswscale and libavutil.
#pragma once

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

namespace strevo::test {

// A 32-bit picture (bytes blue, green, red, fourth) of w x h scaled to sw x sh by FFmpeg with these
// flags (SWS_AREA, SWS_BILINEAR...), each colour channel as a gray plane so that nothing but the
// scaling happens to it; the fourth bytes come out 0. Empty when FFmpeg refused the sizes.
inline std::vector<uint8_t> FfmpegScaled(const uint8_t *picture, int w, int h, int sw, int sh, int flags) {
    std::vector<uint8_t> out(static_cast<size_t>(4) * sw * sh, 0);
    SwsContext *ctx = sws_getContext(w, h, AV_PIX_FMT_GRAY8, sw, sh, AV_PIX_FMT_GRAY8, flags, nullptr, nullptr, nullptr);
    if (ctx == nullptr) return {};
    std::vector<uint8_t> in(static_cast<size_t>(w) * h), res(static_cast<size_t>(sw) * sh);
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < in.size(); ++i) in[i] = picture[4 * i + c];
        const uint8_t *src[] = {in.data()};
        const int srcStride[] = {w};
        uint8_t *dst[] = {res.data()};
        const int dstStride[] = {sw};
        sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);
        for (size_t i = 0; i < res.size(); ++i) out[4 * i + c] = res[i];
    }
    sws_freeContext(ctx);
    return out;
}

}  // namespace strevo::test
