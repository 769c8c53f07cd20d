// Library-wide state of Core: initialisation, last error, configuration and the channel registry
// that every channel export goes through.
#pragma once

#include <atomic>
#include <cstdint>

#include "graph/channel.h"
#include "strevo.h"

namespace strevo {

// The public header's values under the names the library's code uses.
enum LastError : int32_t {
    ErrorNone = STREVO_ERROR_NONE,
    ErrorHandle = STREVO_ERROR_HANDLE,
    ErrorPlatform = STREVO_ERROR_PLATFORM,
    ErrorInit = STREVO_ERROR_INIT,
    ErrorNotSeekable = STREVO_ERROR_NOT_SEEKABLE,
    ErrorNoAudio = STREVO_ERROR_NO_AUDIO,
    ErrorMemory = STREVO_ERROR_MEMORY,
    ErrorParameter = STREVO_ERROR_PARAMETER,
    ErrorCom = STREVO_ERROR_COM,
};

inline constexpr int32_t kFirstHandleCounter = 132456;

// The library's settings: single words, last writer wins.
struct LibrarySettings {
    std::atomic<int32_t> initialised{0};
    std::atomic<int32_t> lastError{ErrorNone};
    std::atomic<StrevoWindow> defaultWindow{0};
    std::atomic<int32_t> rendererKind{1};
    std::atomic<int32_t> mixerStreams{1};
};

LibrarySettings &Library();

inline void SetLastError(int32_t error) { Library().lastError.store(error); }
// The last-error value; not exported from the shared library (tests link strevo_static).
inline int32_t GetLastError() { return Library().lastError.load(); }

// Assigns the next handle to the record and lists it; returns the handle.
int32_t InsertChannel(Channel *channel);
// Takes the record out of the list; a record that is not listed leaves the list unchanged.
void UnlinkChannel(Channel *channel);
// The listed channel with this handle, or null with ErrorInit / ErrorHandle stored. Takes no
// reference: a channel must not be freed while another call on it runs.
Channel *FindChannel(int32_t handle);

// Registers Core's own GStreamer elements (the null and own renderer sinks); idempotent.
bool RegisterCoreElements();

}  // namespace strevo
