// Helpers for tests that drive channels through the exports and look at them from inside
// (they link strevo_static).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "strevo.h"

namespace strevo::test {

// Polls cond every 10 ms until it holds or timeoutMs passed; returns its last value.
inline bool WaitFor(const std::function<bool()> &cond, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Opens files with a renderer kind and frees every channel it opened when it goes.
class ChannelScope {
public:
    ChannelScope() = default;
    ~ChannelScope() {
        for (int32_t h : handles_) Strevo_StreamFree(h);
    }
    ChannelScope(const ChannelScope &) = delete;
    ChannelScope &operator=(const ChannelScope &) = delete;

    int32_t Open(const std::string &path, int32_t kind, StrevoWindow window = 0) {
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, static_cast<uint32_t>(kind));
        const int32_t h = Strevo_StreamCreateFile(path.c_str(), 0, window, 0);
        if (h) handles_.push_back(h);
        return h;
    }
    void Forget(int32_t h) { std::erase(handles_, h); }

private:
    std::vector<int32_t> handles_;
};

}  // namespace strevo::test
