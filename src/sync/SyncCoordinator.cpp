#include "sync/SyncCoordinator.hpp"

#include "account/AccountService.hpp"
#include "base/I18n.hpp"
#include "sync/SyncDatabase.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarn {

namespace {

using Case = SyncCoordinator::Phase::Case;

// Delays come as seconds from many callers and from the backend. Anything not
// positive runs at once; the cap (far beyond any real pause, and the periodic
// loop runs meanwhile anyway) keeps the conversion to milliseconds defined.
Scheduler::Duration delayOf(double seconds) {
    constexpr double kLongest = 365.0 * 24 * 3600;
    if (!(seconds > 0)) return Scheduler::Duration::zero();
    return Scheduler::Duration(std::llround(std::min(seconds, kLongest) * 1000));
}

// The mirror's "lastSync": seconds since 1970 as decimal text, written by the engine.
std::optional<Date> parseLastSync(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    double seconds = 0;
    const char* end = text->data() + text->size();
    auto [last, error] = std::from_chars(text->data(), end, seconds);
    if (error != std::errc() || last != end || !std::isfinite(seconds)) return std::nullopt;
    return dateFromMillisecondsSince1970(seconds * 1000);
}

// A hook's `done` that only counts the first call: a hook that reports twice
// must not start a second engine run.
std::function<void()> once(std::function<void()> fn) {
    auto called = std::make_shared<bool>(false);
    return [called, fn = std::move(fn)] {
        if (*called) return;
        *called = true;
        fn();
    };
}

}  // namespace

std::string describe(const SyncCoordinator::Phase& phase) {
    switch (phase.kind) {
    case Case::off: return "off";
    case Case::signedOut: return "signedOut";
    case Case::waitingForKey: return "waitingForKey";
    case Case::idle: return "idle";
    case Case::syncing: return "syncing";
    case Case::offline: return "offline";
    case Case::failed: return "failed(" + phase.message + ")";
    }
    return "?";
}

template <typename Fn>
auto SyncCoordinator::guarded(Fn fn) {
    return [weak = std::weak_ptr<SyncCoordinator*>(alive_), fn = std::move(fn)](auto&&... args) mutable {
        if (weak.lock()) fn(std::forward<decltype(args)>(args)...);
    };
}

Date SyncCoordinator::systemNow() { return std::chrono::system_clock::now(); }

SyncCoordinator::SyncCoordinator(Scheduler& mainThread, Scheduler& clock, AccountService& account,
                                 SyncDatabase& mirror, IsEnabled isEnabled, WallClock wallClock)
    : clock_(clock),
      account_(account),
      mirror_(mirror),
      isEnabled_(std::move(isEnabled)),
      wallClock_(std::move(wallClock)),
      // The key is read from the box on every run, on the engine's thread.
      engine_(mainThread, mirror, account.backend(), [box = account.keyBox()] { return box->read(); }),
      scheduled_(clock),
      alive_(std::make_shared<SyncCoordinator*>(this)) {
    lastSync.set(parseLastSync(mirror_.metaValue(SyncDatabase::kLastSyncKey)));
    refreshPhase();
}

SyncCoordinator::~SyncCoordinator() {
    alive_.reset();
    scheduled_.cancel();
    if (periodicCancelled_) *periodicCancelled_ = true;
    periodicWait_.cancel();
    // The only place a started run is cancelled; the engine also aborts its request.
    runTask_.cancel();
}

// ---------------------------------------------------------------------------
// Conditions and phase

bool SyncCoordinator::isEnabled() const { return isEnabled_ && isEnabled_(); }

bool SyncCoordinator::isSignedIn() const { return account_.isSignedIn(); }

bool SyncCoordinator::isKeyReady() const { return account_.keyStatus.get().kind == SyncKeyStatus::Case::ready; }

void SyncCoordinator::refreshPhase() {
    if (!isEnabled()) {
        phase = Phase::off();
    } else if (!isSignedIn()) {
        phase = Phase::signedOut();
    } else if (!isKeyReady()) {
        phase = Phase::waitingForKey();
    } else {
        // idle, syncing, offline and failed stay: the views keep the last outcome.
        const Case kind = phase.get().kind;
        if (kind == Case::off || kind == Case::signedOut || kind == Case::waitingForKey) phase = Phase::idle();
    }
    refreshPendingChanges();
}

void SyncCoordinator::refreshPendingChanges() {
    // A failed read keeps the last count instead of claiming nothing is waiting.
    if (auto count = mirror_.tryDirtyCount()) pendingChanges = *count;
}

void SyncCoordinator::settle(Phase outcome) {
    // A condition that went missing during the run (sync switched off, signed
    // out) wins over the run's outcome.
    if (canSync()) {
        phase = std::move(outcome);
        refreshPendingChanges();
    } else {
        refreshPhase();
    }
}

// ---------------------------------------------------------------------------
// Runs

void SyncCoordinator::syncNow(SyncCompletion completion) {
    refreshPhase();
    if (isEnabled() && isSignedIn() && !isKeyReady()) {
        // Approval on another device may have made the key available meanwhile.
        account_.refreshKeyStatus(guarded([this, completion](AccountService::Result<SyncKeyStatus>) mutable {
            refreshPhase();
            startRun(std::move(completion));
        }));
        return;
    }
    startRun(std::move(completion));
}

