#pragma once
// A recursive lock whose waits are bounded: one thread may take it again while it holds it, and
// every other thread waits at most the time it asks for.
//
// std::recursive_timed_mutex does the same, but libstdc++ builds its timed waits on
// pthread_mutex_clocklock, which ThreadSanitizer does not follow: every unlock then looks like the
// unlock of a mutex nobody holds, and the accesses it orders look like races. This lock is a plain
// mutex and a condition variable, which the sanitizer sees.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace strevo {

class ControlLock {
public:
    ControlLock() = default;
    ControlLock(const ControlLock &) = delete;
    ControlLock &operator=(const ControlLock &) = delete;

    void lock() {
        std::unique_lock<std::mutex> guard(mutex_);
        const auto self = std::this_thread::get_id();
        if (owner_ == self) {
            ++depth_;
            return;
        }
        released_.wait(guard, [this] { return depth_ == 0; });
        owner_ = self;
        depth_ = 1;
    }

    bool try_lock() { return try_lock_for(std::chrono::seconds(0)); }

    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period> &wait) {
        std::unique_lock<std::mutex> guard(mutex_);
        const auto self = std::this_thread::get_id();
        if (owner_ == self) {
            ++depth_;
            return true;
        }
        if (!released_.wait_for(guard, wait, [this] { return depth_ == 0; })) return false;
        owner_ = self;
        depth_ = 1;
        return true;
    }

    // Only the holding thread unlocks, once for each lock it took.
    void unlock() {
        std::unique_lock<std::mutex> guard(mutex_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
        if (--depth_ == 0) {
            owner_ = std::thread::id();
            guard.unlock();
            released_.notify_one();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    unsigned depth_ = 0;
};

}  // namespace strevo
