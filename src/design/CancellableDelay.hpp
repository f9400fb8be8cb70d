#pragma once

#include "base/Scheduler.hpp"

#include <functional>
#include <memory>

namespace quarn {

// A wait followed by a step, as views run them: started when a view comes on screen
// or its key value changes, cancelled when it leaves or the key changes again.
// Cancelling either drops the step (neverRuns) or ends the wait early so that the
// step runs at once (runsAtOnce: the step re-checks its condition and decides).
// Starting again cancels the running wait first, with the same behaviour.
class CancellableDelay {
public:
    enum class OnCancel { neverRuns, runsAtOnce };

    CancellableDelay(Scheduler& scheduler, OnCancel onCancel) : scheduler_(scheduler), onCancel_(onCancel) {}
    // Destruction drops a waiting step without running it, whatever the behaviour:
    // the owner is going away.
    ~CancellableDelay();

    CancellableDelay(const CancellableDelay&) = delete;
    CancellableDelay& operator=(const CancellableDelay&) = delete;

    void start(Scheduler::Duration delay, std::function<void()> step);
    // With runsAtOnce, the step is posted to run on the next turn of the main loop
    // (never inside this call, so a step may safely touch whoever cancelled it).
    void cancel();
    bool isWaiting() const;

private:
    struct Pending {
        std::function<void()> step;
        bool done = false;
    };

    Scheduler& scheduler_;
    OnCancel onCancel_;
    Task task_;
    std::shared_ptr<Pending> pending_;
};

}  // namespace quarn
