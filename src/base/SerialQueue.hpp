#pragma once

#include "base/Scheduler.hpp"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace quarn {

// Runs jobs one at a time, in the order they were added, on a thread of its own,
// and hands results back to the main thread through the scheduler.
//
// Destruction (on the main thread) drops the jobs that have not started, waits for
// the running one to return, and drops results not yet delivered: nothing the owner
// queued runs or reports back after the owner is gone. Jobs and result callbacks
// should still capture std::weak_ptr to their owner rather than `this`.
class SerialQueue {
public:
    explicit SerialQueue(Scheduler& mainThread);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Runs job on the queue's thread after the jobs added before it.
    void async(std::function<void()> job);

    // Runs work on the queue's thread, then done(result) on the main thread.
    template <typename Work, typename Done>
    void async(Work work, Done done) {
        using Result = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Result>) {
            async([post = mainPoster(), work = std::move(work), done = std::move(done)]() mutable {
                work();
                post(std::move(done));
            });
        } else {
            async([post = mainPoster(), work = std::move(work), done = std::move(done)]() mutable {
                // Boxed so that move-only results fit in a std::function.
                auto result = std::make_shared<Result>(work());
                post([done = std::move(done), result]() mutable { done(std::move(*result)); });
            });
        }
    }

    // Blocks the calling thread until every job added before the call has run (for
    // an owner that must know its work is done, as at quit). Returns at once from
    // one of the queue's own jobs, which would otherwise wait for itself.
    void waitForJobs();

    // Runs fn on the main thread unless the queue has been destroyed by then.
    // Callable from any thread, typically from inside a job.
    void postToMain(std::function<void()> fn);

    Scheduler& scheduler() const { return scheduler_; }

private:
    // Does what postToMain does without needing the queue object itself.
    std::function<void(std::function<void()>)> mainPoster() const;

    struct State;
    Scheduler& scheduler_;
    std::shared_ptr<State> state_;
};

}  // namespace quarn
