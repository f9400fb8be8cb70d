/*
 * Drives a browser window through its Portal features: the overlay, sending the visible tabs to
 * other devices, and opening tabs that other devices hand over. A test arranges tabs and account
 * state, calls the window or the host object it makes, then reads what the fake environment
 * recorded in its sent and cleared lists, along with the toast and overlay. The fixture starts
 * signed in, because sending depends on it. Showing Portal is a toggle, so a test has to know the
 * overlay is closed before it asks for it.
 */
#include "search/SearchResultsAddress.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/BrowserTab.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// A tab without an address becomes a placeholder and is not skipped, so a stray blank tab makes a
// comparison fail instead of going unnoticed.
std::vector<std::string> addressesOf(const std::vector<std::shared_ptr<BrowserTab>>& tabs) {
    std::vector<std::string> out;
    for (const auto& tab : tabs) out.push_back(tab->url() ? tab->url()->absoluteString() : "(start page)");
    return out;
}

// Keeps the order of the sent list, which lets one comparison check both the filtering and the
// pinned-first order.
std::vector<std::string> urlsOf(const std::vector<RemoteTab>& tabs) {
    std::vector<std::string> out;
    for (const auto& tab : tabs) out.push_back(tab.url);
    return out;
}

// Takes the addresses by value so they can be moved into the item. The identifier is fixed because
// the accepting test looks for the same one in the cleared list, and the device name is what the
// toasts quote.
HandoffItem handoff(std::vector<std::string> urls) {
    HandoffItem item;
    item.id = "H1";
    item.fromDeviceID = "PHONE";
    item.fromDeviceName = "Anna's Phone";
    item.fromPlatform = "ios";
    for (auto& url : urls) item.tabs.push_back({"T", std::move(url)});
    return item;
}

class PortalWindowTest : public CommandTest {
public:
    PortalWindowTest() { env.signedIn = true; }
    // The command toggles, so calling this while Portal is already open would close it and fail
    // the assertion. A failed ASSERT here leaves only this helper; the calling test goes on.
    void showPortal() {
        state->performCommand(CommandID::showPortal);
        ASSERT_EQ(state->veruOverlay(), VeruOverlay::portal);
    }
};

}  // namespace

TEST_F(PortalWindowTest, ShowPortalTogglesTheOverlayButNeverInAPrivateWindow) {
    open("https://a.example/");
    EXPECT_TRUE(state->canPerformCommand(CommandID::showPortal));
    showPortal();
    state->performCommand(CommandID::showPortal);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);

    // The private window is derived from the same profile context, so its privacy is what makes
    // the difference. Both the availability check and the command itself must refuse, since a
    // caller may perform without asking first.
    auto privateWindow = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    EXPECT_FALSE(privateWindow->canPerformCommand(CommandID::showPortal));
    privateWindow->performCommand(CommandID::showPortal);
    EXPECT_EQ(privateWindow->veruOverlay(), VeruOverlay::none);
}

TEST_F(PortalWindowTest, SendingSixtyPagesToEveryDeviceSaysFifty) {
    // All 60 tabs are handed to the environment in opening order, while the toast caps its count:
    // 60 pages give "50 tabs". The limit therefore shows in the message, not in the list passed
    // on.
    for (int i = 0; i < 60; ++i) open("https://example.com/" + std::to_string(i));
    state->sendVisibleTabs(std::nullopt);

    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].tabs.size(), 60u) << "the hub keeps the first 50";
    EXPECT_EQ(env.sent[0].tabs.front().url, "https://example.com/0");
    EXPECT_FALSE(env.sent[0].target.has_value());
    EXPECT_EQ(toast(), "50 tabs sent to your other devices.");
}

TEST_F(PortalWindowTest, PinnedTabsAreSentWithTheActiveWorkspaceAndItsNameButNotOtherWorkspaces) {
    // This tab stays in the first workspace. Adding the next workspace makes that one active,
    // which is what keeps this page out of the sent list.
    open("https://elsewhere.example/");
    state->addWorkspace("Travel");
    open("https://travel.example/");
    // Opened after the travel page but expected ahead of it, because the list follows the visible
    // order, where pinned tabs come first.
    state->togglePin(open("https://pinned.example/"));
    // The file page and the search page after it are visible tabs too, yet neither is sent. Only
    // the two web pages remain, and the toast counts those two.
    open("file:///etc/passwd");
    open(std::string(kSearchScheme) + "://search?q=x");

    PortalDevice phone;
    phone.id = "PHONE";
    phone.name = "Anna's Phone";
    state->sendVisibleTabs(phone);

    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(urlsOf(env.sent[0].tabs), (std::vector<std::string>{"https://pinned.example/", "https://travel.example/"}));
    EXPECT_EQ(env.sent[0].title, "Travel");
    ASSERT_TRUE(env.sent[0].target.has_value());
    EXPECT_EQ(env.sent[0].target->id, "PHONE");
    EXPECT_EQ(toast(), "2 tabs sent to Anna's Phone. They appear there at its next synchronization.");
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none) << "sending does not open or close anything";
}

