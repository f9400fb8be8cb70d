#pragma once

#include "base/Scheduler.hpp"

#include <mutex>
#include <vector>

namespace quarn::test {

// A scheduler with virtual time for tests. Nothing runs until the test calls
// runPending() or advance(); calls run in due-time order, ties in posting order.
class ManualScheduler : public Scheduler {
public:
    void post(std::function<void()> fn) override;
    Task after(Duration delay, std::function<void()> fn) override;
    Clock::time_point now() const override;

    // Runs everything due at the current virtual time (including what those calls post).
    size_t runPending();
    // Moves virtual time forward, running each call when its time comes.
    size_t advance(Duration by);
    // Number of calls waiting (cancelled ones excluded).
    size_t pendingCount() const;

private:
    struct Entry {
        Clock::time_point due;
        uint64_t seq;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::function<void()> fn;
    };
    bool popDue(Clock::time_point limit, Entry& out);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    uint64_t nextSeq_ = 0;
    Clock::time_point now_{std::chrono::hours(1000)};
};

}  // namespace quarn::test
