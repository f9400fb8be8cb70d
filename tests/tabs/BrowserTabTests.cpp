#include "app/ProfileContext.hpp"
#include "library/HistoryStore.hpp"
#include "base/I18n.hpp"
#include "support/tabs/FakeEngineEnvironment.hpp"
#include "support/tabs/FakeTabHost.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "support/tabs/TestProfiles.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "tabs/TabCoordinator.hpp"
#include "tabs/UserScriptInstallation.hpp"
#include "tabs/VeruPageScript.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

Url url(const char* text) { return *Url::parse(text); }

class BrowserTabTest : public ::testing::Test {
protected:
    FakeTabPlatform platform;
    FakeEngineEnvironment environment;
    TestProfiles profiles{platform.clock};
    std::shared_ptr<ProfileContext> profile = profiles.persistent;
    std::shared_ptr<FakeTabHost> host = std::make_shared<FakeTabHost>();

    std::shared_ptr<BrowserTab> makeTab(std::shared_ptr<ProfileContext> context = nullptr) {
        auto tab = BrowserTab::create(context ? context : profile, environment, platform);
        tab->host = host;
        return tab;
    }
    // A tab restored from a session: an address and a title, no web view.
    std::shared_ptr<BrowserTab> restoredTab(const char* address, std::optional<Bytes> state = std::nullopt) {
        auto tab = makeTab();
        tab->url = url(address);
        tab->title = "Saved";
        tab->restoredTitle = "Saved";
        tab->savedInteractionState = std::move(state);
        return tab;
    }
    FakeWebPage& page() { return *platform.lastPage(); }
    std::vector<std::string>& log() { return *platform.log; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Making the web view
// ---------------------------------------------------------------------------

TEST_F(BrowserTabTest, ANewTabHasNoWebViewUntilFirstNeed) {
    auto tab = makeTab();
    EXPECT_FALSE(tab->webView());
    EXPECT_TRUE(tab->isBlank());
    EXPECT_FALSE(tab->isSuspended());
    EXPECT_TRUE(platform.pages.empty());

    auto restored = restoredTab("https://example.com/");
    EXPECT_TRUE(restored->isSuspended());
    EXPECT_TRUE(platform.pages.empty());
}

TEST_F(BrowserTabTest, EnsureWebViewCompletesTheConfigurationBeforeMakingTheViewAndLoading) {
    environment.currentSettings.userScriptsEnabled = true;
    environment.currentSettings.customUserAgent = " \tAgent/1.0 \t";
    UserScript script;
    script.source = "run()";
    script.hosts = {"example.com"};
    environment.scripts = {script};

    auto tab = restoredTab("https://example.com/a");
    auto page = tab->ensureWebView();
    ASSERT_TRUE(page);
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "configuration", "searchScheme", "rules removeAll",  // rules before scripts
                         "script internal",                     // the bridge, which stays
                         "script user",                         // then the user scripts
                         "page", "coordinator", "userAgent Agent/1.0", "load https://example.com/a"}));
    EXPECT_EQ(tab->webView(), page);
    EXPECT_EQ(page->pageZoom(), 1.0);
    EXPECT_TRUE(page.get() == &this->page());
    EXPECT_TRUE(this->page().gestures && this->page().magnification && this->page().linkPreview);
    EXPECT_EQ(this->page().coordinator, tab->coordinator);
    EXPECT_EQ(tab->coordinator->tab(), tab);
    EXPECT_EQ(tab->userInitiatedURL, url("https://example.com/a"));
    EXPECT_EQ(this->page().observerCount(), 7u);
    EXPECT_EQ(tab->observations.size(), 7u);
    EXPECT_EQ(tab->scriptController(), platform.configurations.back()->scripts);

    // A second call gives the same view.
    EXPECT_EQ(tab->ensureWebView(), page);
    EXPECT_EQ(platform.pages.size(), 1u);
}

TEST_F(BrowserTabTest, ABlankOrUnsafeUserAgentLeavesTheEnginesOwn) {
    for (const char* setting : {" \t ", "\nAgent\n", "Agent\r\nX-Injected: 1"}) {
        environment.currentSettings.customUserAgent = setting;
        makeTab()->ensureWebView();
        EXPECT_FALSE(page().customUserAgent) << testing::PrintToString(setting);
    }
}

TEST_F(BrowserTabTest, APrivateTabGetsTheBridgeAndRulesButNeverUserScripts) {
    environment.currentSettings.userScriptsEnabled = true;
    UserScript script;
    script.hosts = {"example.com"};
    environment.scripts = {script};

    auto tab = makeTab(profiles.makePrivate());
    tab->ensureWebView();
    const auto& scripts = platform.configurations.back()->scripts->scripts;
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].source, veruPageScript());
    EXPECT_NE(std::find(log().begin(), log().end(), "rules removeAll"), log().end());
    EXPECT_EQ(tab->displayTitle(), tr("Private Tab"));
}

