/*
 * Runs a step once after a wait. The scheduled callbacks share a Pending record with this object,
 * and its done flag lets whichever comes first win.
 */
#include "design/CancellableDelay.hpp"

namespace quarn {

CancellableDelay::~CancellableDelay() {
    task_.cancel();
    if (pending_) pending_->done = true;
}

void CancellableDelay::start(Scheduler::Duration delay, std::function<void()> step) {
    cancel();
    auto pending = std::make_shared<Pending>();
    pending->step = std::move(step);
    pending_ = pending;
    task_ = scheduler_.after(delay, [pending] {
        if (pending->done) return;
        // Set before the step runs, so a step that calls start() or cancel() finds itself finished
        // and isn't run a second time.
        pending->done = true;
        pending->step();
    });
}

void CancellableDelay::cancel() {
    task_.cancel();
    task_ = Task();
    auto pending = std::move(pending_);
    pending_.reset();
    if (!pending || pending->done) return;
    if (onCancel_ == OnCancel::neverRuns) {
        pending->done = true;
        return;
    }
    scheduler_.post([pending] {
        if (pending->done) return;
        pending->done = true;
        pending->step();
    });
}

bool CancellableDelay::isWaiting() const { return pending_ && !pending_->done; }

}  // namespace quarn
