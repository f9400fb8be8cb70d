#pragma once

#include "base/Scheduler.hpp"

namespace quarn {

// "Cancel and replace": each schedule() cancels the pending call and starts a new delay.
class DebouncedTask {
public:
    explicit DebouncedTask(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~DebouncedTask() { cancel(); }

    DebouncedTask(const DebouncedTask&) = delete;
    DebouncedTask& operator=(const DebouncedTask&) = delete;

    void schedule(Scheduler::Duration delay, std::function<void()> fn);
    void cancel();
    bool isPending() const;

private:
    Scheduler& scheduler_;
    Task task_;
    std::shared_ptr<bool> ran_;
};

}  // namespace quarn