void SyncCoordinator::startRun(SyncCompletion completion) {
    // Test and change of phase with no wait between them: two callers never both start.
    if (!canSync() || running_ || phase.get().kind == Case::syncing) {
        if (completion) completion(std::nullopt);
        return;
    }
    running_ = true;
    phase = Phase::syncing();

    auto runEngine = guarded([this, completion]() mutable {
        runTask_ = engine_.sync(guarded([this, completion](SyncEngine::Outcome<SyncReport> outcome) mutable {
            runTask_ = Task();
            if (outcome) {
                finishSuccess(std::move(*outcome), std::move(completion));
            } else {
                finishFailure(std::move(outcome.error()), std::move(completion));
            }
        }));
    });
    if (captureLocalChanges) {
        captureLocalChanges(once(std::move(runEngine)));
    } else {
        runEngine();
    }
}

void SyncCoordinator::finishSuccess(SyncReport report, SyncCompletion completion) {
    failures_ = 0;
    lastReport = report;
    lastSync = wallClock_();
    auto finish = guarded([this, report, completion]() mutable {
        running_ = false;
        settle(Phase::idle());
        if (completion) completion(std::move(report));
    });
    if (!report.changedCollections.empty() && applyRemoteChanges) {
        applyRemoteChanges(report.changedCollections, once(std::move(finish)));
    } else {
        finish();
    }
}

void SyncCoordinator::finishFailure(Error error, SyncCompletion completion) {
    // Ends the run in `outcome`, with a retry when `retry` holds.
    auto end = [this, &completion](Phase outcome, bool retry, std::optional<double> retryAfter) {
        running_ = false;
        settle(std::move(outcome));
        if (retry) scheduleRetry(retryAfter);
        if (completion) completion(std::nullopt);
    };
    // The key status is read again; the phase follows from it.
    auto rereadKey = [this, &completion] {
        account_.refreshKeyStatus(guarded([this, completion](AccountService::Result<SyncKeyStatus>) {
            running_ = false;
            refreshPhase();
            if (phase.get().kind == Case::syncing) phase = Phase::idle();
            if (completion) completion(std::nullopt);
        }));
    };

    if (const auto* backend = std::get_if<BackendError>(&error)) {
        using Kind = BackendError::Kind;
        if (backend->kind == Kind::unauthenticated) {
            // Signed out here, the account key kept; no retry until signed in again.
            account_.dropRejectedSession(guarded([this, completion] {
                running_ = false;
                refreshPhase();
                if (completion) completion(std::nullopt);
            }));
        } else if (backend->code == kSyncNotInitializedCode) {
            rereadKey();
        } else if (backend->kind == Kind::offline || backend->kind == Kind::timeout) {
            end(Phase::offline(), true, backend->retryAfter);
        } else {
            end(Phase::failed(backend->message), true, backend->retryAfter);
        }
    } else if (const auto* failure = std::get_if<SyncFailure>(&error)) {
        if (*failure == SyncFailure::keyUnavailable || *failure == SyncFailure::keyMismatch) {
            rereadKey();
        } else {
            // SyncFailure has no text of its own.
            end(Phase::failed(tr("The operation couldn’t be completed.")), true, std::nullopt);
        }
    } else {
        // Cancelled: only when the coordinator goes away, whose completions are dropped anyway.
        end(Phase::idle(), false, std::nullopt);
    }
}

// ---------------------------------------------------------------------------
// Scheduling

void SyncCoordinator::scheduleRun(Scheduler::Duration delay) {
    scheduled_.schedule(delay, guarded([this] { syncNow(); }));
}

void SyncCoordinator::requestSync(double delaySeconds) {
    refreshPhase();
    if (!isEnabled() || !isSignedIn() || !isKeyReady() || !active_) return;
    scheduleRun(delayOf(delaySeconds));
}

void SyncCoordinator::scheduleRetry(std::optional<double> retryAfter) {
    ++failures_;
    if (!active_) return;
    const int index = std::clamp(failures_, 1, static_cast<int>(std::size(kBackoff)));
    const Scheduler::Duration base = kBackoff[index - 1];
    // Unlike a request, a retry checks no condition; the run it starts does.
    scheduleRun(std::max(base, delayOf(retryAfter.value_or(0))));
}

void SyncCoordinator::start() {
    active_ = true;
    if (periodicCancelled_) *periodicCancelled_ = true;
    periodicWait_.cancel();
    periodicCancelled_ = std::make_shared<std::atomic<bool>>(false);
    runPeriodically(periodicCancelled_);
    requestSync(std::chrono::duration<double>(kStartDelay).count());
}

void SyncCoordinator::stop() {
    active_ = false;
    if (periodicCancelled_) *periodicCancelled_ = true;
    periodicCancelled_.reset();
    periodicWait_.cancel();
    periodicWait_ = Task();
    scheduled_.cancel();
}

void SyncCoordinator::runPeriodically(std::shared_ptr<std::atomic<bool>> cancelled) {
    if (*cancelled) return;
    // The next wait counts from the end of this loop's run, not from its start.
    periodicWait_ = clock_.after(kPeriodicInterval, guarded([this, cancelled] {
        if (*cancelled) return;
        syncNow(guarded([this, cancelled](std::optional<SyncReport>) { runPeriodically(cancelled); }));
    }));
}

void SyncCoordinator::reevaluate() {
    failures_ = 0;
    refreshPhase();
    if (canSync()) requestSync(std::chrono::duration<double>(kReevaluateDelay).count());
}

}  // namespace quarn
