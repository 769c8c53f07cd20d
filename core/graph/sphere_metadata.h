// What a file says of its sphere: the projection of its pictures (Matroska's Video/Projection
// element, MP4's Spherical Video V2 boxes) and the stereo packing stated beside it (MP4's st3d,
// Matroska's StereoMode), read from the container's header with libavformat; and the projection a
// file name's tags give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pipeline/layout_detect.h"

namespace strevo {

// Projections as Strevo_ChannelGetProjection reports them (STREVO_PROJECTION_* in strevo.h).
enum class SphereProjection : int32_t { Flat = 0, Equirectangular = 1, HalfEquirectangular = 2, Fisheye = 3 };

struct ContainerSphere {
    bool stated = false;  // the first video stream carries spherical metadata
    SphereProjection projection = SphereProjection::Flat;
    FoundLayout layout = FoundLayout::Unknown;  // the packing the container states, if any
    bool halfAspect = false;                    // its views are squeezed to half size
};

// Reads the header of the file at path (no picture is decoded) and gives up after timeoutMs.
// Anything that cannot be read states nothing.
ContainerSphere ReadContainerSphere(const std::string &path, int32_t timeoutMs);

// An equirectangular picture cropped by the given bounds (fractions of the full sphere's width and
// height, 0.32 fixed point, as both containers store them): the full 360 degrees when nothing is
// cut off the sides, 180 degrees when the middle half of the width is kept. Other crops are not
// shown as spheres (Flat).
SphereProjection EquirectangularFromBounds(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom);

// The projection that a tag among the words of a path's last component gives: "360" or "VR360"
// an equirectangular 360, "180" or "VR180" a half-equirectangular 180, in any case. Words are
// split as for the stereo layout's tags. Flat when no word is such a tag.
SphereProjection ProjectionFromName(std::string_view path);

}  // namespace strevo
