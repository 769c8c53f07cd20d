// The copy of a composed picture into a caller's surface (Strevo_Pointer2DDraw).
#pragma once

#include <cstddef>
#include <cstdint>

#include "strevo.h"

namespace strevo {

// Copies a picture of desc.dwWidth x desc.dwHeight packed 32-bit pixels into a locked surface,
// row i at lpSurface + i x lPitch (a negative pitch describes a surface stored bottom up); topDown
// 0 reverses the row order. Bytes of a surface row beyond dwWidth x 4 are not touched. A null
// picture or surface memory, or a pitch whose magnitude is below a row, copies nothing.
// Whether a locked surface can take whole rows of its width (see CopyFrameToSurface).
bool SurfaceTakesRows(const StrevoSurfaceDesc &desc);
void CopyFrameToSurface(int32_t topDown, const StrevoSurfaceDesc &desc, const uint8_t *picture);

}  // namespace strevo
