#pragma once

#include <functional>
#include <memory>

namespace quarn {

// Handle of one link-preview call. Main thread only. Cancelling aborts the fetch; the
// call's completion is then never run. Copies share the call; dropping the handle
// does not cancel.
class LinkPreviewRequest {
public:
    struct State {
        bool cancelled = false;
        std::function<void()> onCancel;  // what stops the work, while it runs
    };

    LinkPreviewRequest() = default;
    explicit LinkPreviewRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void cancel() const {
        if (!state_ || state_->cancelled) return;
        state_->cancelled = true;
        if (auto stop = std::move(state_->onCancel)) stop();
        state_->onCancel = nullptr;
    }
    bool isCancelled() const { return state_ && state_->cancelled; }
    bool isValid() const { return state_ != nullptr; }

private:
    std::shared_ptr<State> state_;
};

}  // namespace quarn
