#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace quarn {

// Handle of one exchange; copies share it. cancel() aborts the transfer at once (the
// connection is dropped mid-body if need be). For HttpClient::send, a cancel() on
// the main thread also guarantees that no chunk or completion is delivered after it.
// For HttpClient::perform, cancel from any thread: perform returns Cancelled.
class HttpCall {
public:
    HttpCall() : state_(std::make_shared<State>()) {}

    void cancel() const;
    bool isCancelled() const { return state_->cancelled.load(); }

    // Shared with the transfer loop that runs the exchange.
    struct State {
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::function<void()> wake;  // set while a transfer loop runs the exchange
    };
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

}  // namespace quarn
