// The surface export: a caller's frame drawn into a caller's surface.
#include <cstring>

#include "pipeline/surface_copy.h"
#include "strevo.h"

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
    if (!strevo::SurfaceTakesRows(desc)) {
        surface->Unlock(surface);
        return 0;
    }
    // Rows keep their order: the caller's frame is drawn as it lies in memory.
    strevo::CopyFrameToSurface(1, desc, static_cast<const uint8_t *>(pixels));
    surface->Unlock(surface);
    return 1;
}
