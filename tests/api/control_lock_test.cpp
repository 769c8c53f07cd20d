// The channel's control lock: one thread takes it again while holding it, another thread waits at
// most what it asked for, gets it once the holder has let go of every level, and an unlock from a
// thread that doesn't hold it changes nothing. A channel operation that gives up waiting says so.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "api/library_state.h"
#include "base/control_lock.h"
#include "graph/channel.h"
#include "strevo.h"

using namespace std::chrono_literals;
using strevo::ControlLock;

TEST(ControlLock, HolderTakesItAgainOthersWaitTheirBound) {
    ControlLock lock;
    lock.lock();
    ASSERT_TRUE(lock.try_lock_for(0ms));  // same thread: a second level

    std::atomic<bool> got{true};
    std::chrono::steady_clock::duration waited{};
    std::thread([&] {
        const auto start = std::chrono::steady_clock::now();
        got = lock.try_lock_for(150ms);
        waited = std::chrono::steady_clock::now() - start;
        lock.unlock();  // not the holder: ignored
    }).join();
    EXPECT_FALSE(got);
    EXPECT_GE(waited, 150ms);
    EXPECT_LT(waited, 5s);

    lock.unlock();  // one level still held
    std::thread([&] { got = lock.try_lock_for(0ms); }).join();
    EXPECT_FALSE(got);

    lock.unlock();
    std::thread([&] {
        got = lock.try_lock_for(0ms);
        if (got) lock.unlock();
    }).join();
    EXPECT_TRUE(got);
}

TEST(ControlLock, AWaiterGetsItWhenTheHolderLetsGo) {
    ControlLock lock;
    std::unique_lock<ControlLock> held(lock);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        std::unique_lock<ControlLock> mine(lock, 10s);
        got = mine.owns_lock();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(got);
    held.unlock();
    waiter.join();
    EXPECT_TRUE(got);
}

// Counting under the lock from several threads loses no increment (ThreadSanitizer sees the order).
TEST(ControlLock, SerialisesThreads) {
    ControlLock lock;
    long counter = 0;
    std::thread threads[4];
    for (auto &t : threads) {
        t = std::thread([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard<ControlLock> outer(lock);
                std::lock_guard<ControlLock> inner(lock);
                ++counter;
            }
        });
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(counter, 80000);
}

// An operation on a channel that another thread keeps busy past the bound gives up and says why
// in the library's last error; once the holder lets go the next operation gets the channel.
TEST(ControlLock, AnOperationKeptWaitingPastItsBoundSaysBusy) {
    ASSERT_EQ(Strevo_Init(0, 0), 1);
    auto channel = std::make_shared<strevo::Channel>();
    const int32_t handle = strevo::InsertChannel(channel);
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        std::lock_guard<ControlLock> hold(channel->controlLock);
        holding = true;
        while (!release) std::this_thread::sleep_for(1ms);
    });
    while (!holding) std::this_thread::sleep_for(1ms);
    strevo::SetLastError(strevo::ErrorNone);
    const auto start = std::chrono::steady_clock::now();
    {
        strevo::ChannelOperation busy(handle);
        EXPECT_FALSE(busy);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(strevo::GetLastError(), strevo::ErrorBusy);
    EXPECT_GE(waited, strevo::kControlWait);
    EXPECT_LT(waited, strevo::kControlWait + 2s);
    release = true;
    holder.join();
    {
        strevo::ChannelOperation free(handle);
        EXPECT_TRUE(free);
    }
    EXPECT_EQ(strevo::UnlinkChannel(handle), channel);
}
