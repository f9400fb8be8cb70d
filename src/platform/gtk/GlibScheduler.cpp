/*
 * Queues functions as GLib sources on the default main context, with post being an after without
 * delay. The returned task and the queued call share one atomic flag, read just before the
 * function would run: a call whose flag is set by then still uses up its source but does nothing.
 */
#include "platform/gtk/GlibScheduler.hpp"

#include <glib.h>

namespace quarn {

namespace {

struct Call {
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::function<void()> fn;
};

gboolean runCall(gpointer data) {
    auto* call = static_cast<Call*>(data);
    if (!call->cancelled->load()) call->fn();
    return G_SOURCE_REMOVE;
}

void freeCall(gpointer data) { delete static_cast<Call*>(data); }

}  // namespace

void GlibScheduler::post(std::function<void()> fn) { after(Duration::zero(), std::move(fn)); }

Task GlibScheduler::after(Duration delay, std::function<void()> fn) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Owned by its source, which deletes it through freeCall once runCall has answered
    // G_SOURCE_REMOVE.
    auto* call = new Call{cancelled, std::move(fn)};
    // g_*_add_full attach to the default main context and are safe from any thread.
    if (delay <= Duration::zero())
        g_idle_add_full(G_PRIORITY_DEFAULT, runCall, call, freeCall);
    else
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), runCall, call, freeCall);
    return Task(cancelled);
}

Scheduler::Clock::time_point GlibScheduler::now() const { return Clock::now(); }

}  // namespace quarn
