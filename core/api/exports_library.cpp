// Library exports: Strevo_Init, Strevo_Free, Strevo_SetConfig and Strevo_ChannelGetState.
#include <mutex>

#if defined(__i386__) && defined(__GLIBC__)
#include <fpu_control.h>
#endif

#include <gst/gst.h>

#include "api/library_state.h"
#include "renderers/renderer_factory.h"

namespace strevo {

// Switches the library on and off and keeps the settings that new channels copy. Strevo_Init
// starts GStreamer, registers the renderer elements and sets the initialised flag that FindChannel
// checks. Strevo_Free clears only that flag, so handles are refused until the next Strevo_Init.
bool RegisterCoreElements() {
    static std::once_flag once;
    static bool registered = false;
    // The result is kept with the flag: a failed registration is not tried again, and later calls
    // return the same false.
    std::call_once(once, [] { registered = RegisterRendererElements(); });
    return registered;
}

}  // namespace strevo

using namespace strevo;

extern "C" {

STREVO_API int32_t STREVO_CALL Strevo_Init(StrevoWindow window, uint32_t) {
    LibrarySettings &lib = Library();
    // A repeated call returns before the window is stored, so the default window then changes only
    // through Strevo_SetConfig.
    if (lib.initialised.load()) return 1;
#if defined(__i386__) && defined(__GLIBC__)
    // The x87 control word the frame pipeline was written for.
    fpu_control_t cw = 0x133F;
    _FPU_SETCW(cw);
#endif
    GError *error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error) && RegisterCoreElements()) {
        SetLastError(ErrorNone);
        lib.initialised.store(1);
    } else {
        SetLastError(ErrorCom);
    }
    if (error) g_error_free(error);
    // X11 has no per-thread active window: a window of 0 stays 0.
    lib.defaultWindow.store(window);
    return lib.initialised.load();
}

STREVO_API int32_t STREVO_CALL Strevo_Free(void) {
    LibrarySettings &lib = Library();
    if (!lib.initialised.load()) {
        SetLastError(ErrorInit);
        return 0;
    }
    // GStreamer stays initialised: it cannot be initialised again in the same process.
    lib.initialised.store(0);
    SetLastError(ErrorNone);
    return 1;
}

STREVO_API uint32_t STREVO_CALL Strevo_SetConfig(uint32_t option, uint32_t value) {
    LibrarySettings &lib = Library();
    switch (option) {
    case STREVO_CONFIG_RENDERER: {
        const auto kind = static_cast<int32_t>(value);
        // A kind out of range becomes 1, yet the caller gets back the value it passed.
        lib.rendererKind.store(kind >= 1 && kind <= STREVO_RENDERER_OWN ? kind : 1);
        return value;
    }
    case STREVO_CONFIG_WINDOW:
        lib.defaultWindow.store(value);
        return value;
    case STREVO_CONFIG_MIXER_STREAMS:
        // Held to 1 through 15: 0 becomes 1 and 20 becomes 15.
        lib.mixerStreams.store(value == 0 ? 1 : (value > 15 ? 15 : static_cast<int32_t>(value)));
        return value;
    default:
        return option;
    }
}

STREVO_API int32_t STREVO_CALL Strevo_ChannelGetState(int32_t handle) {
    // Reads the state without the control lock, so it does not wait for a running operation.
    ChannelRef channel = FindChannel(handle);
    return channel ? channel->state.load() : 0;
}

}  // extern "C"
