/*
 * Sets the shared flag before waking the transfer loop, so the woken loop sees it.
 */
#include "base/HttpCall.hpp"

namespace quarn {

void HttpCall::cancel() const {
    state_->cancelled.store(true);
    std::lock_guard lock(state_->mutex);
    if (state_->wake) state_->wake();
}

}  // namespace quarn