TEST_F(BrowserTabTest, ARolloutGivesShownTabsTheScriptsAtOnceAndTheOthersSliceBySlice) {
    // Five tabs with web views (the fourth closed meanwhile) and one without.
    std::vector<std::shared_ptr<BrowserTab>> tabs;
    std::vector<std::shared_ptr<FakeUserScriptController>> controllers;
    for (int i = 0; i < 5; ++i) {
        tabs.push_back(makeTab());
        tabs.back()->ensureWebView();
        controllers.push_back(platform.configurations.back()->scripts);
    }
    auto withoutView = makeTab();
    UserScript script;
    script.hosts = {"example.com"};
    script.source = "one";
    const auto wanted = userScriptPageScripts(std::vector{script}, true);
    auto hasList = [&](size_t i) { return controllers[i]->scripts == wanted; };

    // A clock that moves 2 ms per reading: a 3 ms slice serves two tabs.
    auto time = UserScriptRollout::Clock::time_point{};
    auto clock = [&] { return time += 2ms; };

    UserScriptRollout rollout;
    rollout.start(wanted, std::vector{tabs[2]}, std::vector{tabs[0], withoutView, tabs[1], tabs[3], tabs[4]});
    EXPECT_TRUE(hasList(2));
    EXPECT_FALSE(hasList(0) || hasList(1) || hasList(3) || hasList(4));

    EXPECT_TRUE(rollout.step(3ms, clock));
    EXPECT_TRUE(hasList(0));
    EXPECT_FALSE(hasList(1)) << "the tab without a view took the second turn";

    // A queued tab brought on screen is served at once, and only once.
    rollout.installNow(*tabs[4]);
    EXPECT_TRUE(hasList(4));
    const size_t scriptsOfTab4 = controllers[4]->scripts.size();

    // A newer list replaces what was queued; a step serves at least one tab,
    // whatever its budget, and the queue ends with a closed tab skipped.
    script.source = "two";
    const auto newer = userScriptPageScripts(std::vector{script}, true);
    rollout.start(newer, std::vector<std::shared_ptr<BrowserTab>>{}, std::vector{tabs[1], tabs[3]});
    tabs[3].reset();
    EXPECT_TRUE(rollout.step(0ms, clock));
    EXPECT_EQ(controllers[1]->scripts, newer);
    EXPECT_FALSE(rollout.step(3ms, clock));
    EXPECT_FALSE(rollout.pending());
    EXPECT_EQ(controllers[0]->scripts, wanted) << "not queued again";
    EXPECT_EQ(controllers[4]->scripts.size(), scriptsOfTab4);
}

TEST_F(BrowserTabTest, AViewForAWindowAPageOpenedLoadsNothingItself) {
    auto configuration = platform.engineConfiguration();
    auto tab = makeTab();
    tab->url = url("https://opened.example/");  // even with an address
    auto page = tab->ensureWebView(configuration);
    ASSERT_TRUE(page);
    EXPECT_EQ(log(), (std::vector<std::string>{"rules removeAll", "script internal", "page",
                                               "coordinator"}));
    EXPECT_TRUE(this->page().calls == (std::vector<std::string>{"coordinator"}));
    EXPECT_FALSE(tab->userInitiatedURL);
    EXPECT_EQ(tab->observations.size(), 7u);
}

TEST_F(BrowserTabTest, RestoringGivesTheSavedStateBackAndFallsBackToTheAddress) {
    auto tab = restoredTab("https://example.com/b", FakeWebPage::stateFor("https://example.com/b"));
    tab->ensureWebView();
    EXPECT_EQ(page().calls, (std::vector<std::string>{"coordinator", "restore url:https://example.com/b"}));
    EXPECT_FALSE(tab->savedInteractionState);
    EXPECT_FALSE(tab->userInitiatedURL);  // restoring is not the user asking

    // A state that leaves the view without an address: the address is loaded,
    // not as asked for by the user.
    Bytes foreign = {'x', 'y'};
    auto other = restoredTab("https://example.com/c", foreign);
    other->ensureWebView();
    EXPECT_EQ(page().calls,
              (std::vector<std::string>{"coordinator", "restore xy", "load https://example.com/c"}));
    EXPECT_FALSE(other->userInitiatedURL);
}

