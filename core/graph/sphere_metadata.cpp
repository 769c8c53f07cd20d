// Sphere metadata: the container's header through libavformat, the name's tags by hand.
#include "graph/sphere_metadata.h"

#include <chrono>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/spherical.h>
#include <libavutil/stereo3d.h>
}

namespace strevo {

namespace {

using Clock = std::chrono::steady_clock;

int OnInterrupt(void *opaque) { return Clock::now() > *static_cast<const Clock::time_point *>(opaque) ? 1 : 0; }

FoundLayout LayoutFromStereo3D(const AVStereo3D &stereo) {
    const bool rightFirst = (stereo.flags & AV_STEREO3D_FLAG_INVERT) != 0;
    switch (stereo.type) {
        case AV_STEREO3D_SIDEBYSIDE:
        case AV_STEREO3D_SIDEBYSIDE_QUINCUNX:
            return rightFirst ? FoundLayout::SideBySideRight : FoundLayout::SideBySideLeft;
        case AV_STEREO3D_TOPBOTTOM:
            return rightFirst ? FoundLayout::TopBottomRight : FoundLayout::TopBottomLeft;
        default:
            return FoundLayout::Unknown;  // 2D, or a packing shown here as no layout
    }
}

// The avformat context and its end, whatever path leaves.
struct InputCloser {
    AVFormatContext *ctx = nullptr;
    ~InputCloser() {
        if (ctx) avformat_close_input(&ctx);
    }
};

}  // namespace

SphereProjection EquirectangularFromBounds(uint32_t left, uint32_t right, uint32_t, uint32_t) {
    // Top and bottom crops keep the horizontal extent, which is what tells 360 from 180.
    const double kept = 1.0 - (static_cast<double>(left) + static_cast<double>(right)) / 4294967296.0;
    constexpr double kTolerance = 1.0 / 64;
    if (std::fabs(kept - 1.0) <= kTolerance) return SphereProjection::Equirectangular;
    if (std::fabs(kept - 0.5) <= kTolerance) return SphereProjection::HalfEquirectangular;
    return SphereProjection::Flat;
}

ContainerSphere ReadContainerSphere(const std::string &path, int32_t timeoutMs) {
    ContainerSphere result;
    if (path.empty()) return result;
    InputCloser input;
    input.ctx = avformat_alloc_context();
    if (!input.ctx) return result;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    input.ctx->interrupt_callback.callback = OnInterrupt;
    input.ctx->interrupt_callback.opaque = &deadline;
    // Only the local file, and only the containers that carry sphere metadata: a name that looks
    // like a URL or a play list never makes libavformat open anything else.
    input.ctx->protocol_whitelist = av_strdup("file");
    input.ctx->format_whitelist = av_strdup("mov,mp4,m4a,3gp,3g2,mj2,matroska,webm");
    const std::string url = "file:" + path;
    AVFormatContext *opened = input.ctx;
    if (avformat_open_input(&opened, url.c_str(), nullptr, nullptr) < 0) {
        input.ctx = nullptr;  // freed by the failed open
        return result;
    }
    input.ctx = opened;
    for (unsigned i = 0; i < input.ctx->nb_streams; ++i) {
        AVStream *stream = input.ctx->streams[i];
        if (!stream || !stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;  // a cover, not the film
        size_t size = 0;
        if (const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_SPHERICAL, &size);
            data && size >= sizeof(AVSphericalMapping)) {
            const auto *mapping = reinterpret_cast<const AVSphericalMapping *>(data);
            result.stated = true;
            switch (mapping->projection) {
                case AV_SPHERICAL_EQUIRECTANGULAR:
                    result.projection = SphereProjection::Equirectangular;
                    break;
                case AV_SPHERICAL_EQUIRECTANGULAR_TILE:
                    result.projection = EquirectangularFromBounds(mapping->bound_left, mapping->bound_right,
                                                                  mapping->bound_top, mapping->bound_bottom);
                    break;
                default:  // cube maps and meshes are not shown as spheres
                    result.projection = SphereProjection::Flat;
                    break;
            }
        }
        if (const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_STEREO3D, &size);
            data && size >= sizeof(AVStereo3D)) {
            const auto *stereo = reinterpret_cast<const AVStereo3D *>(data);
            result.layout = LayoutFromStereo3D(*stereo);
        }
        break;  // the first video stream speaks for the file
    }
    return result;
}

SphereProjection ProjectionFromName(std::string_view path) {
    for (const std::string &word : NameWords(path)) {
        if (word == "360" || word == "vr360") return SphereProjection::Equirectangular;
        if (word == "180" || word == "vr180") return SphereProjection::HalfEquirectangular;
    }
    return SphereProjection::Flat;
}

}  // namespace strevo
