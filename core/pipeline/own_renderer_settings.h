// The own renderer's per-channel settings record: what the compositor reads and where the
// presentation keeps its X11 objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "strevo.h"

namespace strevo {

// X11 objects of one record (connection, shared-memory image, RENDER pictures); defined by the
// presentation code (core/platform), which also gives the function that frees them, so the
// frame pipeline's code never calls into the platform.
struct PresentationSurfaces;
struct PresentationSurfacesDeleter {
    void (*free)(PresentationSurfaces *surfaces) = nullptr;
    void operator()(PresentationSurfaces *surfaces) const {
        if (free) free(surfaces);
    }
};

struct OwnRendererSettings {
    StrevoWindow window = 0;
    int32_t topDown = 1;  // 1: rows stored top row first (YUV), 0: bottom row first (RGB)
    int32_t mode = 0;     // StereoMode
    int32_t view = 0;     // StereoView
    // Written by the application thread without the settings lock (attribute 8), read by the
    // frame path: a single atomic word.
    std::atomic<int32_t> grayscale{0};
    int32_t width = 0;   // w of the picture to present
    int32_t height = 0;  // h of the picture to present
    // Kept from record to record (set under the settings lock):
    int32_t colours = 0;     // AnaglyphColours: 1 mixes anaglyphs by Dubois's matrices
    int32_t swapViews = 0;   // 1 exchanges the two views before anything else
    // Width / height at which the picture is shown, letterboxed into the window with black bars;
    // 0 stretches it over the whole window.
    double displayAspect = 0.0;
    // Display output (attribute 14, DisplayOutput), kept from record to record. While one is
    // active the picture is composed at the size presented: width x height follow the window
    // (or its letterbox rectangle), and screenX, screenY say where the picture's top-left pixel
    // lies on the root window (interleaved outputs take their parity from it).
    int32_t displayOutput = 0;
    int32_t screenX = 0, screenY = 0;
    // The size the picture is composed and presented at when the window (or its letterbox
    // rectangle) shows it smaller than width x height: the frame is scaled down as it is composed,
    // so only the pixels shown are converted and sent. 0 x 0 composes at width x height, and the
    // server scales the picture up to the window as needed.
    int32_t shownWidth = 0, shownHeight = 0;
    // How far the views are moved against each other before they are composed, in pixels of a
    // view, where the picture shows both: parallax > 0 moves them apart (the left view
    // floor(parallax / 2) pixels left, the right view the rest right), verticalShift > 0 moves the
    // right view down against the left (the left up by floor(verticalShift / 2), the right down by
    // the rest). Each is clamped to a quarter of the view's width (height); uncovered edges are black.
    int32_t parallax = 0, verticalShift = 0;
    // The display's crosstalk in percent (0..30, kept from record to record): while a display
    // output is active each view is ghost-busted against the other before the picture is packed.
    // 0 turns it off.
    float crosstalk = 0.0f;
    std::unique_ptr<PresentationSurfaces, PresentationSurfacesDeleter> surfaces;
};

// Everything of a record that decides the picture, copied into another record (the X11 objects
// stay with their own).
inline void CopyPictureSettings(const OwnRendererSettings &from, OwnRendererSettings &to) {
    to.window = from.window;
    to.topDown = from.topDown;
    to.mode = from.mode;
    to.view = from.view;
    to.grayscale.store(from.grayscale.load());
    to.width = from.width;
    to.height = from.height;
    to.colours = from.colours;
    to.swapViews = from.swapViews;
    to.displayAspect = from.displayAspect;
    to.displayOutput = from.displayOutput;
    to.screenX = from.screenX;
    to.screenY = from.screenY;
    to.shownWidth = from.shownWidth;
    to.shownHeight = from.shownHeight;
    to.parallax = from.parallax;
    to.verticalShift = from.verticalShift;
    to.crosstalk = from.crosstalk;
}

// The size of the picture composed and presented for this record (its surfaces' size).
inline int32_t PresentedWidth(const OwnRendererSettings &r) { return r.shownWidth > 0 ? r.shownWidth : r.width; }
inline int32_t PresentedHeight(const OwnRendererSettings &r) { return r.shownHeight > 0 ? r.shownHeight : r.height; }

}  // namespace strevo