TEST_F(BrowserTabTest, ABlankTabGetsAViewThatLoadsNothing) {
    auto tab = makeTab();
    tab->ensureWebView();
    EXPECT_EQ(page().calls, (std::vector<std::string>{"coordinator"}));
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

TEST_F(BrowserTabTest, LoadWithoutAViewMakesItAndCountsAsAskedForByTheUser) {
    auto tab = restoredTab("https://old.example/", FakeWebPage::stateFor("https://old.example/"));
    tab->error = PageError{url("https://old.example/"), PageError::Kind::timeout, 0, "", ""};
    tab->crashed = true;
    tab->notice = TabNotice{Uuid::random(), "hand.raised", "Blocked", TabNotice::None{}};

    tab->load(url("https://new.example/"), false);
    EXPECT_FALSE(tab->error());
    EXPECT_FALSE(tab->crashed());
    EXPECT_FALSE(tab->notice());
    EXPECT_EQ(tab->url(), url("https://new.example/"));
    // The saved page is dropped, not restored.
    EXPECT_EQ(page().calls, (std::vector<std::string>{"coordinator", "load https://new.example/"}));
    EXPECT_EQ(tab->userInitiatedURL, url("https://new.example/"));
}

TEST_F(BrowserTabTest, LoadInALiveViewMarksOnlyWhatTheUserAskedFor) {
    auto tab = makeTab();
    tab->ensureWebView();
    tab->load(url("https://a.example/"), false);
    EXPECT_FALSE(tab->userInitiatedURL);
    tab->load(url("https://b.example/"), true);
    EXPECT_EQ(tab->userInitiatedURL, url("https://b.example/"));
    EXPECT_EQ(page().calls, (std::vector<std::string>{"coordinator", "load https://a.example/", "load https://b.example/"}));
}

TEST_F(BrowserTabTest, AFileIsLoadedWithReadAccessToItselfOnly) {
    auto tab = makeTab();
    tab->load(url("file:///home/user/page.html"), true);
    EXPECT_EQ(page().calls.back(), "loadFile file:///home/user/page.html read file:///home/user/page.html");
}

TEST_F(BrowserTabTest, ReloadRetriesOrReloadsAsTheErrorSays) {
    auto tab = makeTab();
    tab->load(url("https://example.com/"), true);
    tab->userInitiatedURL.reset();

    // Another kind of error with an address: that address again, as asked for.
    tab->error = PageError{url("https://failed.example/"), PageError::Kind::timeout, 0, "", ""};
    tab->crashed = true;
    tab->reload(false);
    EXPECT_EQ(page().calls.back(), "load https://failed.example/");
    EXPECT_EQ(tab->userInitiatedURL, url("https://failed.example/"));
    EXPECT_FALSE(tab->error());
    EXPECT_FALSE(tab->crashed());

    // A blocked address is not retried: the view's page is reloaded.
    tab->error = PageError{url("https://blocked.example/"), PageError::Kind::blocked, 0, "", ""};
    tab->reload(true);
    EXPECT_EQ(page().calls.back(), "reloadFromOrigin");
    EXPECT_FALSE(tab->error());

    // A blocked error while the view has no address: the tab's address is loaded.
    page().currentURL.reset();
    tab->error = PageError{url("https://blocked.example/"), PageError::Kind::blocked, 0, "", ""};
    tab->reload(false);
    EXPECT_EQ(page().calls.back(), "load https://example.com/");
    EXPECT_FALSE(tab->error());

    tab->reload(false);
    EXPECT_EQ(page().calls.back(), "reload");
}

TEST_F(BrowserTabTest, ReloadOfASuspendedTabBringsItsViewBack) {
    auto tab = restoredTab("https://example.com/", FakeWebPage::stateFor("https://example.com/"));
    tab->reload(false);
    ASSERT_TRUE(tab->webView());
    EXPECT_EQ(page().calls, (std::vector<std::string>{"coordinator", "restore url:https://example.com/", "reload"}));
}

// ---------------------------------------------------------------------------
// Following the web view
// ---------------------------------------------------------------------------

TEST_F(BrowserTabTest, EngineNotificationsReachTheModelOnlyThroughTheMainLoop) {
    auto tab = makeTab();
    tab->ensureWebView();
    page().setTitle("Hello");
    page().setLoading(true);
    EXPECT_EQ(tab->title(), "");  // not yet
    EXPECT_EQ(platform.clock.pendingCount(), 2u);
    platform.clock.runPending();
    EXPECT_EQ(tab->title(), "Hello");
    EXPECT_TRUE(tab->isLoading());
    EXPECT_EQ(host->changes, 2);  // each run tells the window

    // A notification after the tab is gone is harmless.
    page().setTitle("Later");
    std::weak_ptr<BrowserTab> weak = tab;
    auto keep = platform.lastPage();
    tab.reset();
    EXPECT_TRUE(weak.expired());
    platform.clock.runPending();
}

TEST_F(BrowserTabTest, TheTitleStaysWhileAPageLoadsWithoutOne) {
    auto tab = restoredTab("https://example.com/", FakeWebPage::stateFor("https://example.com/"));
    tab->ensureWebView();
    page().loading = true;
    page().currentTitle = "";
    tab->syncFromWebView();
    EXPECT_EQ(tab->title(), "Saved");

    page().loading = false;
    tab->syncFromWebView();
    EXPECT_EQ(tab->title(), "");
    EXPECT_EQ(tab->displayTitle(), "example.com");
}

TEST_F(BrowserTabTest, ANewTitleIsWrittenToHistory) {
    auto tab = makeTab();
    tab->load(url("https://example.com/"), true);
    profile->history->recordVisit(url("https://example.com/"), "", std::chrono::system_clock::now());
    profile->history->waitUntilMirrorLoaded();
    page().currentTitle = "Example Domain";
    tab->syncFromWebView();
    auto entries = profile->history->listEntries("", 10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].title, "Example Domain");
}

