// Library-wide state of Core: initialisation, last error, configuration and the channel registry
// that every channel export goes through.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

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
    ErrorBusy = STREVO_ERROR_BUSY,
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

// Why the last open of a file failed (Strevo_GetLastOpenError).
void SetLastOpenFailure(int32_t code, const std::string &text);
int32_t LastOpenFailure(std::string *text);

inline void SetLastError(int32_t error) { Library().lastError.store(error); }
// The last-error value; not exported from the shared library (tests link strevo_static).
inline int32_t GetLastError() { return Library().lastError.load(); }

// Channels are shared between the registry and the calls running on them: a channel freed while
// another thread still works on it stays in memory until that call returns.
using ChannelRef = std::shared_ptr<Channel>;

// A new, unlisted channel record in state "being built" for this window and these flags, with the
// library's renderer kind and mixer streams; null with ErrorMemory stored when it cannot be had.
ChannelRef NewChannelRecord(StrevoWindow window, uint32_t flags);

// Assigns the next handle to the record and lists it; returns the handle.
int32_t InsertChannel(const ChannelRef &channel);
// Takes the record with this handle out of the list and returns it; null when none is listed.
ChannelRef UnlinkChannel(int32_t handle);
// The listed channel with this handle, or null with ErrorInit / ErrorHandle stored.
ChannelRef FindChannel(int32_t handle);

// A listed channel with its control lock held for the length of one operation. Empty (false) when
// no channel has the handle (ErrorInit / ErrorHandle stored), when it was freed meanwhile
// (ErrorHandle), or when another thread kept it busy for longer than kControlWait (ErrorBusy).
class ChannelOperation {
public:
    explicit ChannelOperation(int32_t handle);
    ChannelOperation(const ChannelOperation &) = delete;
    ChannelOperation &operator=(const ChannelOperation &) = delete;
    explicit operator bool() const { return lock_.owns_lock(); }
    Channel *operator->() const { return channel_.get(); }
    Channel &operator*() const { return *channel_; }

private:
    ChannelRef channel_;
    std::unique_lock<ControlLock> lock_;
};

// Registers Core's own GStreamer elements (the null and own renderer sinks); idempotent.
bool RegisterCoreElements();

}  // namespace strevo
