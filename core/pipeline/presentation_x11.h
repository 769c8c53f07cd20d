// What the X11 presentation offers beyond presentation.h: a per-frame outcome and a switch for the
// upload path, for the code that needs to know (tests, diagnostics).
#pragma once

#include <cstdint>

#include "pipeline/own_renderer_settings.h"

namespace strevo {

enum class PresentOutcome : int32_t {
    Shown,    // the picture went to the window
    Dropped,  // nothing drawn: no surfaces, no picture, or the connection is broken
    Lost,     // a request failed (window gone, segment lost): the surfaces are rebuilt next frame
};

// PresentFrame with its outcome. Same contract: called under the settings lock.
PresentOutcome PresentPicture(OwnRendererSettings &record, const uint8_t *picture);

// Whether the record's surface is a MIT-SHM segment (false: plain PutImage uploads, or no surfaces).
bool PresentationUsesShm(const OwnRendererSettings &record);
// Whether the server composites straight from that segment (a shared pixmap: no upload at all).
bool PresentationSharesPixmap(const OwnRendererSettings &record);

// Lets surfaces made from now on use MIT-SHM (the default) or forces the PutImage upload, as on a
// display where SHM is missing. Process-wide; meant for tests.
void SetPresentationShmAllowed(bool allowed);

}  // namespace strevo
