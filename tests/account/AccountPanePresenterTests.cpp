/*
 * Checks the functions that turn account and sync state into what the account pane shows: layout()
 * maps a State to a Layout, and the text helpers turn a phase, a device, a passkey or typed input
 * into strings and yes-or-no answers. The layout test compares whole Layout values, so a member
 * that an expected value does not name must keep its default. The text tests go from input to
 * expected string, with the locale pinned and the current time passed in where a date or an age is
 * formatted.
 */
#include "account/AccountPanePresenter.hpp"

#include "support/PinnedLocale.hpp"
#include "sync/SyncCrypto.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::AccountPanePresenter;
using namespace std::chrono_literals;
using Phase = SyncCoordinator::Phase;

namespace {

// Baseline for the signed-in rows: sync is switched on and idle, so a row changes just the members
// it is about. Counts, last run and error keep the defaults of State.
State signedIn(SyncKeyStatus key, bool details) {
    State s;
    s.signedIn = true;
    s.keyStatus = std::move(key);
    s.hasDetails = details;
    s.phase = Phase::idle();
    s.syncEnabled = true;
    return s;
}

TEST(AccountPanePresenterLayout, SectionsFollowSessionKeyStateAndDetails) {
    struct Case {
        const char* name;
        State state;
        Layout expected;
    };
    const auto ready = SyncKeyStatus::ready();
    std::vector<Case> cases;
    {
        // The ready key is set on purpose, yet no sync part is expected; the error section shows
        // even without a session.
        State s;  // signed out; the key state does not matter
        s.keyStatus = ready;
        s.hasError = true;
        cases.push_back({"signed out", s, Layout{.errorSection = true, .signedOutContent = true}});
    }
    // The lone sign-out button is expected in the signed-in rows without details; the rows with
    // details expect the detail sections instead.
    cases.push_back({"ready, no details yet", signedIn(ready, false),
                     Layout{.syncPart = SyncPart::ready, .syncNowEnabled = true, .loneSignOut = true}});
    {
        auto s = signedIn(ready, true);
        // A single passkey is not removable, while the two in the next row are, so the pane never
        // offers to remove the last one.
        s.passkeyCount = 1;
        cases.push_back({"ready with details, one passkey", s,
                         Layout{.syncPart = SyncPart::ready, .recordsRow = true, .syncNowEnabled = true,
                                .detailSections = true, .renewRecoveryKey = true, .eraseSyncedData = true}});
    }
    {
        auto s = signedIn(SyncKeyStatus::notSetUp(), true);
        s.passkeyCount = 2;
        // A waiting device opens the pending section even though sync is not set up here. The
        // records row, key renewal and erasing are expected just where the key is ready and
        // details are present.
        s.pendingCount = 1;
        cases.push_back({"not set up, two passkeys, a waiting device", s,
                         Layout{.syncPart = SyncPart::notSetUp, .pendingSection = true, .detailSections = true,
                                .passkeysRemovable = true}});
    }
    cases.push_back({"waiting for approval", signedIn(SyncKeyStatus::waitingForApproval("123 456"), true),
                     Layout{.syncPart = SyncPart::waitingForApproval, .detailSections = true}});
    // Session and key state are separate inputs, so this mix needs a layout too: no sync part, but
    // still a way to sign out.
    cases.push_back({"signed in, key state still signed out", signedIn(SyncKeyStatus::signedOut(), false),
                     Layout{.syncPart = SyncPart::none, .loneSignOut = true}});
    {
        auto s = signedIn(ready, false);
        // With the switch off, the last run and the unsent change stay visible; just the sync
        // button is disabled.
        s.syncEnabled = false;
        s.lastSync = std::chrono::system_clock::now();
        s.pendingChanges = 1;
        s.phase = Phase::off();
        cases.push_back({"switch off, with a last run and a change to send", s,
                         Layout{.syncPart = SyncPart::ready, .lastSyncRow = true, .pendingChangesRow = true,
                                .syncNowEnabled = false, .loneSignOut = true}});
    }
    {
        auto s = signedIn(ready, false);
        s.phase = Phase::syncing();
        cases.push_back({"syncing", s, Layout{.syncPart = SyncPart::ready, .syncNowEnabled = false,
                                              .loneSignOut = true}});
    }
    {
        auto s = signedIn(ready, false);
        // A failed run leaves the sync button enabled so the user can try again, unlike a run in
        // progress.
        s.phase = Phase::failed("Quota exceeded.");
        cases.push_back({"failed", s, Layout{.syncPart = SyncPart::ready, .syncNowEnabled = true,
                                             .loneSignOut = true}});
    }
    for (const auto& c : cases) EXPECT_EQ(layout(c.state), c.expected) << c.name;
}

TEST(AccountPanePresenterTexts, StatusOfEachPhase) {
    // A failure shows its own message unchanged; the other phases have fixed texts.
    const std::vector<std::pair<Phase, std::string>> cases = {
        {Phase::off(), "Off"},
        {Phase::signedOut(), "Signed out"},
        {Phase::waitingForKey(), "Waiting for approval"},
        {Phase::idle(), "Up to date"},
        {Phase::syncing(), "Synchronizing…"},
        {Phase::offline(), "Offline — will retry"},
        {Phase::failed("Quota exceeded."), "Quota exceeded."},
    };
    for (const auto& [phase, text] : cases) EXPECT_EQ(statusText(phase), text);
}

// Matching is case-sensitive: "iOS" gets the desktop symbol, just as an empty or unlisted platform
// does.
TEST(AccountPanePresenterTexts, DeviceSymbolComparesExactly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ios", "iphone"},  {"ipados", "ipad"}, {"iOS", "desktopcomputer"},
        {"linux", "desktopcomputer"}, {"", "desktopcomputer"}, {"macos", "desktopcomputer"},
    };
    for (const auto& [platform, symbol] : cases) EXPECT_EQ(deviceSymbol(platform), symbol) << platform;
}