TEST_F(BrowserTabTest, AFailedLoadKeepsItsAddressOnScreen) {
    auto tab = makeTab();
    tab->load(url("https://down.example/"), true);
    tab->syncFromWebView();
    page().currentURL.reset();
    page().loading = false;
    tab->error = PageError{url("https://down.example/"), PageError::Kind::hostNotFound, 0, "", ""};
    tab->syncFromWebView();
    EXPECT_EQ(tab->url(), url("https://down.example/"));

    // Loading, or no error: the missing address is taken.
    tab->error = std::nullopt;
    page().loading = true;
    tab->syncFromWebView();
    EXPECT_EQ(tab->url(), url("https://down.example/"));
    page().loading = false;
    tab->syncFromWebView();
    EXPECT_FALSE(tab->url());
    EXPECT_TRUE(tab->warnings().empty());
}

TEST_F(BrowserTabTest, TheIconChangesWithTheHostAndWarningsWithTheAddress) {
    auto cached = std::make_shared<FakeImage>(16, 16);
    platform.icons["b.example"] = cached;
    auto tab = makeTab();
    tab->load(url("https://a.example/"), true);
    auto own = std::make_shared<FakeImage>(16, 16);
    tab->favicon = own;

    page().currentURL = url("https://a.example/other");  // same host keeps it
    tab->syncFromWebView();
    EXPECT_EQ(tab->favicon(), own);

    page().currentURL = url("https://b.example/");  // the cached icon of the new host
    tab->syncFromWebView();
    EXPECT_EQ(tab->favicon(), cached);

    page().currentURL = url("http://user:pw@c.example/");  // no cached icon: none
    tab->syncFromWebView();
    EXPECT_FALSE(tab->favicon());
    EXPECT_EQ(tab->warnings(), (std::vector<URLWarning>{URLWarning::embeddedCredentials, URLWarning::insecureTransport}));
}

TEST_F(BrowserTabTest, ProgressMovesInVisibleSteps) {
    auto tab = makeTab();
    tab->ensureWebView();
    struct Step {
        double engine;
        double shown;
    } steps[] = {{0.005, 0}, {0.011, 0.011}, {0.02, 0.011}, {0.0215, 0.0215}, {0.5, 0.5}, {1.0, 1.0}, {0.1, 0.1}};
    for (auto step : steps) {
        page().progressValue = step.engine;
        tab->syncFromWebView();
        EXPECT_DOUBLE_EQ(tab->progress(), step.shown) << step.engine;
    }
}

TEST_F(BrowserTabTest, SecurityFollowsTheAddressAndContent) {
    auto tab = makeTab();
    tab->load(url("https://example.com/"), true);
    tab->syncFromWebView();
    EXPECT_EQ(tab->security(), SecurityState::secure);
    page().onlySecureContent = false;
    tab->syncFromWebView();
    EXPECT_EQ(tab->security(), SecurityState::mixed);

    // A search results address: no security, its query as title, no icon.
    tab->favicon = std::make_shared<FakeImage>(16, 16);
    page().currentURL = url("zododezozod://results?q=black%20holes");
    tab->syncFromWebView();
    EXPECT_EQ(tab->security(), SecurityState::none);
    EXPECT_EQ(tab->displayTitle(), "black holes");
    EXPECT_FALSE(tab->favicon());
}

TEST_F(BrowserTabTest, BackAndForwardFollowTheView) {
    auto tab = makeTab();
    tab->ensureWebView();
    page().back = true;
    page().notify(WebPage::Observed::canGoBack);
    platform.clock.runPending();
    EXPECT_TRUE(tab->canGoBack());
    EXPECT_FALSE(tab->canGoForward());
}

// ---------------------------------------------------------------------------
// Zoom
// ---------------------------------------------------------------------------

