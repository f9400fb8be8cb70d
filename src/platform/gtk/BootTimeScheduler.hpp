#pragma once

#include "base/Scheduler.hpp"

#include <memory>

typedef struct _GSource GSource;

namespace quarn {

// Scheduler on the default GLib main context whose delays run on CLOCK_BOOTTIME,
// which keeps counting while the computer is suspended: a 15-minute pause that
// spans a night's sleep is over on waking, not 15 minutes later. (GLib's own
// timeouts use CLOCK_MONOTONIC, which stops during a suspend.)
//
// One timerfd, armed at the earliest pending call, feeds one GSource. now()
// answers CLOCK_BOOTTIME as a time point of Scheduler::Clock. Calls are
// callable from any thread; destroy it on the main thread.
class BootTimeScheduler : public Scheduler {
public:
    BootTimeScheduler();
    ~BootTimeScheduler() override;

    BootTimeScheduler(const BootTimeScheduler&) = delete;
    BootTimeScheduler& operator=(const BootTimeScheduler&) = delete;

    void post(std::function<void()> fn) override;
    Task after(Duration delay, std::function<void()> fn) override;
    Clock::time_point now() const override;

    struct State;  // defined in the source file; public only for its GSource callback

private:
    std::shared_ptr<State> state_;
    GSource* source_ = nullptr;
};

}  // namespace quarn
