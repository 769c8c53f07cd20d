// Copies a picture into a locked surface, row by row at the surface's pitch.
#include <cstdlib>
#include <cstring>

#include "pipeline/surface_copy.h"

namespace strevo {

bool SurfaceTakesRows(const StrevoSurfaceDesc &desc) {
    // Rows that would overlap cannot take whole rows; a negative pitch (rows stored bottom up) is
    // as good as a positive one.
    return desc.lpSurface != nullptr &&
           std::llabs(static_cast<long long>(desc.lPitch)) >= 4 * static_cast<long long>(desc.dwWidth);
}

void CopyFrameToSurface(int32_t topDown, const StrevoSurfaceDesc &desc, const uint8_t *picture) {
    if (picture == nullptr || !SurfaceTakesRows(desc)) return;
    const size_t rowBytes = 4 * static_cast<size_t>(desc.dwWidth);
    auto *surface = static_cast<uint8_t *>(desc.lpSurface);
    const ptrdiff_t pitch = desc.lPitch;
    for (size_t i = 0; i < desc.dwHeight; ++i) {
        const size_t target = topDown == 1 ? i : desc.dwHeight - 1 - i;
        std::memcpy(surface + static_cast<ptrdiff_t>(target) * pitch, picture + i * rowBytes, rowBytes);
    }
}

}  // namespace strevo
