/*
 * Delays a call and replaces one still waiting; a flag shared with the queued function is set as
 * it starts, so isPending() is already false inside it.
 */
#include "base/DebouncedTask.hpp"

namespace quarn {

void DebouncedTask::schedule(Scheduler::Duration delay, std::function<void()> fn) {
    cancel();
    auto ran = std::make_shared<bool>(false);
    ran_ = ran;
    task_ = scheduler_.after(delay, [ran, fn = std::move(fn)] {
        *ran = true;
        fn();
    });
}

void DebouncedTask::cancel() {
    task_.cancel();
    task_ = Task();
    ran_.reset();
}

bool DebouncedTask::isPending() const {
    return task_.isValid() && !task_.isCancelled() && ran_ && !*ran_;
}

}  // namespace quarn