TEST_F(BrowserTabTest, ZoomIsClampedAndRememberedPerSite) {
    auto tab = makeTab();
    tab->load(url("https://www.example.com/page"), true);
    struct Case {
        double asked;
        double applied;
        std::optional<double> stored;
    } cases[] = {{0.1, 0.3, 0.3}, {7, 5.0, 5.0}, {1.25, 1.25, 1.25}, {1.0, 1.0, std::nullopt}, {1.0005, 1.0005, std::nullopt}};
    for (auto c : cases) {
        tab->setPageZoom(c.asked);
        EXPECT_DOUBLE_EQ(page().zoom, c.applied) << c.asked;
        EXPECT_EQ(profile->permissions->zoom("example.com"), c.stored) << c.asked;
    }

    // Without a web view only the site remembers; without a host nothing is stored.
    auto suspended = restoredTab("https://other.example/");
    suspended->setPageZoom(2);
    EXPECT_EQ(profile->permissions->zoom("other.example"), 2.0);
    auto blank = makeTab();
    blank->setPageZoom(2);
    EXPECT_TRUE(profile->permissions->store().cached().size() == 1u);
}

// ---------------------------------------------------------------------------
// Snapshots, suspension, tear-down
// ---------------------------------------------------------------------------

TEST_F(BrowserTabTest, SnapshotsKeepInteractionStatesUpToTwoMillionBytes) {
    auto tab = restoredTab("https://example.com/");
    tab->isPinned = true;
    tab->groupID = Uuid::random();
    tab->openerID = Uuid::random();

    tab->savedInteractionState = Bytes(2'000'000, 7);
    auto snapshot = tab->makeSnapshot();
    EXPECT_EQ(snapshot.id, tab->id);
    EXPECT_EQ(snapshot.url, "https://example.com/");
    EXPECT_EQ(snapshot.title, "Saved");
    EXPECT_TRUE(snapshot.isPinned);
    EXPECT_EQ(snapshot.groupID, tab->groupID());
    EXPECT_EQ(snapshot.openerID, tab->openerID());
    ASSERT_TRUE(snapshot.interactionState);
    EXPECT_EQ(snapshot.interactionState->size(), 2'000'000u);

    tab->savedInteractionState = Bytes(2'000'001, 7);
    EXPECT_FALSE(tab->makeSnapshot().interactionState);

    // A live view's state wins over the saved one; without bytes the saved one is used.
    tab->savedInteractionState = Bytes{1};
    tab->load(url("https://example.com/"), false);
    tab->savedInteractionState = Bytes{1};
    page().state = Bytes{2};
    EXPECT_EQ(tab->makeSnapshot().interactionState, Bytes{2});
    page().state.reset();
    EXPECT_EQ(tab->makeSnapshot().interactionState, Bytes{1});

    auto blank = makeTab();
    EXPECT_FALSE(blank->makeSnapshot().url);
}

TEST_F(BrowserTabTest, SnapshotsKeepNoUserNameOrPassword) {
    const BackForwardItem clean{"A", "https://example.com/a", -1};
    const BackForwardItem withCredentials{"B", "https://alice:secret@example.com/b", 1};
    // The page's state bytes never mention the credentials here: the engine's
    // own back/forward list alone decides.
    const Bytes opaque{1, 2, 3};
    struct Case {
        const char* what;
        const char* address;
        std::vector<BackForwardItem> back, forward;
        bool stateKept;
    } cases[] = {
        {"clean page and history", "https://example.com/c", {clean}, {}, true},
        {"the page itself", "https://alice:secret@example.com/c", {clean}, {}, false},
        {"only a user name", "https://alice@example.com/c", {}, {}, false},
        {"an entry behind", "https://example.com/c", {clean, withCredentials}, {}, false},
        {"an entry ahead", "https://example.com/c", {}, {clean, withCredentials}, false},
    };
    for (const auto& c : cases) {
        auto tab = makeTab();
        tab->load(url(c.address), true);
        page().setURL(url(c.address));
        page().backItems = c.back;
        page().forwardItems = c.forward;
        page().state = opaque;
        tab->syncFromWebView();

        const auto snapshot = tab->makeSnapshot();
        EXPECT_EQ(snapshot.url, "https://example.com/c") << c.what;
        EXPECT_EQ(snapshot.interactionState.has_value(), c.stateKept) << c.what;
    }

    // Without a web view the saved state itself is looked at.
    auto suspended = restoredTab("https://example.com/c",
                                 FakeWebPage::stateFor("https://alice:secret@example.com/b"));
    EXPECT_FALSE(suspended->makeSnapshot().interactionState);
    auto asleep = restoredTab("https://example.com/c", FakeWebPage::stateFor("https://example.com/b"));
    EXPECT_EQ(asleep->makeSnapshot().interactionState, FakeWebPage::stateFor("https://example.com/b"));
}

