// The Xlib error guard for the windows the video sinks draw into.
#include "platform/x11_error_guard.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace strevo {

namespace {

struct GuardedWindow {
    StrevoWindow window;
    int32_t users;
};

// The handler runs inside Xlib with that display locked; code holding guardLock never calls Xlib.
std::mutex guardLock;
std::vector<GuardedWindow> guarded;
XErrorHandler previousHandler = nullptr;
std::once_flag installOnce;

int SinkErrorHandler(Display *display, XErrorEvent *event) {
    {
        std::lock_guard<std::mutex> lock(guardLock);
        for (const GuardedWindow &g : guarded) {
            if (g.window == event->resourceid) return 0;
        }
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

}  // namespace

void GuardSinkWindow(StrevoWindow window) {
    if (window == 0) return;
    std::call_once(installOnce, [] { previousHandler = XSetErrorHandler(&SinkErrorHandler); });
    std::lock_guard<std::mutex> lock(guardLock);
    for (GuardedWindow &g : guarded) {
        if (g.window == window) {
            ++g.users;
            return;
        }
    }
    guarded.push_back({window, 1});
}

void UnguardSinkWindow(StrevoWindow window) {
    std::lock_guard<std::mutex> lock(guardLock);
    auto it = std::find_if(guarded.begin(), guarded.end(),
                           [&](const GuardedWindow &g) { return g.window == window; });
    if (it != guarded.end() && --it->users <= 0) guarded.erase(it);
}

}  // namespace strevo
