// Library state and the channel registry: a singly linked list, newest first, under one lock.
#include "api/library_state.h"

#include <mutex>

namespace strevo {
namespace {

struct Registry {
    std::mutex channelLock;  // guards head and handleCounter; held only for list operations
    Channel *head = nullptr;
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

int32_t InsertChannel(Channel *channel) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.channelLock);
    channel->handle = ++r.handleCounter;
    channel->next = r.head;
    r.head = channel;
    return channel->handle;
}

void UnlinkChannel(Channel *channel) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.channelLock);
    Channel **link = &r.head;
    while (*link && (*link)->handle != channel->handle) link = &(*link)->next;
    if (*link) *link = (*link)->next;
}

Channel *FindChannel(int32_t handle) {
    if (!Library().initialised.load()) {
        SetLastError(ErrorInit);
        return nullptr;
    }
    Channel *found = nullptr;
    {
        Registry &r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.channelLock);
        for (Channel *c = r.head; c; c = c->next) {
            if (c->handle == handle) {
                found = c;
                break;
            }
        }
    }
    if (!found) SetLastError(ErrorHandle);
    return found;
}

}  // namespace strevo
