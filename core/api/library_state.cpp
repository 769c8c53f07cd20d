// Library state and the channel registry: the listed channels, newest first, under one lock.
#include "api/library_state.h"

#include <memory>
#include <new>
#include <vector>

namespace strevo {
namespace {

// Holds the process-wide settings, the last open failure and the list that turns handles into
// channels. A record is made by NewChannelRecord, listed by InsertChannel, found through
// FindChannel and taken out by UnlinkChannel. The list lock covers only the search or change; work
// on a channel is serialised by its own control lock, which ChannelOperation takes after the
// lookup.
struct Registry {
    std::mutex channelLock;  // guards channels and handleCounter; held only for list operations
    std::vector<ChannelRef> channels;  // oldest first: searched from the back, newest first
    int32_t handleCounter = kFirstHandleCounter;
};

Registry &TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

LibrarySettings &Library() {
    static LibrarySettings settings;
    return settings;
}

namespace {
std::mutex g_openFailureLock;
int32_t g_openFailureCode = STREVO_OPEN_NONE;
std::string g_openFailureText;
}  // namespace

void SetLastOpenFailure(int32_t code, const std::string &text) {
    std::lock_guard<std::mutex> lock(g_openFailureLock);
    g_openFailureCode = code;
    // The code is already stored, so when memory runs out the failure is still reported, with an
    // empty text instead of a stale one.
    try {
        g_openFailureText = text;
    } catch (const std::bad_alloc &) {
        g_openFailureText.clear();
    }
}

int32_t LastOpenFailure(std::string *text) {
    std::lock_guard<std::mutex> lock(g_openFailureLock);
    if (text) {
        try {
            *text = g_openFailureText;
        } catch (const std::bad_alloc &) {
            text->clear();
        }
    }
    return g_openFailureCode;
}

ChannelRef NewChannelRecord(StrevoWindow window, uint32_t flags) {
    ChannelRef channel;
    try {
        channel = std::make_shared<Channel>();
    } catch (const std::bad_alloc &) {
        SetLastError(ErrorMemory);
        return nullptr;
    }
    channel->flags = flags;
    channel->window = window;
    channel->state = StateNone;
    channel->rendererKind = Library().rendererKind.load();
    channel->mixerStreams = Library().mixerStreams.load();
    return channel;
}

int32_t InsertChannel(const ChannelRef &channel) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.channelLock);
    // Incremented before use, so the first handle is 132457.
    channel->handle = ++r.handleCounter;
    r.channels.push_back(channel);
    return channel->handle;
}

ChannelRef UnlinkChannel(int32_t handle) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.channelLock);
    for (auto it = r.channels.rbegin(); it != r.channels.rend(); ++it) {
        if ((*it)->handle == handle) {
            ChannelRef found = std::move(*it);
            // A reverse iterator's base() points one past its element, so the next one's base() is
            // the element itself. With three channels and a match on the last, it.base() is end()
            // and std::next(it).base() is index 2.
            r.channels.erase(std::next(it).base());
            return found;
        }
    }
    return nullptr;
}

ChannelRef FindChannel(int32_t handle) {
    if (!Library().initialised.load()) {
        SetLastError(ErrorInit);
        return nullptr;
    }
    ChannelRef found;
    {
        Registry &r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.channelLock);
        for (auto it = r.channels.rbegin(); it != r.channels.rend(); ++it) {
            if ((*it)->handle == handle) {
                // The copied reference keeps the channel alive after the list lock is released,
                // even if another thread unlinks it.
                found = *it;
                break;
            }
        }
    }
    if (!found) SetLastError(ErrorHandle);
    return found;
}

ChannelOperation::ChannelOperation(int32_t handle) : channel_(FindChannel(handle)) {
    if (!channel_) return;
    // Waits at most kControlWait. The list lock is already released, so a busy channel does not
    // hold up lookups of others.
    lock_ = std::unique_lock<ControlLock>(channel_->controlLock, kControlWait);
    if (!lock_.owns_lock()) {
        SetLastError(ErrorBusy);
    } else if (channel_->tornDown) {
        // The channel was torn down between the lookup and the lock. Unlocking also makes operator
        // bool false, which is how callers see the refusal.
        lock_.unlock();
        SetLastError(ErrorHandle);
    }
}

}  // namespace strevo
