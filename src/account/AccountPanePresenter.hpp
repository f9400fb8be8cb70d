#pragma once

#include "account/AccountDetails.hpp"
#include "account/SyncKeyStatus.hpp"
#include "base/Dates.hpp"
#include "sync/SyncCoordinator.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// What the account pane decides from the state it shows, without widgets:
// which sections, rows and buttons appear or react, and the texts of its rows.
namespace AccountPanePresenter {

// What the pane reads of the model, the account service, the coordinator and the setting.
struct State {
    bool signedIn = false;
    SyncKeyStatus keyStatus;
    bool hasDetails = false;
    size_t pendingCount = 0;
    size_t passkeyCount = 0;
    SyncCoordinator::Phase phase;
    bool syncEnabled = false;
    std::optional<Date> lastSync;
    int64_t pendingChanges = 0;
    bool hasError = false;
};

// The middle part of the sync section, by key state.
enum class SyncPart { none, notSetUp, ready, waitingForApproval };

struct Layout {
    bool errorSection = false;
    bool signedOutContent = false;
    // Signed in:
    SyncPart syncPart = SyncPart::none;
    bool lastSyncRow = false;
    bool pendingChangesRow = false;
    bool recordsRow = false;
    bool syncNowEnabled = false;
    bool pendingSection = false;
    bool detailSections = false;  // devices, passkeys, security
    bool loneSignOut = false;     // instead of them, while no details are known
    bool renewRecoveryKey = false;
    bool eraseSyncedData = false;
    bool passkeysRemovable = false;
    friend bool operator==(const Layout&, const Layout&) = default;
};

Layout layout(const State& state);

// The "Status" row of a phase: the failure's message verbatim, else a fixed text.
std::string statusText(const SyncCoordinator::Phase& phase);
// "iphone", "ipad" or "desktopcomputer"; exact, case-sensitive comparison.
std::string_view deviceSymbol(std::string_view platform);
// "model · seen … [· synchronized …] [· waiting for the encryption key]".
std::string deviceDetail(const AccountDetails::Device& device, Date now);
// The passkey's second line: how it is kept, then the day it was made.
std::string passkeyDetail(const AccountDetails::Passkey& passkey);
std::string passkeyTitle(const AccountDetails::Passkey& passkey);
// The name without spaces and tabs at either end (line breaks stay).
std::string trimmedName(std::string_view name);
bool canCreateAccount(std::string_view name);
// Whether the text reads as a recovery key.
bool canRecover(std::string_view recoveryText);

}  // namespace AccountPanePresenter
}  // namespace quarn