TEST(AccountPanePresenterTexts, DeviceAndPasskeyLines) {
    test::PinnedLocale locale;
    // In UTC this instant is January 15, 2027, 08:00, the date the passkey lines below expect.
    const Date now = *dateFromMillisecondsSince1970(1'800'000'000'000.0);
    const double ms = 1'800'000'000'000.0;
    AccountDetails::Device device;
    device.platform = "linux";
    device.model = "ThinkPad";
    device.lastSeenAt = ms - 2 * 3600e3;
    device.hasSyncKey = true;
    EXPECT_EQ(deviceDetail(device, now), "ThinkPad · seen 2 hours ago");
    // An empty model falls back to the platform name. The last sync lies 86,400,000 ms back, one
    // day, and so reads "yesterday".
    device.model = "";
    device.lastSyncAt = ms - 86400e3;
    device.hasSyncKey = false;
    EXPECT_EQ(deviceDetail(device, now), "linux · seen 2 hours ago · synchronized yesterday · waiting for the "
                                         "encryption key");

    AccountDetails::Passkey passkey;
    passkey.createdAt = ms;
    EXPECT_EQ(passkeyTitle(passkey), "Passkey");
    EXPECT_EQ(passkeyDetail(passkey), "Stored on one device only · Jan 15, 2027");
    passkey.label = "Desk";
    passkey.synced = true;
    EXPECT_EQ(passkeyTitle(passkey), "Desk");
    EXPECT_EQ(passkeyDetail(passkey), "Synchronized by your password manager · Jan 15, 2027");
}

TEST(AccountPanePresenterInput, NamesAreTrimmedOfBlanksOnlyAndKeysReadLoosely) {
    EXPECT_FALSE(canCreateAccount(""));
    EXPECT_FALSE(canCreateAccount(" \t "));
    EXPECT_TRUE(canCreateAccount("  Ada "));
    EXPECT_EQ(trimmedName("\t Ada Lovelace  "), "Ada Lovelace");
    // Spaces and tabs are trimmed, line breaks are not.
    EXPECT_EQ(trimmedName("\nAda\n"), "\nAda\n");

    const auto text = *SyncCrypto::recoveryKeyText(SyncCrypto::newRecoveryKit("user-1"));
    std::string loose;
    // The loose spelling drops the hyphens and lowers the letters. The cast to unsigned char
    // matters because std::tolower is undefined for negative char values.
    for (char ch : text)
        if (ch != '-') loose += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(canRecover(text));
    EXPECT_TRUE(canRecover(loose));
    EXPECT_FALSE(canRecover(""));
    EXPECT_FALSE(canRecover(text.substr(4)));  // without the prefix
}

}  // namespace