TEST_F(PortalWindowTest, AWindowWithoutWebPagesOrAccountSendsNothingAndSaysSo) {
    state->openTab(std::nullopt, true, nullptr, nullptr);
    state->sendVisibleTabs(std::nullopt);
    EXPECT_TRUE(env.sent.empty());
    EXPECT_EQ(toast(), "There is no web page to send.");

    // Both halves expect the same text, so the first toast has to be cleared; otherwise the second
    // check would pass on the old message.
    state->toast = std::nullopt;
    open("https://a.example/");
    // The page was opened while signed in, so the window now does hold a web page. Being signed
    // out alone is enough to stop the sending, and the user gets the same message.
    env.signedIn = false;
    state->sendVisibleTabs(std::nullopt);
    EXPECT_TRUE(env.sent.empty());
    EXPECT_EQ(toast(), "There is no web page to send.");
}

TEST_F(PortalWindowTest, APrivateWindowSendsNothingAndCannotSend) {
    auto privateWindow = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    open("https://a.example/", true, privateWindow);
    EXPECT_FALSE(privateWindow->makePortalHost().canSend);
    // Unlike a signed-out window, which explains itself in a toast, a private one stays silent.
    privateWindow->sendVisibleTabs(std::nullopt);
    EXPECT_TRUE(env.sent.empty());
    EXPECT_FALSE(privateWindow->toast().has_value());
    // The normal window serves as the counterpart: it can send while signed in, and a host made
    // after signing out reports that it cannot.
    EXPECT_TRUE(state->makePortalHost().canSend);
    env.signedIn = false;
    EXPECT_FALSE(state->makePortalHost().canSend);
}

TEST_F(PortalWindowTest, AcceptingOpensTheWebAddressesSelectsTheLastClearsClosesAndToasts) {
    open("https://before.example/");
    showPortal();
    // Five addresses go in and three are web addresses. The script and the unreadable text are
    // dropped without disturbing the order of the rest, and the toast counts the three tabs
    // opened, not the five received.
    state->acceptHandoff(handoff({"https://one.example/", "javascript:alert(1)", "https://two.example/",
                                  "not an address", "https://three.example/"}));

    EXPECT_EQ(addressesOf(state->tabs()),
              (std::vector<std::string>{"https://before.example/", "https://one.example/", "https://two.example/",
                                        "https://three.example/"}));
    EXPECT_EQ(state->selectedTab(), state->tabs().back());
    ASSERT_EQ(env.cleared.size(), 1u);
    EXPECT_EQ(env.cleared[0].id, "H1");
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
    EXPECT_EQ(toast(), "3 tabs opened from Anna's Phone");
}

TEST_F(PortalWindowTest, AcceptingWithoutAWebAddressStillClearsClosesAndCountsNone) {
    open("https://before.example/");
    showPortal();
    // The handoff is cleared even though nothing could be opened, so it does not remain waiting.
    // The count is 0 and the earlier tab is still the only one.
    state->acceptHandoff(handoff({"file:///etc/passwd"}));
    EXPECT_EQ(state->tabs().size(), 1u);
    EXPECT_EQ(env.cleared.size(), 1u);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
    EXPECT_EQ(toast(), "0 tabs opened from Anna's Phone");
}

TEST_F(PortalWindowTest, DecliningOnlyClears) {
    open("https://before.example/");
    showPortal();
    // Declining leaves Portal open and shows no toast, in contrast to accepting, which closes it
    // and reports a count.
    state->declineHandoff(handoff({"https://one.example/"}));
    EXPECT_EQ(env.cleared.size(), 1u);
    EXPECT_EQ(state->tabs().size(), 1u);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::portal);
    EXPECT_FALSE(state->toast().has_value());
}

TEST_F(PortalWindowTest, OpeningARemoteTabInTheSelectedTabOrANewOne) {
    open("https://before.example/");
    showPortal();
    // With false the address replaces the page of the selected tab, so the strip still has one
    // entry. With true, further down, a second tab is appended and selected.
    state->openRemoteTab({"Here", "https://here.example/"}, false);
    EXPECT_EQ(addressesOf(state->tabs()), (std::vector<std::string>{"https://here.example/"}));
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);

    showPortal();
    state->openRemoteTab({"New", "https://new.example/"}, true);
    EXPECT_EQ(addressesOf(state->tabs()), (std::vector<std::string>{"https://here.example/", "https://new.example/"}));
    EXPECT_EQ(state->selectedTab(), state->tabs().back());
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
}