TEST_F(BrowserTabTest, SuspendKeepsThePageAndRestoreBringsItBack) {
    auto tab = makeTab();
    tab->load(url("https://example.com/b"), true);
    page().state = FakeWebPage::stateFor("https://example.com/b");
    page().currentTitle = "B";
    page().loading = false;
    tab->syncFromWebView();
    auto first = platform.lastPage();

    tab->suspend();
    EXPECT_FALSE(tab->webView());
    EXPECT_TRUE(tab->isSuspended());
    EXPECT_EQ(tab->title(), "B");
    EXPECT_EQ(tab->url(), url("https://example.com/b"));
    EXPECT_EQ(tab->savedInteractionState, FakeWebPage::stateFor("https://example.com/b"));
    EXPECT_EQ(first->observerCount(), 0u);
    EXPECT_EQ(first->calls, (std::vector<std::string>{"coordinator", "load https://example.com/b", "stop",
                                                      "coordinator none", "removeFromParent"}));

    tab->ensureWebView();
    EXPECT_NE(platform.lastPage(), first);
    EXPECT_EQ(page().calls, (std::vector<std::string>{"coordinator", "restore url:https://example.com/b"}));
    EXPECT_TRUE(page().back);
}

TEST_F(BrowserTabTest, SuspendDoesNothingWhileLoadingBlankOrAsking) {
    auto loading = makeTab();
    loading->load(url("https://example.com/"), true);
    loading->isLoading = true;
    loading->suspend();
    EXPECT_TRUE(loading->webView());

    auto blank = makeTab();
    blank->ensureWebView();
    blank->suspend();
    EXPECT_TRUE(blank->webView());

    auto asking = makeTab();
    asking->load(url("https://example.com/"), true);
    asking->permissionPrompt = PermissionPrompt{Uuid::random(), "example.com", {SitePermission::camera}, [](bool, bool) {}};
    asking->suspend();
    EXPECT_TRUE(asking->webView());
}

TEST_F(BrowserTabTest, SuspendWithoutBytesKeepsNoState) {
    auto tab = makeTab();
    tab->load(url("https://example.com/"), true);
    tab->savedInteractionState = Bytes{9};
    page().state.reset();
    tab->suspend();
    EXPECT_FALSE(tab->savedInteractionState);
}

TEST_F(BrowserTabTest, TearingDownAnswersAPendingPromptWithDeny) {
    auto tab = makeTab();
    tab->load(url("https://example.com/"), true);
    std::vector<std::pair<bool, bool>> answers;
    int notifications = 0;
    tab->permissionPrompt.observe([&](const auto&) { ++notifications; });
    tab->permissionPrompt =
        PermissionPrompt{Uuid::random(), "example.com", {SitePermission::camera, SitePermission::microphone},
                         [&](bool allow, bool remember) { answers.emplace_back(allow, remember); }};
    tab->hovered = makeHoveredLink(Json{{"href", "https://example.com/x"}});
    tab->isLoading = true;
    tab->progress = 0.5;

    tab->tearDownWebView();
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_FALSE(tab->permissionPrompt());
    EXPECT_EQ(notifications, 2);
    EXPECT_FALSE(tab->webView());
    EXPECT_FALSE(tab->coordinator);
    EXPECT_FALSE(tab->hovered());
    EXPECT_FALSE(tab->isLoading());
    EXPECT_EQ(tab->progress(), 0);
    EXPECT_TRUE(tab->observations.empty());
    EXPECT_EQ(tab->url(), url("https://example.com/"));
}

TEST_F(BrowserTabTest, ResetMakesTheTabBlankButKeepsItsPlace) {
    auto tab = makeTab();
    tab->load(url("https://example.com/"), true);
    tab->title = "Example";
    tab->isPinned = true;
    auto thumbnail = std::make_shared<FakeImage>(320, 200);
    tab->thumbnail = thumbnail;
    tab->crashCount = 2;
    tab->canGoBack = true;
    tab->certificate = CertificateSummary{"example.com", "CA", std::nullopt, 2};
    tab->security = SecurityState::secure;
    const int before = host->changes;

    tab->reset();
    EXPECT_TRUE(tab->isBlank());
    EXPECT_FALSE(tab->isSuspended());
    EXPECT_FALSE(tab->webView());
    EXPECT_EQ(tab->title(), "");
    EXPECT_EQ(tab->security(), SecurityState::none);
    EXPECT_FALSE(tab->certificate());
    EXPECT_FALSE(tab->canGoBack());
    EXPECT_TRUE(tab->isPinned());
    EXPECT_EQ(tab->thumbnail(), thumbnail);
    EXPECT_EQ(tab->crashCount(), 2);
    EXPECT_EQ(host->changes, before + 1);
    EXPECT_EQ(tab->displayTitle(), tr("New Tab"));
}

