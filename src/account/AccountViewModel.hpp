#pragma once

#include "account/AccountDetails.hpp"
#include "account/AccountService.hpp"
#include "account/PendingDevice.hpp"
#include "base/Property.hpp"
#include "sync/SyncCrypto.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserServices;
class Scheduler;

// The model behind the account pane of the settings window. It turns the
// pane's buttons into calls of the account service and the sync coordinator,
// one action at a time, and keeps what the pane shows besides the service's
// own state: the last account details, the devices waiting for this one's
// approval, the last failure's text, the busy flag and a freshly made
// recovery kit that the recovery-key sheet shows once.
//
// Main thread only. Completions that arrive after the model is gone are dropped.
class AccountViewModel {
public:
    using Error = AccountService::Error;
    // What an action calls once when it has ended.
    using Done = AccountService::Completion<void>;
    // An action of the pane: starts its work and calls its argument once.
    using Action = std::function<void(Done)>;

    // `mainThread` runs the actions that perform() starts.
    AccountViewModel(BrowserServices& services, Scheduler& mainThread);
    ~AccountViewModel();
    AccountViewModel(const AccountViewModel&) = delete;
    AccountViewModel& operator=(const AccountViewModel&) = delete;

    BrowserServices& services;

    // Each notifies only when its value really changes.
    Property<std::optional<AccountDetails>> details;
    Property<std::vector<PendingDevice>> pending;
    Property<std::optional<std::string>> errorMessage;
    Property<bool> isWorking{false};
    Property<std::optional<SyncCrypto::RecoveryKit>> recoveryKit;

    // Refreshes the key state, the details, the waiting devices and the sync
    // phase. Never fails; `done` (may be empty) runs when this load has ended.
    // Only the newest load writes what it learns.
    void load(std::function<void()> done = {});
    // Runs the action unless another one runs: clears the message, raises the
    // busy flag, starts the action soon and returns; when it ends, reports its
    // failure (a cancelled passkey prompt is no failure), lowers the flag and loads.
    void perform(Action action);

    // The pane's actions, each for perform(). They call `done` with the failure
    // of the service, or with nothing.
    void createAccount(std::string displayName, const std::string& inviteCode, Done done);
    void signIn(Done done);
    // Restores the key of the signed-in account, or recovers the account when signed out.
    void recover(const std::string& recoveryText, Done done);
    void setUpSync(Done done);
    void approve(const PendingDevice& device, Done done);
    void removeDevice(std::string deviceID, Done done);
    void addPasskey(Done done);
    void removePasskey(std::string passkeyID, Done done);
    void renewRecoveryKey(Done done);
    void signOut(Done done);
    void signOutEverywhere(Done done);
    void eraseSyncedData(Done done);
    void deleteAccount(Done done);

    // A synchronisation run, then a load; not serialised with the actions.
    void syncNow(std::function<void()> done = {});
    // After this device left an account: drops the mirrored tab, closed-tab and
    // hand-off records of every device and marks every other record for upload
    // under the next account key. Never fails.
    void resetLocalSyncState();

    // The text the pane shows for a failure.
    static std::string message(const Error& error);
    static bool isCancellation(const Error& error);

private:
    // Runs fn unless the model is gone.
    template <typename Fn>
    auto guarded(Fn fn);
    void finishAction(const AccountService::Result<void>& result);
    void loadFailed(const Error& error, const std::string& token);

    Scheduler& mainThread_;
    uint64_t loadGeneration_ = 0;
    std::shared_ptr<AccountViewModel*> alive_;
};

}  // namespace quarn
