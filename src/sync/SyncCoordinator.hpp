#pragma once

#include "base/Dates.hpp"
#include "base/DebouncedTask.hpp"
#include "base/Property.hpp"
#include "base/Scheduler.hpp"
#include "sync/SyncEngine.hpp"
#include "sync/SyncReport.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quarn {

class AccountService;
class SyncDatabase;

// Decides when the sync engine runs, does what has to happen around each run
// and publishes what synchronisation is doing for the account and sync views.
//
// Runs start from a delayed request, a direct syncNow, the periodic loop while
// the application is active, or a retry after a failure with growing pauses.
// Only one delayed run (request or retry) is pending at a time; replacing or
// cancelling it, or the periodic loop, never touches a run that has started.
//
// Main thread only: every operation, both hooks and every completion. Delays
// run on `clock`, which in the application keeps counting while the computer
// sleeps; the engine's results arrive through `mainThread`. Pending tasks hold
// the coordinator weakly: once it is destroyed nothing of it runs again, and
// the run in flight, if any, is cancelled.
class SyncCoordinator {
public:
    // What synchronisation is doing, or why it is not.
    struct Phase {
        enum class Case { off, signedOut, waitingForKey, idle, syncing, offline, failed };

        Case kind = Case::signedOut;
        std::string message;  // the error's text; empty unless failed

        static Phase off() { return {Case::off, {}}; }
        static Phase signedOut() { return {Case::signedOut, {}}; }
        static Phase waitingForKey() { return {Case::waitingForKey, {}}; }
        static Phase idle() { return {Case::idle, {}}; }
        static Phase syncing() { return {Case::syncing, {}}; }
        static Phase offline() { return {Case::offline, {}}; }
        static Phase failed(std::string message) { return {Case::failed, std::move(message)}; }

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    using IsEnabled = std::function<bool()>;
    // Copies local changes into the mirror; calls `done` on the main thread when
    // finished (at once or later, so that the work may be done in slices).
    using CaptureHook = std::function<void(std::function<void()> done)>;
    // Applies the changed collections to the local stores; calls `done` likewise.
    using ApplyHook = std::function<void(const std::set<std::string>& collections, std::function<void()> done)>;
    // The run's report, or nothing when no run took place or the run failed.
    using SyncCompletion = std::function<void(std::optional<SyncReport>)>;
    using WallClock = std::function<Date()>;

    static constexpr std::chrono::milliseconds kStartDelay{500};
    static constexpr std::chrono::milliseconds kReevaluateDelay{200};
    static constexpr std::chrono::seconds kPeriodicInterval{300};
    // Pause before the retry after the n-th consecutive failure (the last entry repeats).
    static constexpr std::chrono::seconds kBackoff[] = {std::chrono::seconds(5), std::chrono::seconds(15),
                                                        std::chrono::seconds(60), std::chrono::seconds(300),
                                                        std::chrono::seconds(900)};
    static constexpr const char* kSyncNotInitializedCode = "sync_not_initialized";

    // `mainThread` carries the engine's results; `clock` the coordinator's delays.
    SyncCoordinator(Scheduler& mainThread, Scheduler& clock, AccountService& account, SyncDatabase& mirror,
                    IsEnabled isEnabled, WallClock wallClock = systemNow);
    // Cancels the pending tasks and the run in flight; no completion is called afterwards.
    ~SyncCoordinator();

    SyncCoordinator(const SyncCoordinator&) = delete;
    SyncCoordinator& operator=(const SyncCoordinator&) = delete;

    static Date systemNow();

    // Observable state; each notifies only when its value really changes.
    Property<Phase> phase{Phase::signedOut()};
    Property<std::optional<Date>> lastSync;
    Property<SyncReport> lastReport;
    Property<int64_t> pendingChanges{0};

    // Set by the owner after creation; either may stay empty.
    CaptureHook captureLocalChanges;
    ApplyHook applyRemoteChanges;

    // Derives the phase from the setting, the session and the key, and refreshes pendingChanges.
    void refreshPhase();
    // Runs synchronisation once when conditions allow. `completion` (may be
    // empty) runs on the main thread: at once when no run starts.
    void syncNow(SyncCompletion completion = {});
    // One run after `delaySeconds`, replacing the pending request or retry.
    void requestSync(double delaySeconds);
    // The application became active (and once at launch): periodic loop and a run soon.
    void start();
    // The application resigned active: pending request, retry and loop are dropped.
    void stop();
    // Forgets past failures, derives the phase and asks for a run soon.
    void reevaluate();

    bool isActive() const { return active_; }

private:
    using Error = SyncEngine::Error;

    bool isEnabled() const;
    bool isSignedIn() const;
    bool isKeyReady() const;
    bool canSync() const { return isEnabled() && isSignedIn() && isKeyReady(); }
    void refreshPendingChanges();
    // The phase a run ended in, unless a condition went missing meanwhile.
    void settle(Phase outcome);

    void startRun(SyncCompletion completion);
    void finishSuccess(SyncReport report, SyncCompletion completion);
    void finishFailure(Error error, SyncCompletion completion);
    // Stores a delayed run in `scheduled_`, replacing the pending one.
    void scheduleRun(Scheduler::Duration delay);
    // After a failed run: the next pause of the back-off, or the backend's longer one.
    void scheduleRetry(std::optional<double> retryAfter);
    // The periodic loop: waits kPeriodicInterval, runs, and again, until cancelled.
    void runPeriodically(std::shared_ptr<std::atomic<bool>> cancelled);

    // Calls fn later only while this coordinator exists.
    template <typename Fn>
    auto guarded(Fn fn);

    Scheduler& clock_;
    AccountService& account_;
    SyncDatabase& mirror_;
    IsEnabled isEnabled_;
    WallClock wallClock_;
    SyncEngine engine_;

    DebouncedTask scheduled_;
    Task periodicWait_;
    std::shared_ptr<std::atomic<bool>> periodicCancelled_;
    Task runTask_;  // the engine's run in flight
    bool running_ = false;
    int failures_ = 0;
    bool active_ = false;

    std::shared_ptr<SyncCoordinator*> alive_;
};

// "idle", "failed(message)", … for logs of tests.
std::string describe(const SyncCoordinator::Phase& phase);

}  // namespace quarn
