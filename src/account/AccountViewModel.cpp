/*
 * Carries the account pane's actions through the account service and the sync coordinator and
 * folds their answers back into the model's properties. An action started by perform() runs on a
 * later main-thread turn, ends in finishAction(), and is followed by load(), which asks for the
 * key status, the account details and the pending devices one after another. Completions hold only
 * a weak reference to alive_, so they must lock it before touching the model. Two more values
 * guard the shared state: isWorking admits one action at a time, and loadGeneration_ lets only the
 * newest load write.
 */
#include "account/AccountViewModel.hpp"

#include "app/BrowserServices.hpp"
#include "base/I18n.hpp"
#include "base/Scheduler.hpp"
#include "sync/SyncCoordinator.hpp"
#include "sync/SyncDatabase.hpp"

#include <exception>
#include <utility>

namespace quarn {

namespace {

// The mirrored records that belong to the account's devices rather than to
// this device's data: open tabs, recently closed tabs and hand-offs.
constexpr const char* kDropDeviceRecords = "DELETE FROM records WHERE collection IN ('tabs', 'closed', 'handoff')";

// Widens the two-way failure of a plain backend request to the service's error type, so that
// loadFailed() can treat both kinds of request alike. Whatever is not a BackendError counts as a
// cancellation.
AccountService::Error errorOf(const BackendFailure& failure) {
    if (const auto* error = std::get_if<BackendError>(&failure)) return *error;
    return BackendCancelled{};
}

// A default-constructed result holds a value, which for void means success.
AccountService::Result<void> success() { return {}; }

}  // namespace

// alive_ holds a pointer to the model, not the model itself. Locking it shows that the model still
// exists and gives access to it, but does not keep it alive; that is enough because destruction
// and completions share the main thread.
AccountViewModel::AccountViewModel(BrowserServices& services, Scheduler& mainThread)
    : services(services), mainThread_(mainThread), alive_(std::make_shared<AccountViewModel*>(this)) {}

// Reset in the body, before any member is destroyed, so a callback triggered while the properties
// go away already finds the model gone.
AccountViewModel::~AccountViewModel() { alive_.reset(); }

template <typename Fn>
auto AccountViewModel::guarded(Fn fn) {
    // The wrapper owns fn and accepts whatever arguments the caller passes, so the same helper
    // fits a posted task without arguments and a completion with a result.
    return [weak = std::weak_ptr<AccountViewModel*>(alive_), fn = std::move(fn)](auto&&... args) mutable {
        if (!weak.lock()) return;
        fn(std::forward<decltype(args)>(args)...);
    };
}

// Picks the text by the alternative the error holds. Backend and passkey failures bring their own
// text; the others are worded here. std::visit needs an overload for each alternative, so a new
// kind of error does not compile until it has one.
std::string AccountViewModel::message(const Error& error) {
    struct Describer {
        std::string operator()(const BackendError& e) const { return e.message; }
        std::string operator()(const BackendCancelled&) const { return tr("The request was cancelled."); }
        std::string operator()(SyncFailure f) const {
            switch (f) {
                case SyncFailure::keyUnavailable: return tr("This device does not hold the encryption key.");
                case SyncFailure::keyMismatch:
                    return tr("The synchronized data is encrypted with another key than this device's.");
                case SyncFailure::notSignedIn: return tr("You are not signed in.");
            }
            // Reached only by a value outside the enumerators above. Without a default label,
            // compilers can warn when a new enumerator has no case.
            return tr("The operation couldn’t be completed.");
        }
        std::string operator()(SyncCrypto::Failure f) const {
            switch (f) {
                case SyncCrypto::Failure::wrongKey: return tr("This recovery key does not fit this account.");
                case SyncCrypto::Failure::malformed: return tr("The encryption key could not be read.");
                case SyncCrypto::Failure::unsupported: return tr("This recovery key cannot be used.");
            }
            return tr("The operation couldn’t be completed.");
        }
        std::string operator()(Hpke::Failure) const {
            return tr("The encryption key sent by the other device could not be opened.");
        }
        std::string operator()(const PasskeyError& e) const { return e.message(); }
    };
    return std::visit(Describer{}, error);
}

// Tells finishAction() and loadFailed() which failures to pass over in silence.
bool AccountViewModel::isCancellation(const Error& error) {
    if (const auto* passkey = std::get_if<PasskeyError>(&error)) return passkey->isCancelled();
    // Only a service going away cancels its requests; nobody is left to tell.
    return std::holds_alternative<BackendCancelled>(error);
}

// ---------------------------------------------------------------------------
// Load and perform

void AccountViewModel::load(std::function<void()> done) {
    // Holds its own copy of done and nothing of the model, so a load that is outdated or has
    // outlived the model still reports its end.
    auto finish = [done] {
        if (done) done();
    };
    // Every load started later makes this one's answers stale.
    const uint64_t generation = ++loadGeneration_;
    auto& account = services.account();
    // Signed out there is nothing to ask for. The generation was raised before this test, so an
    // older load still under way cannot put the previous account's details back.
    if (!account.isSignedIn()) {
        details = std::nullopt;
        pending = std::vector<PendingDevice>{};
        return finish();
    }
    // Copied now, because the session may be replaced while the requests run and loadFailed() must
    // know which token was rejected.
    const std::string token = account.session.get()->token;
    // Reads the model through this, so each use below tests weak.lock() first; swapping the two
    // operands would read a destroyed model.
    auto current = [this, generation] { return generation == loadGeneration_; };

    // The steps are written last to first because each one captures the step that follows it. They
    // run as key status, details, pending devices.
    auto stepPending = [this, current, finish] {
        services.account().fetchPendingDevices(
            [this, weak = std::weak_ptr<AccountViewModel*>(alive_), current,
             finish](AccountService::Result<std::vector<PendingDevice>> list) {
                if (weak.lock() && current()) {
                    // A failure here is not reported, unlike in the two earlier steps: the list
                    // becomes empty and the details just loaded stay.
                    pending = list ? std::move(*list) : std::vector<PendingDevice>{};
                    services.sync().refreshPhase();
                }
                finish();
            });
    };
    auto stepDetails = [this, current, finish, token, stepPending] {
        services.account().backend().send<AccountDetails>(
            {.method = "GET", .path = "/api/account", .authorized = true},
            [this, weak = std::weak_ptr<AccountViewModel*>(alive_), current, finish, token,
             stepPending](BackendResult<AccountDetails> answer) {
                // Tested again after every answer, since a newer load may have started meanwhile.
                // If load 5 waits here when load 6 begins, the counter reads 6, and load 5 ends
                // without writing its details or asking for devices.
                if (!weak.lock() || !current()) return finish();
                if (!answer) {
                    loadFailed(errorOf(answer.error()), token);
                    return finish();
                }
                details = std::move(*answer);
                stepPending();
            });
    };
    // A failure of this first step ends the load, so neither the details nor the pending devices
    // are requested.
    account.refreshKeyStatus([this, weak = std::weak_ptr<AccountViewModel*>(alive_), current, finish, token,
                              stepDetails](AccountService::Result<SyncKeyStatus> status) {
        if (!weak.lock() || !current()) return finish();
        if (!status) {
            loadFailed(status.error(), token);
            return finish();
        }
        stepDetails();
    });
}

// Sorts a failed step into three outcomes: a rejected token clears the details without a message,
// a cancellation changes nothing, and any other failure is shown only while there are no details.
void AccountViewModel::loadFailed(const Error& error, const std::string& token) {
    const auto* backend = std::get_if<BackendError>(&error);
    if (backend && backend->kind == BackendError::Kind::unauthenticated) {
        // The rejection is about the token this load sent; a session adopted
        // since then is another one and stays.
        auto& account = services.account();
        // For example, a load sent token A and the user signed in again with token B before the
        // answer came. The tokens differ, so B's session is kept.
        if (account.session.get() && account.session.get()->token == token) account.dropRejectedSession();
        details = std::nullopt;
        return;
    }
    if (isCancellation(error)) return;
    // Once details are shown, a failing refresh keeps them and says nothing.
    if (!details.get()) errorMessage = message(error);
}

// The flag goes up before the action is posted, so a second click in between is ignored. It comes
// down only in finishAction(): an action that never calls its argument would block all later ones.
void AccountViewModel::perform(Action action) {
    if (isWorking.get()) return;
    isWorking = true;
    errorMessage = std::nullopt;
    // Guarded twice: the outer guard skips the action if the model goes away before its turn, the
    // inner one drops the result if the model goes away while the action runs.
    mainThread_.post(guarded([this, action = std::move(action)] {
        action(guarded([this](AccountService::Result<void> result) { finishAction(result); }));
    }));
}

void AccountViewModel::finishAction(const AccountService::Result<void>& result) {
    // A cancellation leaves the message empty, as perform() has already cleared it. The message is
    // set before the flag falls, so an observer of isWorking finds the outcome in place.
    if (!result && !isCancellation(result.error())) errorMessage = message(result.error());
    // The controls come back before the refresh has answered.
    isWorking = false;
    // Runs after failures too, since an action may have changed something before it failed. load()
    // does not clear errorMessage, so the action's failure remains unless the load has one of its
    // own to show.
    load();
}

// ---------------------------------------------------------------------------
// Actions

void AccountViewModel::createAccount(std::string displayName, const std::string& inviteCode, Done done) {
    // An empty field means no invitation, which the service receives as an absent value rather
    // than as an empty text.
    std::optional<std::string> invite;
    if (!inviteCode.empty()) invite = inviteCode;
    services.account().signUp(std::move(displayName), std::move(invite),
                              [weak = std::weak_ptr<AccountViewModel*>(alive_),
                               done](AccountService::Result<SyncCrypto::RecoveryKit> kit) {
                                  // done is called whether or not the model still exists; only
                                  // storing the kit needs it. The kit is stored first, so it is
                                  // already there when done lets finishAction() lower the flag and
                                  // load.
                                  if (!kit) return done(std::unexpected(kit.error()));
                                  if (auto self = weak.lock()) (*self)->recoveryKit = *kit;
                                  done(success());
                              });
}

void AccountViewModel::signIn(Done done) {
    services.account().signIn([this, weak = std::weak_ptr<AccountViewModel*>(alive_),
                               done](AccountService::Result<void> result) {
        // A failed sign-in goes straight to done, without a sync run.
        if (!result || !weak.lock()) return done(result);
        // The report is dropped on purpose of the result: signing in has succeeded, whatever the
        // first sync run brings. The coordinator is called directly because finishAction() loads
        // afterwards anyway.
        services.sync().syncNow([done](std::optional<SyncReport>) { done(success()); });
    });
}

void AccountViewModel::recover(const std::string& recoveryText, Done done) {
    // Parsed before any request, so mistyped text ends the action at once with its own message and
    // the service is not involved.
    auto kit = SyncCrypto::parseRecoveryKey(recoveryText);
    if (!kit) return done(std::unexpected(PasskeyError::failed(tr("This is not a valid recovery key."))));
    // Shared by both branches below: once the key or the account is back, a sync run follows and
    // its report does not affect the result.
    auto then = [this, weak = std::weak_ptr<AccountViewModel*>(alive_), done](AccountService::Result<void> result) {
        if (!result || !weak.lock()) return done(result);
        services.sync().syncNow([done](std::optional<SyncReport>) { done(success()); });
    };
    // Signed in, this device lacks only the key; signed out, the account itself is regained.
    if (services.account().isSignedIn()) {
        services.account().restoreSyncKey(std::move(*kit), then);
    } else {
        services.account().recoverAccount(std::move(*kit), then);
    }
}

void AccountViewModel::setUpSync(Done done) {
    services.account().setUpSync(
        [weak = std::weak_ptr<AccountViewModel*>(alive_), done](AccountService::Result<SyncCrypto::RecoveryKit> kit) {
            if (!kit) return done(std::unexpected(kit.error()));
            // Stored before done, as in createAccount(), so the new kit is available when the busy
            // flag falls.
            if (auto self = weak.lock()) (*self)->recoveryKit = *kit;
            done(success());
        });
}

void AccountViewModel::approve(const PendingDevice& device, Done done) {
    services.account().approveDevice(device, std::move(done));
}

void AccountViewModel::removeDevice(std::string deviceID, Done done) {
    services.account().removeDevice(std::move(deviceID), std::move(done));
}

void AccountViewModel::addPasskey(Done done) {
    services.account().addPasskey(services.device().name, std::move(done));
}

void AccountViewModel::removePasskey(std::string passkeyID, Done done) {
    services.account().removePasskey(std::move(passkeyID), std::move(done));
}

void AccountViewModel::renewRecoveryKey(Done done) {
    services.account().renewRecoveryKey(
        [weak = std::weak_ptr<AccountViewModel*>(alive_), done](AccountService::Result<SyncCrypto::RecoveryKit> kit) {
            if (!kit) return done(std::unexpected(kit.error()));
            if (auto self = weak.lock()) (*self)->recoveryKit = *kit;
            done(success());
        });
}

void AccountViewModel::signOut(Done done) {
    // The service reports no failure here, so this action always ends in success. The mirror is
    // reset before done, and thus before the load that follows.
    services.account().signOut([weak = std::weak_ptr<AccountViewModel*>(alive_), done] {
        if (auto self = weak.lock()) (*self)->resetLocalSyncState();
        done(success());
    });
}

void AccountViewModel::signOutEverywhere(Done done) {
    services.account().signOutEverywhere(
        [weak = std::weak_ptr<AccountViewModel*>(alive_), done](AccountService::Result<void> result) {
            // Only a confirmed sign-out resets the mirror. After a failure the local records stay
            // as they were, and done receives the error.
            if (result)
                if (auto self = weak.lock()) (*self)->resetLocalSyncState();
            done(result);
        });
}

void AccountViewModel::eraseSyncedData(Done done) {
    services.account().eraseSyncData(
        [weak = std::weak_ptr<AccountViewModel*>(alive_), done](AccountService::Result<void> result) {
            // The service has already confirmed the erasure at this point; what remains is to
            // prepare the local mirror for a new key.
            if (result)
                if (auto self = weak.lock()) {
                    // The session stays, so the devices' tab records stay too.
                    try {
                        (*self)->services.mirror().resetForNewKey();
                    } catch (const std::exception&) {
                        // Returns here so that done is called once. The local failure takes the
                        // form of a BackendError, which lets finishAction() show it like any
                        // other.
                        return done(std::unexpected(BackendError{BackendError::Kind::server, "mirror",
                                                                 tr("The local synchronized copy could not be reset."),
                                                                 0, std::nullopt}));
                    }
                }
            done(result);
        });
}

void AccountViewModel::deleteAccount(Done done) {
    services.account().deleteAccount(
        [weak = std::weak_ptr<AccountViewModel*>(alive_), done](AccountService::Result<void> result) {
            // The local state is touched only when the service confirms the deletion, so a failed
            // attempt can be repeated with the mirror intact.
            if (result)
                if (auto self = weak.lock()) (*self)->resetLocalSyncState();
            done(result);
        });
}

void AccountViewModel::syncNow(std::function<void()> done) {
    services.sync().syncNow([weak = std::weak_ptr<AccountViewModel*>(alive_), done](std::optional<SyncReport>) {
        // With the model alive, load() takes over done and calls it at its own end; otherwise done
        // runs directly. Either way it may be empty, which load() checks for itself.
        if (auto self = weak.lock()) return (*self)->load(done);
        if (done) done();
    });
}

// Callers run this inside a completion, just before done. An exception escaping from here would
// skip done and leave the pane busy, so each step catches its own.
void AccountViewModel::resetLocalSyncState() {
    auto& mirror = services.mirror();
    try {
        mirror.db().execute(kDropDeviceRecords);
    } catch (const std::exception&) {
        // The reset below still prepares everything else for the next account.
    }
    try {
        mirror.resetForNewKey();
    } catch (const std::exception&) {
        // Never fails: a reset cut short is completed by the next one.
    }
}

}  // namespace quarn
