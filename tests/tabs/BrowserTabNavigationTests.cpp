#include "app/DiagnosticsLog.hpp"
#include "app/ProfileContext.hpp"
#include "library/HistoryStore.hpp"
#include "support/ScratchFolder.hpp"
#include "support/flow/FakeFlowTrail.hpp"
#include "support/tabs/FakeEngineEnvironment.hpp"
#include "support/tabs/FakeTabHost.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "support/tabs/TestProfiles.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/BundledPageScripts.hpp"
#include "tabs/FaviconScript.hpp"
#include "tabs/ReaderArticle.hpp"
#include "tabs/SitePermissionStore.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

Url url(const char* text) { return *Url::parse(text); }

using Kind = NavigationEvent::Kind;

class BrowserTabNavigationTest : public ::testing::Test {
protected:
    FakeTabPlatform platform;
    FakeEngineEnvironment environment;
    TestProfiles profiles{platform.clock};
    std::shared_ptr<ProfileContext> profile = profiles.persistent;
    std::shared_ptr<FakeTabHost> host = std::make_shared<FakeTabHost>();
    std::shared_ptr<FakeFlowTrail> flow = std::make_shared<FakeFlowTrail>();
    ScratchFolder logFolder{"quarn-nav-log"};

    void SetUp() override {
        profile->flow = flow;
        setDiagnosticLogDestination(logFolder / "diagnostics.log");
    }
    void TearDown() override { setDiagnosticLogDestination(std::nullopt); }

