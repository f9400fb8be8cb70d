#include "platform/gtk/BootTimeScheduler.hpp"

#include <glib-unix.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace quarn {

namespace {

struct Call {
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::function<void()> fn;
};

gboolean runPosted(gpointer data) {
    auto* call = static_cast<Call*>(data);
    if (!call->cancelled->load()) call->fn();
    return G_SOURCE_REMOVE;
}

void freePosted(gpointer data) { delete static_cast<Call*>(data); }

std::chrono::nanoseconds readClock(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

struct BootTimeScheduler::State {
    clockid_t clock = CLOCK_BOOTTIME;
    int fd = -1;
    std::mutex mutex;
    // Pending calls by due time, ties in the order they were made.
    std::map<std::pair<std::chrono::nanoseconds, uint64_t>, Call> calls;
    uint64_t nextSeq = 0;

    std::chrono::nanoseconds now() const { return readClock(clock); }

    // With the mutex held: takes out cancelled calls and arms the timer at the
    // earliest remaining one (or disarms it). The caller drops what it answers
    // after unlocking, since a call's captures may reach back into the scheduler.
    std::vector<Call> rearm() {
        std::vector<Call> dropped;
        for (auto it = calls.begin(); it != calls.end();) {
            if (it->second.cancelled->load()) {
                dropped.push_back(std::move(it->second));
                it = calls.erase(it);
            } else {
                ++it;
            }
        }
        itimerspec expiry{};
        if (!calls.empty()) {
            const auto due = std::max(calls.begin()->first.first, std::chrono::nanoseconds(1));  // 0 would disarm
            expiry.it_value.tv_sec = static_cast<time_t>(due.count() / 1'000'000'000);
            expiry.it_value.tv_nsec = static_cast<long>(due.count() % 1'000'000'000);
        }
        timerfd_settime(fd, TFD_TIMER_ABSTIME, &expiry, nullptr);
        return dropped;
    }

    // On the main thread when the timer expired: runs every live call due by now.
    // Calls made meanwhile wait for the next expiry, even with no delay, so a
    // call that schedules itself again cannot keep this loop going.
    void dispatch() {
        uint64_t expirations = 0;
        while (read(fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
        const auto limit = now();
        for (;;) {
            Call call;
            std::vector<Call> dropped;
            {
                std::lock_guard lock(mutex);
                if (calls.empty() || calls.begin()->first.first > limit) {
                    dropped = rearm();
                    break;
                }
                call = std::move(calls.begin()->second);
                calls.erase(calls.begin());
            }
            if (!call.cancelled->load()) call.fn();
        }
    }
};

namespace {

// The GUnixFDSourceFunc of the timer's source.
gboolean onExpired(gint, GIOCondition, gpointer data) {
    static_cast<BootTimeScheduler::State*>(data)->dispatch();
    return G_SOURCE_CONTINUE;
}

}  // namespace

BootTimeScheduler::BootTimeScheduler() : state_(std::make_shared<State>()) {
    state_->fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (state_->fd < 0) {
        // Kernels without a boot-time timerfd: delays then stop during a suspend.
        state_->clock = CLOCK_MONOTONIC;
        state_->fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    }
    if (state_->fd < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");

    source_ = g_unix_fd_source_new(state_->fd, G_IO_IN);
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    g_source_set_callback(source_, G_SOURCE_FUNC(onExpired), state_.get(), nullptr);
    g_source_attach(source_, nullptr);
}

BootTimeScheduler::~BootTimeScheduler() {
    g_source_destroy(source_);
    g_source_unref(source_);
    close(state_->fd);
}

void BootTimeScheduler::post(std::function<void()> fn) {
    auto* call = new Call{std::make_shared<std::atomic<bool>>(false), std::move(fn)};
    g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, call, freePosted);
}

Task BootTimeScheduler::after(Duration delay, std::function<void()> fn) {
    if (delay <= Duration::zero()) {
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        auto* call = new Call{cancelled, std::move(fn)};
        g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, call, freePosted);
        return Task(cancelled);
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::vector<Call> dropped;
    {
        std::lock_guard lock(state_->mutex);
        const auto due = state_->now() + std::chrono::duration_cast<std::chrono::nanoseconds>(delay);
        state_->calls.emplace(std::make_pair(due, state_->nextSeq++), Call{cancelled, std::move(fn)});
        dropped = state_->rearm();
    }
    return Task(cancelled);
}

Scheduler::Clock::time_point BootTimeScheduler::now() const {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(state_->now()));
}

}  // namespace quarn
