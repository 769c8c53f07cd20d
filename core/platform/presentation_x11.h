// Presentation of the own renderer's composed pictures into an X11 window: the record's X11
// objects, the per-frame outcome, where the window lies, and a switch for the upload path.
#pragma once

#include <cstdint>

#include "base/pixel_rect.h"
#include "pipeline/own_renderer_settings.h"

namespace strevo {

// (Re)makes the record's X11 objects for record.window and the record's presented size
// (PresentedWidth x PresentedHeight: width x height unless it is shown smaller).
// Surfaces still good for the record's window keep their connection (and what it knows of the
// window): only the image is made again at the new size.
// Returns 1 when all were made, 0 when any step failed (the record then holds none).
// Called with the renderer's settings lock held.
int32_t CreatePresentationSurfaces(OwnRendererSettings &record);

// Whether the record's X11 objects can still present into its window (at any size).
bool PresentationSurfacesUsable(const OwnRendererSettings &record);
// Whether they were made for its window and presented size as they are now.
bool PresentationSurfacesFit(const OwnRendererSettings &record);

// Presents one picture (the presented size of 32-bit pixels, rows packed) stretched over
// the whole window, rows by record.topDown. Called under the settings lock, only for a record that
// has its surfaces.
void PresentFrame(OwnRendererSettings &record, const uint8_t *picture);

// The surface memory a picture may be composed into directly (the presented size of 32-bit
// pixels, rows packed), so PresentFrame of that same memory sends nothing but the composite; null
// when the record has no usable surfaces or stores rows bottom up. Valid until the record's
// surfaces change (under the settings lock, like PresentFrame, which it may rebuild for).
uint8_t *PresentationMemory(OwnRendererSettings &record);


enum class PresentOutcome : int32_t {
    Shown,    // the picture went to the window
    Dropped,  // nothing drawn: no surfaces, no picture, or the connection is broken
    Lost,     // a request failed (window gone, segment lost): the surfaces are rebuilt next frame
};

// PresentFrame with its outcome. Same contract: called under the settings lock.
PresentOutcome PresentPicture(OwnRendererSettings &record, const uint8_t *picture);

// Where the record's window lies on the root window (its client area), kept up to date from the ConfigureNotify events of the window and of
// every window it sits in (its top-level and the window manager's frame), which the record's
// connection listens to from the first call on: a frame costs one look at the event queue, and
// only a frame after the window (or one of those) moved or changed size asks the server (one
// round trip). False when the record has no surfaces or the window is gone. Called under the
// settings lock.
bool TrackedWindowPlacement(OwnRendererSettings &record, PixelRect *placement);
// Makes the next TrackedWindowPlacement ask the server (a repaint: the caller may know better).
void ForgetWindowPlacement(OwnRendererSettings &record);

// Whether the record's surface is a MIT-SHM segment (false: plain PutImage uploads, or no surfaces).
bool PresentationUsesShm(const OwnRendererSettings &record);
// Whether the server composites straight from that segment (a shared pixmap: no upload at all).
bool PresentationSharesPixmap(const OwnRendererSettings &record);

// Lets surfaces made from now on use MIT-SHM (the default) or forces the PutImage upload, as on a
// display where SHM is missing. Process-wide; meant for tests.
void SetPresentationShmAllowed(bool allowed);

}  // namespace strevo
