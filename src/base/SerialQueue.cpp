#include "base/SerialQueue.hpp"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace quarn {

// Shared with the thread, so a queue whose last owner lets go from inside one of
// its own jobs can detach instead of joining itself.
struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    // Cleared by the destructor; deliveries check it on the main thread.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::thread thread;

    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
};

SerialQueue::SerialQueue(Scheduler& mainThread) : scheduler_(mainThread), state_(std::make_shared<State>()) {
    state_->thread = std::thread([state = state_] { state->run(); });
}

SerialQueue::~SerialQueue() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->jobs);
    }
    state_->alive->store(false);
    state_->wake.notify_all();
    dropped.clear();  // outside the lock: a job's captures may do anything when released
    if (state_->thread.get_id() == std::this_thread::get_id()) {
        state_->thread.detach();
    } else {
        state_->thread.join();
    }
}

void SerialQueue::async(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

void SerialQueue::waitForJobs() {
    if (state_->thread.get_id() == std::this_thread::get_id()) return;
    // A marker job: when it runs, every job before it has run. Were it dropped, the
    // broken promise would end the wait too.
    auto marker = std::make_shared<std::promise<void>>();
    auto done = marker->get_future();
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->jobs.push_back([marker] { marker->set_value(); });
    }
    state_->wake.notify_one();
    done.wait();
}

void SerialQueue::postToMain(std::function<void()> fn) { mainPoster()(std::move(fn)); }

std::function<void(std::function<void()>)> SerialQueue::mainPoster() const {
    return [scheduler = &scheduler_, alive = state_->alive](std::function<void()> fn) {
        scheduler->post([alive, fn = std::move(fn)] {
            if (alive->load()) fn();
        });
    };
}

}  // namespace quarn
