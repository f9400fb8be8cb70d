/*
 * Keeps waiting calls in an unsorted vector; popDue picks the next one and moves the clock to its
 * due time. The mutex guards queue and clock but is free while a call runs, so a call can post
 * more work or read the time.
 */
#include "support/ManualScheduler.hpp"

#include <algorithm>

namespace quarn::test {

void ManualScheduler::post(std::function<void()> fn) { after(Duration::zero(), std::move(fn)); }

Task ManualScheduler::after(Duration delay, std::function<void()> fn) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    entries_.push_back({now_ + delay, nextSeq_++, cancelled, std::move(fn)});
    return Task(cancelled);
}

Scheduler::Clock::time_point ManualScheduler::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualScheduler::popDue(Clock::time_point limit, Entry& out) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](const Entry& e) { return e.cancelled->load(); });
    auto it = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    // The limit is inclusive: a call due exactly at the target of advance still runs.
    if (it == entries_.end() || it->due > limit) return false;
    out = std::move(*it);
    entries_.erase(it);
    // An overdue call leaves the clock alone instead of turning it back.
    if (out.due > now_) now_ = out.due;
    return true;
}

size_t ManualScheduler::runPending() {
    size_t ran = 0;
    Entry e;
    while (popDue(now(), e)) {
        // Checked again because another thread may cancel between the pop and this line.
        if (!e.cancelled->load()) {
            e.fn();
            ++ran;
        }
    }
    return ran;
}

size_t ManualScheduler::advance(Duration by) {
    Clock::time_point target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + by;
    }
    size_t ran = 0;
    Entry e;
    while (popDue(target, e)) {
        if (!e.cancelled->load()) {
            e.fn();
            ++ran;
        }
    }
    std::lock_guard lock(mutex_);
    // With calls due at 3 and 7, advancing from 0 by 10 shows them 3 and 7, then ends at 10.
    now_ = target;
    return ran;
}

size_t ManualScheduler::pendingCount() const {
    std::lock_guard lock(mutex_);
    return std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.cancelled->load(); });
}

}  // namespace quarn::test
