// Presentation of composed pictures into an X11 window, and the copy into a caller's surface.
#pragma once

#include <cstdint>

#include "pipeline/own_renderer_settings.h"
#include "strevo.h"

namespace strevo {

// (Re)makes the record's X11 objects for record.window and the record's presented size
// (PresentedWidth x PresentedHeight: width x height unless it is shown smaller).
// Returns 1 when all were made, 0 when any step failed (the record then holds none).
// Called with the renderer's settings lock held.
int32_t CreatePresentationSurfaces(OwnRendererSettings &record);

// Presents one picture (the presented size of 32-bit pixels, rows packed) stretched over
// the whole window, rows by record.topDown. Called under the settings lock, only for a record that
// has its surfaces.
void PresentFrame(OwnRendererSettings &record, const uint8_t *picture);

// The surface memory a picture may be composed into directly (the presented size of 32-bit
// pixels, rows packed), so PresentFrame of that same memory sends nothing but the composite; null
// when the record has no usable surfaces or stores rows bottom up. Valid until the record's
// surfaces change (under the settings lock, like PresentFrame, which it may rebuild for).
uint8_t *PresentationMemory(OwnRendererSettings &record);

// Copies a picture of desc.dwWidth x desc.dwHeight packed 32-bit pixels into a locked surface,
// row i at lpSurface + i x lPitch (a negative pitch describes a surface stored bottom up); topDown
// 0 reverses the row order. Bytes of a surface row beyond dwWidth x 4 are not touched. A null
// picture or surface memory, or a pitch whose magnitude is below a row, copies nothing.
// Whether a locked surface can take whole rows of its width (see CopyFrameToSurface).
bool SurfaceTakesRows(const StrevoSurfaceDesc &desc);
void CopyFrameToSurface(int32_t topDown, const StrevoSurfaceDesc &desc, const uint8_t *picture);

}  // namespace strevo
