#pragma once

#include "support/ManualScheduler.hpp"

#include <condition_variable>
#include <mutex>

namespace quarn::test {

// A ManualScheduler for code that posts from background threads (SerialQueue,
// HttpClient): the test can block until something has been posted, then run it
// itself. Nothing runs unless the test runs it.
class WaitableScheduler : public ManualScheduler {
public:
    void post(std::function<void()> fn) override;
    Task after(Duration delay, std::function<void()> fn) override;

    // Blocks (real time, at most limit) until a call is pending. Runs nothing.
    bool waitForPending(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Runs pending calls, waiting for more to be posted, until done() holds.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    void notify();
    std::mutex waitMutex_;
    std::condition_variable posted_;
    uint64_t posts_ = 0;
};

}  // namespace quarn::test
