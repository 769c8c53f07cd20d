// FFmpeg's v360 filter as the reference of sphere remaps: the ffmpeg program (Debian package
// ffmpeg) run on one raw BGRA picture, bilinear, to a flat view. Header-only.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace strevo::test {

// v360's name of a projection value (1 equirectangular, 2 half, 3 fisheye of 180 degrees).
inline std::string V360Input(int projection) {
    switch (projection) {
        case 1: return "input=e";
        case 2: return "input=he";
        case 3: return "input=fisheye:ih_fov=180:iv_fov=180";
        default: return "";
    }
}

// The vertical field of a view whose horizontal field is hfov degrees across width x height.
inline double VerticalFieldOfView(double hfov, int width, int height) {
    return 2.0 * std::atan(std::tan(hfov * M_PI / 360.0) * height / width) * 180.0 / M_PI;
}

// Runs v360 on one sw x sh BGRA picture to a width x height flat view looking at yaw, pitch with a
// horizontal field of hfov degrees; the view as BGRA rows, empty when ffmpeg did not run.
inline std::vector<uint8_t> FfmpegV360(const std::vector<uint8_t> &picture, int sw, int sh, int projection,
                                       double yaw, double pitch, double hfov, int width, int height) {
    static int serial = 0;
    const std::string src = "/tmp/strevo-v360-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".raw";
    const std::string dst = src + ".out";
    std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char *>(picture.data()),
                                               static_cast<std::streamsize>(picture.size()));
    char options[256];
    std::snprintf(options, sizeof options, ":output=flat:yaw=%.6f:pitch=%.6f:h_fov=%.6f:v_fov=%.6f:w=%d:h=%d:interp=linear",
                  yaw, pitch, hfov, VerticalFieldOfView(hfov, width, height), width, height);
    const std::string cmd = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgra -s " + std::to_string(sw) + "x" +
                            std::to_string(sh) + " -i " + src + " -vf v360=" + V360Input(projection) + options +
                            " -f rawvideo -pix_fmt bgra " + dst;
    const int rc = std::system(cmd.c_str());
    std::ifstream f(dst, std::ios::binary);
    std::vector<uint8_t> result((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(src.c_str());
    std::remove(dst.c_str());
    if (rc != 0 || result.size() != size_t{4} * width * height) return {};
    return result;
}

// A smooth BGRA scene for remaps: features at every scale that wrap around horizontally (so a
// full circle has no seam), distinct colours in every direction, opaque, with black corners
// (v360 shows the first pixel where a view looks outside the picture; Core shows black).
inline std::vector<uint8_t> SphereScene(int w, int h) {
    std::vector<uint8_t> p(size_t{4} * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a = 2.0 * M_PI * x / w, b = M_PI * y / h;
            uint8_t *q = &p[(size_t{4} * (static_cast<size_t>(y) * w + x))];
            q[0] = static_cast<uint8_t>(128 + 100 * std::sin(3 * a + 1.0));
            q[1] = static_cast<uint8_t>(128 + 110 * std::cos(b * 3 + std::sin(a)));
            q[2] = static_cast<uint8_t>(128 + 100 * std::sin(7 * a) * std::sin(5 * b));
            q[3] = 255;
        }
    for (int y : {0, h - 1})
        for (int x : {0, w - 1}) {
            uint8_t *q = &p[(size_t{4} * (static_cast<size_t>(y) * w + x))];
            q[0] = q[1] = q[2] = 0;
        }
    return p;
}

}  // namespace strevo::test