TEST_F(BrowserTabTest, ATabWithoutAWindowSkipsReports) {
    auto tab = makeTab();
    host.reset();
    tab->ensureWebView();
    tab->syncFromWebView();
    tab->reset();
    SUCCEED();
}

// ---------------------------------------------------------------------------
// Page services
// ---------------------------------------------------------------------------

TEST_F(BrowserTabTest, FindNeedsAViewAndText) {
    auto tab = makeTab();
    std::vector<bool> results;
    auto collect = [&](bool found) { results.push_back(found); };
    tab->find("word", false, collect);  // no view
    tab->load(url("https://example.com/"), true);
    tab->find("", false, collect);  // no text: no search
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_TRUE(page().finds.empty());

    tab->find("word", true, collect);
    ASSERT_EQ(page().finds.size(), 1u);
    EXPECT_TRUE(page().finds[0].backwards);
    page().finds[0].done(true);
    EXPECT_EQ(results.back(), true);
}

TEST_F(BrowserTabTest, PageScriptsRunInTheInternalWorld) {
    auto tab = makeTab();
    std::vector<std::optional<std::string>> results;
    tab->evaluatePageScript("document.title", [&](auto result) { results.push_back(result); });
    EXPECT_EQ(results, (std::vector<std::optional<std::string>>{std::nullopt}));

    tab->load(url("https://example.com/"), true);
    tab->evaluatePageScript("document.title", [&](auto result) { results.push_back(result); });
    ASSERT_EQ(page().scripts.size(), 1u);
    EXPECT_EQ(page().scripts[0].world, PageScript::World::internal);
    page().scripts[0].done("Example");
    EXPECT_EQ(results.back(), "Example");
}

TEST_F(BrowserTabTest, ThumbnailsAre320WideAndOnlyForViewsInAWindow) {
    auto tab = makeTab();
    tab->captureThumbnail();  // no view: nothing
    tab->load(url("https://example.com/"), true);
    page().inWindow = false;
    tab->captureThumbnail();
    page().inWindow = true;
    page().viewWidth = 10;
    tab->captureThumbnail();
    EXPECT_TRUE(page().snapshots.empty());

    page().viewWidth = 11;
    tab->captureThumbnail();
    ASSERT_EQ(page().snapshots.size(), 1u);
    EXPECT_EQ(page().snapshots[0].width, 320);

    auto image = std::make_shared<FakeImage>(320, 240);
    page().snapshots[0].done(image);
    EXPECT_FALSE(tab->thumbnail());  // stored by a main-loop task
    platform.clock.runPending();
    EXPECT_EQ(tab->thumbnail(), image);

    // A failed snapshot keeps the old thumbnail; a tab gone in between is left alone.
    tab->captureThumbnail();
    page().snapshots[1].done(nullptr);
    platform.clock.runPending();
    EXPECT_EQ(tab->thumbnail(), image);
    tab->captureThumbnail();
    auto pending = page().snapshots[2].done;
    auto keep = platform.lastPage();
    tab.reset();
    pending(std::make_shared<FakeImage>(320, 240));
    platform.clock.runPending();
}

// ---------------------------------------------------------------------------
// What the user does in the page
// ---------------------------------------------------------------------------

TEST_F(BrowserTabTest, HoverMessagesSetTheHoveredLinkOnlyWhenItChanges) {
    auto tab = makeTab();
    int notifications = 0;
    tab->hovered.observe([&](const auto&) { ++notifications; });
    Json hover = {{"t", "hover"}, {"href", "https://example.com/a"}, {"text", "A"}, {"x", 10}, {"y", 10},
                  {"w", 50},      {"h", 10},                         {"vw", 100},   {"vh", 100}, {"alt", false}};
    tab->handlePageMessage(hover);
    tab->handlePageMessage(hover);
    EXPECT_EQ(notifications, 1);
    ASSERT_TRUE(tab->hovered());
    EXPECT_EQ(tab->hovered()->text, "A");

    hover["alt"] = true;
    tab->handlePageMessage(hover);
    EXPECT_TRUE(tab->hovered()->optionHeld);

    tab->handlePageMessage(Json{{"t", "hover"}, {"href", ""}});
    EXPECT_FALSE(tab->hovered());
    tab->handlePageMessage(Json{{"t", "hover"}, {"href", "javascript:void(0)"}});
    EXPECT_EQ(notifications, 3);

    // Unknown or missing types and other bodies are dropped.
    tab->handlePageMessage(hover);
    for (Json ignored : {Json{{"href", "https://x.example/"}}, Json{{"t", 1}}, Json{{"t", "other"}}, Json("hover")})
        tab->handlePageMessage(ignored);
    EXPECT_EQ(tab->hovered()->url, url("https://example.com/a"));
}

