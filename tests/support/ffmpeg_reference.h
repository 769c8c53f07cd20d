// FFmpeg's stereo3d filter as a reference in tests: the ffmpeg program (Debian package ffmpeg)
// run on one raw frame. Header-only, so tests that link no GStreamer support can use it too.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace strevo::test {

// Runs ffmpeg's stereo3d=in:out on one W x H frame of pixel format pixelFormat ("rgb24", "bgr0"...),
// converted to RGB24 first, as the anaglyphs take it. Returns the picture as RGB24 rows, empty
// when ffmpeg did not run or failed.
inline std::vector<uint8_t> FfmpegStereo3d(const std::vector<uint8_t> &frame, const char *pixelFormat, int W, int H,
                                           const std::string &in, const std::string &out) {
    static int serial = 0;
    const std::string src = "/tmp/strevo-ffmpeg-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".raw";
    const std::string dst = src + ".rgb";
    std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char *>(frame.data()),
                                               static_cast<std::streamsize>(frame.size()));
    const std::string cmd = std::string("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt ") + pixelFormat + " -s " +
                            std::to_string(W) + "x" + std::to_string(H) + " -i " + src +
                            " -vf format=rgb24,stereo3d=" + in + ":" + out + " -f rawvideo -pix_fmt rgb24 " + dst;
    const int rc = std::system(cmd.c_str());
    std::ifstream f(dst, std::ios::binary);
    std::vector<uint8_t> result((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(src.c_str());
    std::remove(dst.c_str());
    return rc == 0 ? result : std::vector<uint8_t>();
}

}  // namespace strevo::test
