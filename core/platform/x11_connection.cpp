#include "platform/x11_connection.h"

#include <chrono>
#include <thread>

namespace strevo {

// An X server may refuse a connection made right after another client closed (an own-renderer
// record being rebuilt just closed its old one): a socket error is retried a few times with a
// short pause (31 ms in all). No server at all, or a refusal for other reasons, fails at once.
xcb_connection_t *OpenX11Connection() {
    for (int attempt = 0;; ++attempt) {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        const int error = xcb_connection_has_error(c);
        if (!error) return c;
        xcb_disconnect(c);  // xcb hands back an error object even then; it must be freed
        if (error != XCB_CONN_ERROR || attempt == 5) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
    }
}

}  // namespace strevo
