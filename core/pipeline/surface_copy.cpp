// Copies a picture into a locked surface, and the export that does the same for a caller's surface.
#include <cstring>

#include "pipeline/presentation.h"

namespace strevo {

namespace {

// A surface whose rows would overlap cannot take whole rows: nothing is copied then.
bool Copyable(const StrevoSurfaceDesc &desc) {
    return desc.lpSurface != nullptr &&
           static_cast<int64_t>(desc.lPitch) >= 4 * static_cast<int64_t>(desc.dwWidth);
}

}  // namespace

void CopyFrameToSurface(int32_t topDown, const StrevoSurfaceDesc &desc, const uint8_t *picture) {
    if (picture == nullptr || !Copyable(desc)) return;
    const size_t rowBytes = 4 * static_cast<size_t>(desc.dwWidth);
    auto *surface = static_cast<uint8_t *>(desc.lpSurface);
    const size_t pitch = static_cast<size_t>(desc.lPitch);
    for (size_t i = 0; i < desc.dwHeight; ++i) {
        const size_t target = topDown == 1 ? i : desc.dwHeight - 1 - i;
        std::memcpy(surface + target * pitch, picture + i * rowBytes, rowBytes);
    }
}

}  // namespace strevo

extern "C" STREVO_API int32_t STREVO_CALL Strevo_Pointer2DDraw(const void *pixels, uint32_t reserved,
                                                               StrevoSurface *surface) {
    (void)reserved;
    if (pixels == nullptr || surface == nullptr || surface->Lock == nullptr ||
        surface->Unlock == nullptr)
        return 0;
    StrevoSurfaceDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    // A failed lock leaves the surface unlocked and nothing drawn: that is a failure.
    if (surface->Lock(surface, &desc, STREVO_DDLOCK_WAIT) < 0) return 0;
    if (!strevo::Copyable(desc)) {
        surface->Unlock(surface);
        return 0;
    }
    // Rows keep their order: the caller's frame is drawn as it lies in memory.
    strevo::CopyFrameToSurface(1, desc, static_cast<const uint8_t *>(pixels));
    surface->Unlock(surface);
    return 1;
}