TEST_F(PortalWindowTest, OpeningWithNoSelectedTabOpensANewOne) {
    ASSERT_EQ(state->selectedTab(), nullptr);
    // False asks for the selected tab, but there is none, so the address gets a new tab, which is
    // then selected.
    state->openRemoteTab({"Here", "https://here.example/"}, false);
    ASSERT_EQ(state->tabs().size(), 1u);
    EXPECT_EQ(state->selectedTab(), state->tabs().front());
}

TEST_F(PortalWindowTest, OnlyWebAddressesFromOtherDevicesAreOpened) {
    struct Case {
        std::string url;
        bool opened;
    };
    const Case cases[] = {
        {"javascript:alert(document.cookie)", false},
        {"file:///home/user/.ssh/id_ed25519", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {std::string(kSearchScheme) + "://search?q=x", false},
        {"not an address", false},
        {"HTTPS://Upper.example/", true},
        {"http://plain.example/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Each case starts from a newly selected tab at a known address. Tabs pile up from case to
        // case, which is why the later check compares against a count taken inside the loop.
        auto selected = open("https://before.example/");
        showPortal();
        state->openRemoteTab({"T", c.url}, false);
        // The selected tab must have left its starting address exactly when the case is meant to
        // open. The upper-case scheme counts as a web address, so the check ignores letter case.
        EXPECT_EQ(selected->url()->absoluteString() != "https://before.example/", c.opened);
        EXPECT_EQ(state->veruOverlay(), c.opened ? VeruOverlay::none : VeruOverlay::portal)
            << "a refused address leaves Portal open";
        // After a refusal Portal is still open, and the next round's toggle would close it.
        // Closing it here gives every round the same start.
        state->closeOverlay();

        const size_t count = state->tabs().size();
        state->openRemoteTabs({{"T", c.url}});
        EXPECT_EQ(state->tabs().size(), count + (c.opened ? 1 : 0));
    }
}

TEST_F(PortalWindowTest, OpeningAllOpensEachWebAddressSelectingOnlyTheLastAndCloses) {
    open("https://before.example/");
    showPortal();
    std::vector<std::shared_ptr<BrowserTab>> selections;
    // Records the selected tab at each change of the selection. Two pages open but a single entry
    // is expected, so the first page must never be selected on the way.
    auto watch = state->selectedTabID.signalChanged().connect(
        [&](const std::optional<Uuid>&) { selections.push_back(state->selectedTab()); });
    state->openRemoteTabs({{"A", "https://a.example/"}, {"X", "javascript:void(0)"}, {"B", "https://b.example/"}});
    // The lambda refers to a local vector, while the window lives on after the test body.
    // Disconnecting keeps later selection changes from writing to a vector that no longer exists.
    watch.disconnect();
    EXPECT_EQ(addressesOf(state->tabs()),
              (std::vector<std::string>{"https://before.example/", "https://a.example/", "https://b.example/"}));
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0], state->tabs().back());
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
}

TEST_F(PortalWindowTest, TheHostReadsTheAccountAndItsCallbacksDoNothingOnceTheWindowIsGone) {
    env.statusText = "Synchronizing…";
    env.syncing = true;
    env.lastSyncTime = env.now();
    // The account values are read when the host is made, so the fake account has to be filled in
    // first.
    PortalHost host = state->makePortalHost();
    EXPECT_TRUE(host.isSignedIn);
    EXPECT_TRUE(host.isSyncing);
    EXPECT_EQ(host.syncDescription, "Synchronizing…");
    EXPECT_EQ(host.lastSync, env.lastSyncTime);

    open("https://a.example/");
    showPortal();
    host.dismiss();
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
    host.decline(handoff({}));
    EXPECT_EQ(env.cleared.size(), 1u);

    // The environment and the fixture both own the window. Both must let go before the host's
    // callbacks can be tried without it, and the tabs are torn down before that.
    for (auto& window : env.windows) window->tearDownTabs();
    env.windows.clear();
    state.reset();
    // The cleared list already holds one entry from the earlier decline, so staying at one proves
    // that this call did nothing.
    host.decline(handoff({}));
    host.open({"T", "https://a.example/"}, true);
    host.send(std::nullopt);
    EXPECT_EQ(env.cleared.size(), 1u);
    EXPECT_TRUE(env.sent.empty());
}
