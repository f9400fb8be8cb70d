#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace quarn {

// Cancellable handle of a scheduled call. A cancelled task never runs.
// Dropping the handle does not cancel.
class Task {
public:
    Task() = default;
    explicit Task(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}

    void cancel() {
        if (cancelled_) *cancelled_ = true;
    }
    bool isCancelled() const { return cancelled_ && cancelled_->load(); }
    bool isValid() const { return cancelled_ != nullptr; }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// The main thread's run loop, as models see it. The app uses the GLib main loop;
// tests use ManualScheduler with virtual time.
class Scheduler {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    virtual ~Scheduler() = default;

    // Runs fn on the main thread soon. Callable from any thread.
    virtual void post(std::function<void()> fn) = 0;

    // Runs fn on the main thread after delay (monotonic clock) unless cancelled.
    // Callable from any thread; cancel from the main thread.
    virtual Task after(Duration delay, std::function<void()> fn) = 0;

    // Monotonic time.
    virtual Clock::time_point now() const = 0;
};

template <typename Rep, typename Period>
constexpr Scheduler::Duration toSchedulerDuration(std::chrono::duration<Rep, Period> d) {
    return std::chrono::ceil<Scheduler::Duration>(d);
}

}  // namespace quarn