    std::shared_ptr<BrowserTab> makeTab(std::shared_ptr<ProfileContext> context = nullptr) {
        auto tab = BrowserTab::create(context ? context : profile, environment, platform);
        tab->host = host;
        return tab;
    }
    // A live tab whose view committed `address` with `title`, reported by the engine.
    void commit(BrowserTab& tab, const char* address, std::string title = "") {
        if (!tab.webView()) tab.load(url(address), true);
        auto& page = static_cast<FakeWebPage&>(*tab.webView());
        page.currentURL = url(address);
        page.currentTitle = std::move(title);
        page.report(Kind::committed);
    }
    FakeWebPage& pageOf(const BrowserTab& tab) { return static_cast<FakeWebPage&>(*tab.webView()); }
    std::vector<HistoryEntry> history() {
        profile->history->waitUntilMirrorLoaded();
        return profile->history->listEntries("", 100);
    }
    std::string logText() {
        auto file = logFolder / "diagnostics.log";
        return std::filesystem::exists(file) ? readText(file) : "";
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Commit
// ---------------------------------------------------------------------------

TEST_F(BrowserTabNavigationTest, ACommitWritesHistoryAndAsksForSyncOnlyWhenARowWasWritten) {
    const struct {
        const char* address;
        bool isPrivate;
        size_t rows;
    } cases[] = {
        {"https://example.com/a", false, 1},
        {"http://example.com/b", false, 1},
        {"file:///tmp/page.html", false, 0},  // only http(s) is history
        {"data:text/html,hi", false, 0},
        {"https://example.com/a", true, 0},  // never in a private window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + std::string(c.isPrivate ? " private" : ""));
        TestProfiles fresh{platform.clock};
        profile = c.isPrivate ? fresh.makePrivate() : fresh.persistent;
        environment.syncRequests.clear();
        auto tab = makeTab(profile);
        commit(*tab, c.address, "Title");
        EXPECT_EQ(history().size(), c.rows);
        EXPECT_EQ(environment.syncRequests, c.rows ? std::vector<double>{12.0} : std::vector<double>{});
    }
}

TEST_F(BrowserTabNavigationTest, ARevisitWithinTheHistoryWindowUpdatesTheRowAndStillAsksForSync) {
    auto tab = makeTab();
    commit(*tab, "https://example.com/", "One");
    commit(*tab, "https://example.com/", "One");
    EXPECT_EQ(history().size(), 1u);
    EXPECT_EQ(environment.syncRequests, (std::vector<double>{12.0, 12.0}));
}

TEST_F(BrowserTabNavigationTest, TheRestoredTitleStandsInForTheFirstCommitOnly) {
    auto tab = makeTab();
    tab->url = url("https://example.com/saved");
    tab->title = "Saved";
    tab->restoredTitle = "Saved";
    tab->ensureWebView();
    commit(*tab, "https://example.com/saved");
    EXPECT_EQ(tab->restoredTitle, "");
    commit(*tab, "https://example.com/next");

    std::map<std::string, std::string> titles;
    for (const auto& row : history()) titles[row.url] = row.title;
    EXPECT_EQ(titles, (std::map<std::string, std::string>{{"https://example.com/saved", "Saved"},
                                                          {"https://example.com/next", ""}}))
        << "later commits never use the saved title";
}

TEST_F(BrowserTabNavigationTest, ACommitReappliesTheSitesZoomOrResetsTo1) {
    profile->permissions->setZoom(1.5, "zoomed.example");
    auto tab = makeTab();
    commit(*tab, "https://zoomed.example/");
    EXPECT_DOUBLE_EQ(pageOf(*tab).zoom, 1.5);
    commit(*tab, "https://plain.example/");
    EXPECT_DOUBLE_EQ(pageOf(*tab).zoom, 1.0);
    commit(*tab, "file:///tmp/x.html");  // no host, no stored zoom
    EXPECT_DOUBLE_EQ(pageOf(*tab).zoom, 1.0);
}

TEST_F(BrowserTabNavigationTest, ACommitStartsThePageAfresh) {
    auto tab = makeTab();
    tab->load(url("https://example.com/"), true);
    auto& page = pageOf(*tab);
    page.certificate = CertificateSummary{"example.com", "Issuer", std::nullopt, 2};
    tab->error = PageError{};
    tab->crashed = true;
    tab->readerArticle = std::make_shared<const ReaderArticle>();
    tab->hovered = HoveredLink{url("https://example.com/link"), "Link", {}};
    tab->readingProgress = 0.5;
    tab->isLongPage = true;
    tab->pendingTransition = FlowTransition::typed();

    commit(*tab, "https://example.com/next", "Next");
    EXPECT_FALSE(tab->error());
    EXPECT_FALSE(tab->crashed());
    EXPECT_FALSE(tab->readerArticle());
    EXPECT_EQ(tab->certificate(), page.certificate);
    EXPECT_EQ(tab->url(), url("https://example.com/next"));
    EXPECT_EQ(tab->title(), "Next");
    EXPECT_FALSE(tab->hovered());
    EXPECT_EQ(tab->readingProgress(), 0);
    EXPECT_FALSE(tab->isLongPage());
    EXPECT_FALSE(tab->pendingTransition);

    page.certificate.reset();  // plain http has none
    commit(*tab, "http://example.com/");
    EXPECT_FALSE(tab->certificate());
}

TEST_F(BrowserTabNavigationTest, ACommitWithoutAWebViewDoesNothing) {
    auto tab = makeTab();
    tab->error = PageError{};
    tab->didCommitNavigation();
    EXPECT_TRUE(tab->error());
    EXPECT_TRUE(history().empty());
}

TEST_F(BrowserTabNavigationTest, CredentialsNeverReachHistoryOrFlow) {
    auto tab = makeTab();
    commit(*tab, "https://user:secret@example.com/a", "Before");
    pageOf(*tab).currentTitle = "After";
    tab->syncFromWebView();

    auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, "https://example.com/a");
    EXPECT_EQ(rows[0].title, "After") << "the title update finds the row without credentials";
    ASSERT_EQ(flow->visits.size(), 1u);
    EXPECT_EQ(flow->visits[0].address, "https://example.com/a");
    EXPECT_EQ(tab->url()->user(), "user") << "the tab itself still shows what was asked for";
}

// ---------------------------------------------------------------------------
// Flow
// ---------------------------------------------------------------------------

TEST_F(BrowserTabNavigationTest, TheFlowTransitionTable) {
    const Uuid openerID = Uuid::random();
    const struct {
        const char* name;
        std::optional<FlowTransition> pending;
        bool hasOpener;
        bool openerInTrail;
        bool tabInTrail;
        FlowTransition expected;
    } cases[] = {
        {"typed", FlowTransition::typed(), false, false, false, FlowTransition::typed()},
        {"link", FlowTransition::link(), false, false, false, FlowTransition::link()},
        {"back or forward", FlowTransition::revisit(), false, false, true, FlowTransition::revisit()},
        {"nothing noted", std::nullopt, false, false, false, FlowTransition::link()},
        {"first step of a page-opened tab", FlowTransition::link(), true, true, false, FlowTransition::opened(openerID)},
        {"page-opened, nothing noted", std::nullopt, true, true, false, FlowTransition::opened(openerID)},
        {"opened by the window with an address", FlowTransition::typed(), true, true, false, FlowTransition::typed()},
        {"later steps of an opened tab", FlowTransition::link(), true, true, true, FlowTransition::link()},
        {"opener not in the trail", FlowTransition::link(), true, false, false, FlowTransition::link()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flow->visits.clear();
        flow->cursors.clear();
        auto tab = makeTab();
        if (c.hasOpener) tab->openerID = openerID;
        if (c.openerInTrail) flow->cursors.insert(openerID);
        if (c.tabInTrail) flow->cursors.insert(tab->id);
        tab->load(url("https://example.com/"), true);
        tab->pendingTransition = c.pending;
        commit(*tab, "https://example.com/page", "Page");
        ASSERT_EQ(flow->visits.size(), 1u);
        EXPECT_EQ(flow->visits[0], (FakeFlowTrail::Visit{"https://example.com/page", "Page", tab->id, c.expected}));
        EXPECT_FALSE(tab->pendingTransition);
    }
}

TEST_F(BrowserTabNavigationTest, FlowRecordsWebAndSearchAddressesOnlyWhileOn) {
    const struct {
        const char* address;
        bool flowEnabled;
        std::optional<std::string> label;  // nothing: no step
    } cases[] = {
        {"https://example.com/", true, "Title"},
        {"zododezozod://results?q=black%20holes", true, "black holes"},  // the query names the step
        {"file:///tmp/page.html", true, std::nullopt},
        {"data:text/html,hi", true, std::nullopt},
        {"about:blank", true, std::nullopt},
        {"https://example.com/", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + std::string(c.flowEnabled ? "" : " (off)"));
        flow->visits.clear();
        environment.currentSettings.flowEnabled = c.flowEnabled;
        auto tab = makeTab();
        tab->load(url("https://start.example/"), true);
        tab->pendingTransition = FlowTransition::typed();
        commit(*tab, c.address, "Title");
        EXPECT_FALSE(tab->pendingTransition) << "taken even when nothing is recorded";
        if (c.label) {
            ASSERT_EQ(flow->visits.size(), 1u);
            EXPECT_EQ(flow->visits[0].title, *c.label);
        } else {
            EXPECT_TRUE(flow->visits.empty());
        }
    }
}

TEST_F(BrowserTabNavigationTest, APrivateTabRecordsFlowStepsAndTitlesButNoHistory) {
    auto privateProfile = profiles.makePrivate();
    privateProfile->flow = flow;
    auto tab = makeTab(privateProfile);
    commit(*tab, "https://example.com/", "");
    pageOf(*tab).currentTitle = "Later";
    tab->syncFromWebView();
    EXPECT_EQ(flow->visits.size(), 1u);
    ASSERT_EQ(flow->titles.size(), 1u);
    EXPECT_EQ(flow->titles[0], (std::pair<std::string, Uuid>{"Later", tab->id}));
    EXPECT_TRUE(environment.syncRequests.empty());
}

// ---------------------------------------------------------------------------
// Finish and favicon
// ---------------------------------------------------------------------------

TEST_F(BrowserTabNavigationTest, AFinishedPageGetsItsIconWhileTheTabStaysOnTheHost) {
    auto tab = makeTab();
    commit(*tab, "https://example.com/a");
    auto& page = pageOf(*tab);
    page.report(Kind::finished);
    EXPECT_TRUE(page.scripts.empty()) << "the favicon task waits for the main loop";
    platform.clock.runPending();
    ASSERT_EQ(page.scripts.size(), 1u);
    EXPECT_EQ(page.scripts[0].source, faviconCandidateScript());
    EXPECT_EQ(page.scripts[0].world, PageScript::World::internal);
    page.scripts[0].done("https://cdn.example.net/icon.png");
    ASSERT_EQ(platform.iconRequests.size(), 1u);
    EXPECT_EQ(platform.iconRequests[0].iconURL, "https://cdn.example.net/icon.png");
    EXPECT_EQ(platform.iconRequests[0].host, "example.com");

    auto icon = std::make_shared<FakeImage>(16, 16);
    platform.iconRequests[0].done(icon);
    EXPECT_EQ(tab->favicon(), icon);

    // An icon arriving after the tab moved to another site is dropped.
    page.report(Kind::finished);
    platform.clock.runPending();
    page.scripts[1].done("https://example.com/favicon.ico");
    commit(*tab, "https://other.example/");
    auto late = std::make_shared<FakeImage>(16, 16);
    platform.iconRequests[1].done(late);
    EXPECT_NE(tab->favicon(), late);
}

TEST_F(BrowserTabNavigationTest, APendingIconScriptDoesNotKeepAClosedTabAlive) {
    auto tab = makeTab();
    commit(*tab, "https://example.com/a");
    pageOf(*tab).report(Kind::finished);
    platform.clock.runPending();
    ASSERT_EQ(pageOf(*tab).scripts.size(), 1u);
    auto answer = pageOf(*tab).scripts[0].done;
    std::weak_ptr<BrowserTab> weak = tab;
    tab.reset();
    EXPECT_TRUE(weak.expired()) << "the script's completion must not own the tab";
    answer("https://example.com/favicon.ico");
    EXPECT_TRUE(platform.iconRequests.empty());
}

TEST_F(BrowserTabNavigationTest, NoIconIsFetchedForOtherSchemesOrWithoutAnAnswer) {
    auto tab = makeTab();
    commit(*tab, "file:///tmp/page.html");
    pageOf(*tab).report(Kind::finished);
    platform.clock.runPending();
    EXPECT_TRUE(pageOf(*tab).scripts.empty());

    commit(*tab, "https://example.com/");
    pageOf(*tab).report(Kind::finished);
    platform.clock.runPending();
    ASSERT_EQ(pageOf(*tab).scripts.size(), 1u);
    pageOf(*tab).scripts[0].done(std::nullopt);
    EXPECT_TRUE(platform.iconRequests.empty());

    // A tab gone before the task runs fetches nothing.
    pageOf(*tab).report(Kind::finished);
    auto page = platform.lastPage();
    page->scripts.clear();  // answered requests keep their tab
    tab.reset();
    platform.clock.runPending();
    EXPECT_TRUE(page->scripts.empty());
}

// ---------------------------------------------------------------------------
// Failure and the end of the web process
// ---------------------------------------------------------------------------

TEST_F(BrowserTabNavigationTest, AFailureBeforeCommitShowsTheFailingAddress) {
    auto tab = makeTab();
    commit(*tab, "https://example.com/");
    auto& page = pageOf(*tab);
    page.loading = true;
    const int changesBefore = host->changes;
    EngineError failure{"g-resolver-error-quark", 0, "not found", "https://down.example/x?secret=1"};
    page.report(NavigationEvent{Kind::failed, failure, false});

    ASSERT_TRUE(tab->error());
    EXPECT_EQ(tab->error()->kind, PageError::Kind::hostNotFound);
    EXPECT_EQ(tab->error()->url, url("https://down.example/x?secret=1"));
    EXPECT_EQ(tab->url(), url("https://down.example/x?secret=1"));
    EXPECT_FALSE(tab->isLoading());
    EXPECT_EQ(host->changes, changesBefore + 1);
    EXPECT_NE(logText().find("[navigation] failed https://down.example code=0\n"), std::string::npos) << logText();
}

TEST_F(BrowserTabNavigationTest, AFailureAfterCommitKeepsTheTabsAddress) {
    auto tab = makeTab();
    commit(*tab, "https://example.com/page");
    EngineError failure{"g-io-error-quark", 24, "timed out", "https://example.com/page"};
    pageOf(*tab).report(NavigationEvent{Kind::failed, failure, true});
    ASSERT_TRUE(tab->error());
    EXPECT_EQ(tab->error()->kind, PageError::Kind::timeout);
    EXPECT_EQ(tab->error()->url, url("https://example.com/page"));
    EXPECT_NE(logText().find("[navigation] failed <none> code=24\n"), std::string::npos) << logText();
}

TEST_F(BrowserTabNavigationTest, ACancelledLoadChangesNothing) {
    for (const auto& failure : {EngineError{"WebKitNetworkError", 302, "cancelled", "https://a.example/"},
                                EngineError{"g-io-error-quark", 19, "cancelled", std::nullopt},
                                EngineError{"WebKitPolicyError", 102, "interrupted", "https://a.example/"}}) {
        SCOPED_TRACE(failure.domain);
        auto tab = makeTab();
        commit(*tab, "https://example.com/");
        pageOf(*tab).loading = true;
        tab->isLoading = true;
        const int changes = host->changes;
        pageOf(*tab).report(NavigationEvent{Kind::failed, failure, false});
        EXPECT_FALSE(tab->error());
        EXPECT_EQ(tab->url(), url("https://example.com/"));
        EXPECT_TRUE(tab->isLoading());
        EXPECT_EQ(host->changes, changes);
    }
    EXPECT_EQ(logText(), "");
}

TEST_F(BrowserTabNavigationTest, AStartClearsTheErrorAndFollowsTheView) {
    auto tab = makeTab();
    commit(*tab, "https://example.com/");
    tab->error = PageError{};
    pageOf(*tab).currentURL = url("https://example.com/next");
    pageOf(*tab).loading = true;
    pageOf(*tab).report(Kind::started);
    EXPECT_FALSE(tab->error());
    EXPECT_EQ(tab->url(), url("https://example.com/next"));
    EXPECT_TRUE(tab->isLoading());
}

TEST_F(BrowserTabNavigationTest, TheEndOfTheWebProcessMarksTheTabCrashedUntilReloaded) {
    auto tab = makeTab();
    commit(*tab, "https://user:pw@example.com/private/path");
    tab->isLoading = true;
    const int changes = host->changes;
    pageOf(*tab).report(Kind::processTerminated);
    pageOf(*tab).report(Kind::processTerminated);
    EXPECT_TRUE(tab->crashed());
    EXPECT_EQ(tab->crashCount(), 2);
    EXPECT_FALSE(tab->isLoading());
    EXPECT_EQ(host->changes, changes + 2);
    EXPECT_TRUE(tab->webView()) << "the view is kept";
    const std::string log = logText();
    EXPECT_NE(log.find("[navigation] web content process terminated for https://example.com\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("private"), std::string::npos);

    tab->reload(false);
    EXPECT_FALSE(tab->crashed());
    EXPECT_EQ(tab->crashCount(), 2);
}

TEST_F(BrowserTabNavigationTest, ACrashedTabKeepsItsAddressAndTitleWhenTheEngineForgetsThem) {
    auto tab = makeTab();
    commit(*tab, "https://example.com/story");
    tab->title = "Story";
    pageOf(*tab).report(Kind::processTerminated);
    pageOf(*tab).setTitle("");
    pageOf(*tab).setURL(std::nullopt);
    platform.clock.runPending();
    EXPECT_EQ(tab->url(), url("https://example.com/story"));
    EXPECT_FALSE(tab->isBlank());
    EXPECT_EQ(tab->title(), "Story");

    // The reload loads the address again into the emptied view.
    tab->reload(false);
    ASSERT_FALSE(pageOf(*tab).calls.empty());
    EXPECT_EQ(pageOf(*tab).calls.back(), "load https://example.com/story");
}

// ---------------------------------------------------------------------------
// Reader article and page metadata
// ---------------------------------------------------------------------------

namespace {

std::string articleJSON(size_t paragraphCharacters) {
    Json j = {{"title", "T"}, {"byline", "B"},
              {"blocks", Json::array({{{"kind", "h1"}, {"text", "Head"}},
                                      {{"kind", "p"}, {"text", std::string(paragraphCharacters, 'x')}}})}};
    return j.dump();
}

}  // namespace

TEST_F(BrowserTabNavigationTest, TheReaderRunsItsScriptAndKeepsOnlyReadableArticles) {
    const struct {
        const char* name;
        std::optional<std::string> result;
        bool entered;
    } cases[] = {
        {"readable", articleJSON(600), true},
        {"599 characters", articleJSON(599), false},
        {"no result", std::nullopt, false},
        {"not JSON", "{title:", false},
        {"missing blocks", R"({"title":"T"})", false},
        {"wrong type", R"({"title":1,"blocks":[]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tab = makeTab();
        commit(*tab, "https://example.com/");
        std::optional<bool> answer;
        tab->loadReaderArticle([&](bool entered) { answer = entered; });
        auto& page = pageOf(*tab);
        ASSERT_EQ(page.scripts.size(), 1u);
        EXPECT_EQ(page.scripts[0].source, bundledPageScript("reader.js"));
        EXPECT_EQ(page.scripts[0].world, PageScript::World::internal);
        page.scripts[0].done(c.result);
        EXPECT_EQ(answer, c.entered);
        EXPECT_EQ(tab->readerArticle() != nullptr, c.entered);
        if (c.entered) {
            EXPECT_EQ(tab->readerArticle()->byline, "B");
        }
    }
}

TEST_F(BrowserTabNavigationTest, TheReaderLeavesAShownArticleWithoutRunningTheScript) {
    auto tab = makeTab();
    commit(*tab, "https://example.com/");
    tab->readerArticle = std::make_shared<const ReaderArticle>();
    std::optional<bool> answer;
    tab->loadReaderArticle([&](bool entered) { answer = entered; });
    EXPECT_EQ(answer, true);
    EXPECT_FALSE(tab->readerArticle());
    EXPECT_TRUE(pageOf(*tab).scripts.empty());

    auto blank = makeTab();
    blank->loadReaderArticle([&](bool entered) { answer = entered; });
    EXPECT_EQ(answer, false) << "no web view, no article";
}

TEST_F(BrowserTabNavigationTest, PageMetadataComesFromItsScript) {
    auto tab = makeTab();
    commit(*tab, "https://example.com/");
    std::vector<std::optional<PageMetadata>> answers;
    tab->loadPageMetadata([&](std::optional<PageMetadata> m) { answers.push_back(std::move(m)); });
    tab->loadPageMetadata([&](std::optional<PageMetadata> m) { answers.push_back(std::move(m)); });
    auto& page = pageOf(*tab);
    ASSERT_EQ(page.scripts.size(), 2u);
    EXPECT_EQ(page.scripts[0].source, bundledPageScript("metadata.js"));
    page.scripts[0].done(PageMetadata{.title = "T"}.toJson().dump());
    page.scripts[1].done("[]");
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->title, "T");
    EXPECT_FALSE(answers[1]);
}
