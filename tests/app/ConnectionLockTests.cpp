#include "app/ConnectionLock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace quarn;

// A job that unlocks and locks again at once lets a thread that was already
// waiting go first.
TEST(ConnectionLock, AWaitingThreadGoesBeforeTheJobsNextSlice) {
    for (int round = 0; round < 50; ++round) {
        ConnectionLock lock;
        std::atomic<bool> readerRan{false};
        lock.lock();
        std::thread reader([&] {
            std::lock_guard guard(lock);
            readerRan = true;
        });
        while (!lock.hasWaiters()) std::this_thread::yield();
        lock.unlock();
        lock.letWaitersIn();
        {
            std::lock_guard guard(lock);
            EXPECT_TRUE(readerRan.load()) << "round " << round;
        }
        reader.join();
    }
}

TEST(ConnectionLock, IsRecursiveAndNeverWaitsOnItself) {
    ConnectionLock lock;
    std::lock_guard outer(lock);
    {
        std::lock_guard inner(lock);
        EXPECT_TRUE(lock.try_lock());
        lock.unlock();
    }
    // Held by this thread: letting waiters in would wait for ever, so it returns.
    std::thread other([&] { std::lock_guard guard(lock); });
    while (!lock.hasWaiters()) std::this_thread::yield();
    lock.letWaitersIn();
    EXPECT_TRUE(lock.hasWaiters());
    lock.unlock();  // the outer guard's share is given back below
    other.join();
    lock.lock();
}