TEST_F(BrowserTabTest, ScrollMessagesMoveReadingProgressInVisibleSteps) {
    auto tab = makeTab();
    struct Step {
        Json body;
        double progress;
        bool isLong;
    } steps[] = {
        {{{"t", "scroll"}, {"p", 0.5}, {"y", 400}, {"tall", true}}, 0.5, true},
        {{{"t", "scroll"}, {"p", 0.5025}, {"tall", true}}, 0.5, true},  // too small a step to show
        {{{"t", "scroll"}, {"p", 0.504}, {"tall", true}}, 0.504, true},
        {{{"t", "scroll"}, {"p", 1.7}, {"tall", "yes"}}, 1.0, false},     // clamped; "tall" not a Bool
        {{{"t", "scroll"}, {"p", 0.999}}, 1.0, false},
        {{{"t", "scroll"}, {"p", "half"}}, 0.0, false},                  // not a number: 0
        {{{"t", "scroll"}, {"p", -3}, {"tall", true}}, 0.0, true},
    };
    for (const auto& step : steps) {
        tab->handlePageMessage(step.body);
        EXPECT_DOUBLE_EQ(tab->readingProgress(), step.progress) << step.body.dump();
        EXPECT_EQ(tab->isLongPage(), step.isLong) << step.body.dump();
    }
}

TEST_F(BrowserTabTest, PressesGiveARecentPointForTheSameHost) {
    auto tab = makeTab();
    EXPECT_FALSE(tab->recentPressPoint(std::nullopt));
    tab->handlePageMessage(Json{{"t", "press"}, {"href", "mailto:a@example.com"}, {"x", 1}, {"y", 1}});
    EXPECT_FALSE(tab->lastPress);

    tab->handlePageMessage(
        Json{{"t", "press"}, {"href", "https://example.com/a"}, {"x", 300}, {"y", 150}, {"vw", 600}, {"vh", 300}});
    ASSERT_TRUE(tab->lastPress);
    EXPECT_EQ(tab->lastPress->point, (Point{0.5, 0.5}));

    platform.clock.advance(1s);
    EXPECT_EQ(tab->recentPressPoint(std::nullopt), (Point{0.5, 0.5}));
    EXPECT_EQ(tab->recentPressPoint(url("https://example.com/a")), (Point{0.5, 0.5}));
    EXPECT_EQ(tab->recentPressPoint(url("https://example.com/other")), (Point{0.5, 0.5}));
    EXPECT_FALSE(tab->recentPressPoint(url("https://elsewhere.example/a")));

    platform.clock.advance(499ms);
    EXPECT_TRUE(tab->recentPressPoint(std::nullopt));
    platform.clock.advance(1ms);  // 1.5 s old
    EXPECT_FALSE(tab->recentPressPoint(std::nullopt));
    EXPECT_TRUE(tab->lastPress);
}

TEST_F(BrowserTabTest, UserInitiatedNavigationsAreRecognisedOnce) {
    auto tab = makeTab();
    EXPECT_FALSE(tab->isUserInitiated(url("https://example.com/")));

    // The typed address, then a redirect to another host: only the first counts.
    tab->userInitiatedURL = url("http://example.com/");
    EXPECT_TRUE(tab->isUserInitiated(url("http://example.com/")));
    EXPECT_FALSE(tab->isUserInitiated(url("https://www.example.net/")));

    // Same host and path (an upgrade to https, a new query) counts; another path waits.
    tab->userInitiatedURL = url("http://example.com/docs?a=1");
    EXPECT_FALSE(tab->isUserInitiated(url("https://example.com/other")));
    EXPECT_TRUE(tab->userInitiatedURL);
    EXPECT_TRUE(tab->isUserInitiated(url("https://example.com/docs?a=2")));
    EXPECT_FALSE(tab->userInitiatedURL);

    // Search addresses must match exactly.
    tab->userInitiatedURL = url("zododezozod://results?q=a");
    EXPECT_FALSE(tab->isUserInitiated(url("zododezozod://results?q=b")));
    EXPECT_TRUE(tab->isUserInitiated(url("zododezozod://results?q=a")));
}

TEST_F(BrowserTabTest, DisplayTitleFallsBackInOrder) {
    auto tab = makeTab();
    EXPECT_EQ(tab->displayTitle(), tr("New Tab"));
    tab->url = url("https://example.com/x");
    EXPECT_EQ(tab->displayTitle(), "example.com");
    tab->title = "Page";
    EXPECT_EQ(tab->displayTitle(), "Page");
    tab->url = url("zododezozod://results?q=cats&type=images");
    EXPECT_EQ(tab->displayTitle(), "cats");
    tab->title = "";
    tab->url = url("data:text/plain,hi");
    EXPECT_EQ(tab->displayTitle(), "data:text/plain,hi");
}
