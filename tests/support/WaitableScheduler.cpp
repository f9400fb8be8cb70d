/*
 * Lets a test thread sleep until another thread posts work. Posting goes to ManualScheduler first
 * and then raises a counter under waitMutex_, so a woken waiter finds the call already pending.
 */
#include "support/WaitableScheduler.hpp"

namespace quarn::test {

void WaitableScheduler::post(std::function<void()> fn) {
    ManualScheduler::post(std::move(fn));
    notify();
}

Task WaitableScheduler::after(Duration delay, std::function<void()> fn) {
    Task task = ManualScheduler::after(delay, std::move(fn));
    notify();
    return task;
}

void WaitableScheduler::notify() {
    std::lock_guard lock(waitMutex_);
    ++posts_;
    posted_.notify_all();
}

bool WaitableScheduler::waitForPending(std::chrono::milliseconds limit) {
    std::unique_lock lock(waitMutex_);
    return posted_.wait_for(lock, limit, [&] { return pendingCount() > 0; });
}

bool WaitableScheduler::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        uint64_t seen;
        {
            // Read before running: a call posted during runPending or done() changes posts_, and
            // the wait below returns at once instead of missing it.
            std::lock_guard lock(waitMutex_);
            seen = posts_;
        }
        runPending();
        if (done()) return true;
        std::unique_lock lock(waitMutex_);
        // At the deadline, done() gets one last look.
        if (!posted_.wait_until(lock, deadline, [&] { return posts_ != seen; })) return done();
    }
}

}  // namespace quarn::test
