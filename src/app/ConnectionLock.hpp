#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace quarn {

// The recursive lock of one database connection. A plain mutex lets a thread
// that unlocks and at once locks again win over a thread already waiting, so a
// long job cut into short transactions could still keep a reader waiting for
// many of them; the job calls letWaitersIn() between its slices instead.
class ConnectionLock {
public:
    void lock() {
        if (ownedByThisThread()) {
            mutex_.lock();
            ++depth_;
            return;
        }
        waiting_.fetch_add(1);
        mutex_.lock();
        waiting_.fetch_sub(1);
        owner_.store(std::this_thread::get_id());
        depth_ = 1;
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        if (depth_++ == 0) owner_.store(std::this_thread::get_id());
        return true;
    }
    void unlock() {
        if (--depth_ == 0) owner_.store(std::thread::id());
        mutex_.unlock();
    }

    // Waits, briefly, until the threads that were waiting for the lock have
    // taken it. Does nothing while this thread holds the lock.
    void letWaitersIn(std::chrono::milliseconds limit = std::chrono::milliseconds(50)) {
        if (ownedByThisThread()) return;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (hasWaiters() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }

    // Whether another thread is waiting for the lock.
    bool hasWaiters() const { return waiting_.load() > 0; }

private:
    bool ownedByThisThread() const { return owner_.load() == std::this_thread::get_id(); }

    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;  // guarded by mutex_
    std::atomic<int> waiting_{0};
};

}  // namespace quarn
