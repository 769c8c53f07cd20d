// X11 helpers of the windowless renderers (kinds 3 to 5): Core's own connection for asking a
// window's size and for a full-screen window, and the watch that tells when a window a GStreamer
// sink draws into is destroyed.
#pragma once

#include <cstdint>
#include <optional>

#include "base/pixel_rect.h"
#include "strevo.h"

typedef struct xcb_connection_t xcb_connection_t;

namespace strevo {

// One connection of Core's own to $DISPLAY, opened on first use. Every request is checked on it;
// a window that is gone is an answer, not an error.
class X11WindowLink {
public:
    X11WindowLink() = default;
    ~X11WindowLink();
    X11WindowLink(const X11WindowLink &) = delete;
    X11WindowLink &operator=(const X11WindowLink &) = delete;

    // The window's client area (0, 0, width, height); nothing when the window does not exist or
    // no display answers.
    std::optional<PixelRect> ClientRect(StrevoWindow window);
    // Size of the screen the window is on (the first screen for window 0).
    std::optional<PixelRect> ScreenRect(StrevoWindow window);

    // A black, override-redirect window covering the whole screen, mapped and raised; 0 on
    // failure. It lives until DestroyWindow or until this link closes.
    StrevoWindow CreateFullscreenWindow(StrevoWindow near);
    void DestroyWindow(StrevoWindow window);

    // Draws a picture of 32-bit pixels (bytes blue, green, red, unused; rows `stride` bytes apart)
    // into the window at (0, 0), unscaled, with plain PutImage requests, each checked. False, with
    // nothing drawn, when the window is gone or its visual does not take such pixels as they are
    // (a 24/32-bit TrueColor visual with 8-bit red, green and blue in that order, 32 bits a pixel).
    bool PutPicture(StrevoWindow window, const uint8_t *pixels, int32_t width, int32_t height,
                    int32_t stride);

private:
    xcb_connection_t *Connection();
    xcb_connection_t *conn_ = nullptr;
};

// Watches one window for its destruction on a connection of its own, so the streaming thread can
// ask before each picture whether the window the sink draws into still exists: a sink drawing into
// a destroyed window works with window attributes that were never filled in.
class X11WindowWatch {
public:
    X11WindowWatch() = default;
    ~X11WindowWatch();
    X11WindowWatch(const X11WindowWatch &) = delete;
    X11WindowWatch &operator=(const X11WindowWatch &) = delete;

    // Starts watching window (0 stops). False when the window does not exist already.
    bool Watch(StrevoWindow window);
    // True once the watched window was destroyed. Reads what the server sent, never blocks.
    bool Gone();
    // As Gone, but asks the server (a round trip, some 20 us of CPU with the server's share, more
    // while the server is busy). The GL kinds' draws use Gone; this stays as the measure it is
    // compared with (bench/presentation_bench) and for code that cannot wait for the notice.
    bool GoneNow();

private:
    xcb_connection_t *conn_ = nullptr;
    StrevoWindow window_ = 0;
    bool gone_ = false;
};

}  // namespace strevo
