// Core's own connections to the X server: how they are opened, and the owner of what xcb hands
// back. Core keeps three kinds, each on a connection of its own so no one's events or errors reach
// another: the windowless renderers' window link, a watch per sink window, and a connection per
// own-renderer window for presentation.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace strevo {

// A connection to $DISPLAY, or null when no server answers. Close with xcb_disconnect.
xcb_connection_t *OpenX11Connection();

// X window ids are 29 bits; anything larger names no window.
constexpr bool CanBeX11Window(uintptr_t window) { return window != 0 && window <= 0x1FFFFFFFu; }

// X coordinates and sizes are 16-bit.
inline constexpr int32_t kMaxX11Side = 32767;

// Owner of a reply, event or error xcb allocated.
struct XcbFree {
    void operator()(void *p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Whether a checked request went through (waits for the server's answer).
inline bool Succeeded(xcb_connection_t *c, xcb_void_cookie_t cookie) {
    return XcbReply<xcb_generic_error_t>(xcb_request_check(c, cookie)) == nullptr;
}

}  // namespace strevo
