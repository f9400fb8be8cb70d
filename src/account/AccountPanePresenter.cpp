/*
 * Turns the account state into a Layout of flags and into the texts of the rows, without keeping
 * any state of its own. The layout follows the session first, then the key status, then whether
 * account details are known. The text functions take the current time or the record as arguments,
 * so equal input in the same locale gives equal output.
 */
#include "account/AccountPanePresenter.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "sync/SyncCrypto.hpp"

namespace quarn::AccountPanePresenter {

namespace {

// Gives no date for a value that cannot be turned into one; the callers then leave that part of
// the line out.
std::optional<Date> dateOf(double milliseconds) { return dateFromMillisecondsSince1970(milliseconds); }

}  // namespace

// Starts with every flag off and turns on what applies. Signed out, just the error section and the
// signed-out content can be on, because the function returns before the rest.
Layout layout(const State& state) {
    using Case = SyncKeyStatus::Case;
    Layout l;
    l.errorSection = state.hasError;
    // The session alone chooses the content, whatever the key state.
    l.signedOutContent = !state.signedIn;
    if (!state.signedIn) return l;

    switch (state.keyStatus.kind) {
        case Case::signedOut: l.syncPart = SyncPart::none; break;
        case Case::notSetUp: l.syncPart = SyncPart::notSetUp; break;
        case Case::ready: l.syncPart = SyncPart::ready; break;
        case Case::waitingForApproval: l.syncPart = SyncPart::waitingForApproval; break;
    }
    const bool ready = l.syncPart == SyncPart::ready;
    if (ready) {
        l.lastSyncRow = state.lastSync.has_value();
        // Zero pending changes hide the row.
        l.pendingChangesRow = state.pendingChanges > 0;
        l.recordsRow = state.hasDetails;
        // A run already in progress disables the button, and so does the switched-off setting.
        l.syncNowEnabled = state.syncEnabled && state.phase.kind != SyncCoordinator::Phase::Case::syncing;
    }
    l.pendingSection = state.pendingCount > 0;
    l.detailSections = state.hasDetails;
    // Exactly one of detailSections and loneSignOut is on while signed in, so a way to sign out
    // remains when the details could not be loaded.
    l.loneSignOut = !state.hasDetails;
    if (state.hasDetails) {
        l.renewRecoveryKey = ready;
        l.eraseSyncedData = ready;
        // With one passkey left this is false, so the last one cannot be removed from the pane;
        // with two it is true.
        l.passkeysRemovable = state.passkeyCount >= 2;
    }
    return l;
}

std::string statusText(const SyncCoordinator::Phase& phase) {
    using Case = SyncCoordinator::Phase::Case;
    switch (phase.kind) {
        case Case::off: return tr("Off");
        case Case::signedOut: return tr("Signed out");
        case Case::waitingForKey: return tr("Waiting for approval");
        case Case::idle: return tr("Up to date");
        case Case::syncing: return tr("Synchronizing…");
        case Case::offline: return tr("Offline — will retry");
        case Case::failed: return phase.message;
    }
    return {};
}

std::string_view deviceSymbol(std::string_view platform) {
    if (platform == "ios") return "iphone";
    if (platform == "ipados") return "ipad";
    // Any other platform ends here, including an empty one and "iOS" with a capital letter.
    return "desktopcomputer";
}

std::string deviceDetail(const AccountDetails::Device& device, Date now) {
    const std::string separator = " · ";
    // The platform stands in for an empty model: "ios" without a model or a sync key gives "ios ·
    // seen … · waiting for the encryption key".
    std::string line = device.model.empty() ? device.platform : device.model;
    if (auto seen = dateOf(device.lastSeenAt))
        line += separator + trFormat("seen %s", {formatRelativeDate(*seen, now, RelativeDateStyle::full)});
    if (device.lastSyncAt)
        if (auto synced = dateOf(*device.lastSyncAt))
            line += separator +
                    trFormat("synchronized %s", {formatRelativeDate(*synced, now, RelativeDateStyle::full)});
    if (!device.hasSyncKey) line += separator + tr("waiting for the encryption key");
    return line;
}

std::string passkeyTitle(const AccountDetails::Passkey& passkey) {
    return passkey.label.empty() ? tr("Passkey") : passkey.label;
}

std::string passkeyDetail(const AccountDetails::Passkey& passkey) {
    std::string line = passkey.synced ? tr("Synchronized by your password manager") : tr("Stored on one device only");
    if (auto created = dateOf(passkey.createdAt)) line += " · " + formatAbbreviatedDate(*created);
    return line;
}

// Moves two bounds inwards and copies what lies between. For " Al B\t" they stop at 1 and 5, which
// gives "Al B"; a name of blanks alone makes them meet and gives an empty string.
std::string trimmedName(std::string_view name) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t begin = 0;
    size_t end = name.size();
    while (begin < end && blank(name[begin])) ++begin;
    while (end > begin && blank(name[end - 1])) --end;
    return std::string(name.substr(begin, end - begin));
}

bool canCreateAccount(std::string_view name) { return !trimmedName(name).empty(); }

bool canRecover(std::string_view recoveryText) { return SyncCrypto::parseRecoveryKey(recoveryText).has_value(); }

}  // namespace quarn::AccountPanePresenter
