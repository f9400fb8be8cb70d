#include "app/DiagnosticsLog.hpp"
#include "app/ProfileContext.hpp"
#include "flow/FlowStore.hpp"
#include "library/HistoryStore.hpp"
#include "support/ScratchFolder.hpp"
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
    ScratchFolder logFolder{"quarn-nav-log"};

    void SetUp() override { setDiagnosticLogDestination(logFolder / "diagnostics.log"); }
    std::vector<FlowNode> flowNodes(const ProfileContext& context) const { return context.flow->trail().nodes; }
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
    auto nodes = flowNodes(*profile);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].url, "https://example.com/a");
    EXPECT_EQ(nodes[0].title, "After");
    EXPECT_EQ(tab->url()->user(), "user") << "the tab itself still shows what was asked for";
}

// ---------------------------------------------------------------------------
// Flow
// ---------------------------------------------------------------------------

TEST_F(BrowserTabNavigationTest, TheFlowTransitionTable) {
    // Where the committed page lands: a new root, a new child of the opener's
    // page or of the tab's own page, or a visit counted on the page this tab
    // recorded earlier (which only a back or forward step looks for).
    enum class Lands { root, underOpener, underTab, onEarlier };
    const struct {
        const char* name;
        std::optional<FlowTransition> pending;
        bool hasOpener;
        bool openerInTrail;
        bool tabInTrail;
        Lands expected;
    } cases[] = {
        {"typed", FlowTransition::typed(), false, false, true, Lands::root},
        {"link", FlowTransition::link(), false, false, true, Lands::underTab},
        {"back or forward", FlowTransition::revisit(), false, false, true, Lands::onEarlier},
        {"nothing noted", std::nullopt, false, false, true, Lands::underTab},
        {"nothing noted, no page yet", std::nullopt, false, false, false, Lands::root},
        {"first step of a page-opened tab", FlowTransition::link(), true, true, false, Lands::underOpener},
        {"page-opened, nothing noted", std::nullopt, true, true, false, Lands::underOpener},
        {"opened by the window with an address", FlowTransition::typed(), true, true, false, Lands::root},
        {"later steps of an opened tab", FlowTransition::link(), true, true, true, Lands::underTab},
        {"opener not in the trail", FlowTransition::link(), true, false, false, Lands::root},
    };
    const Uuid openerID = Uuid::random();
    const Date earlier = std::chrono::system_clock::now() - std::chrono::hours(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tab = makeTab();
        if (c.hasOpener) tab->openerID = openerID;

        FlowTrail trail;
        FlowNode openerPage{.url = "https://opener.example/", .tabID = openerID, .visitedAt = earlier};
        FlowNode tabPage{.url = "https://example.com/start", .tabID = tab->id, .visitedAt = earlier};
        // A page this tab recorded before, in a journey of its own.
        FlowNode recorded{.url = "https://example.com/page", .tabID = tab->id, .visitedAt = earlier};
        trail.nodes = {openerPage, tabPage, recorded};
        if (c.openerInTrail) trail.cursor[openerID] = openerPage.id;
        if (c.tabInTrail) trail.cursor[tab->id] = tabPage.id;
        profile->flow->save(trail);

        tab->load(url("https://example.com/"), true);
        tab->pendingTransition = c.pending;
        commit(*tab, "https://example.com/page", "Page");
        EXPECT_FALSE(tab->pendingTransition);

        const FlowTrail after = profile->flow->trail();
        const FlowNode* current = after.node(after.cursor.at(tab->id));
        ASSERT_TRUE(current);
        EXPECT_EQ(current->url, "https://example.com/page");
        EXPECT_EQ(current->title, "Page");
        switch (c.expected) {
            case Lands::onEarlier:
                EXPECT_EQ(current->id, recorded.id);
                EXPECT_EQ(current->visits, 2);
                EXPECT_EQ(after.nodes.size(), 3u);
                break;
            case Lands::root: EXPECT_EQ(current->parentID, std::nullopt); break;
            case Lands::underOpener: EXPECT_EQ(current->parentID, openerPage.id); break;
            case Lands::underTab: EXPECT_EQ(current->parentID, tabPage.id); break;
        }
        if (c.expected != Lands::onEarlier) EXPECT_EQ(after.nodes.size(), 4u);
    }
}

TEST_F(BrowserTabNavigationTest, FlowRecordsWebAndSearchAddressesOnlyWhileOn) {
    const struct {
        const char* address;
        bool flowEnabled;
        std::optional<std::string> label;  // nothing: no step
        FlowNode::Kind kind = FlowNode::Kind::page;
    } cases[] = {
        {"https://example.com/", true, "Title"},
        {"zododezozod://results?q=black%20holes", true, "black holes", FlowNode::Kind::search},  // the query names it
        {"file:///tmp/page.html", true, std::nullopt},
        {"data:text/html,hi", true, std::nullopt},
        {"about:blank", true, std::nullopt},
        {"https://example.com/", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + std::string(c.flowEnabled ? "" : " (off)"));
        profile->flow->save(FlowTrail{});
        environment.currentSettings.flowEnabled = c.flowEnabled;
        auto tab = makeTab();
        tab->load(url("https://start.example/"), true);
        tab->pendingTransition = FlowTransition::typed();
        commit(*tab, c.address, "Title");
        pageOf(*tab).currentTitle = "Later";
        tab->syncFromWebView();
        EXPECT_FALSE(tab->pendingTransition) << "taken even when nothing is recorded";
        auto nodes = flowNodes(*profile);
        if (c.label) {
            ASSERT_EQ(nodes.size(), 1u);
            EXPECT_EQ(nodes[0].kind, c.kind);
            // A search step keeps its query; a page follows its title.
            EXPECT_EQ(nodes[0].title, c.kind == FlowNode::Kind::search ? *c.label : "Later");
        } else {
            EXPECT_TRUE(nodes.empty());
        }
    }
}

TEST_F(BrowserTabNavigationTest, APrivateTabRecordsFlowStepsAndTitlesInMemoryButNoHistory) {
    auto privateProfile = profiles.makePrivate();
    auto tab = makeTab(privateProfile);
    commit(*tab, "https://example.com/", "");
    pageOf(*tab).currentTitle = "Later";
    tab->syncFromWebView();
    auto nodes = flowNodes(*privateProfile);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].title, "Later");
    EXPECT_TRUE(flowNodes(*profile).empty());
    EXPECT_FALSE(privateProfile->flow->store.url());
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

TEST_F(BrowserTabNavigationTest, NoAddressFromTheEngineBlanksOnlyAViewThatNeverShowedAPage) {
    // Between two loads the engine may report no address for a moment: a view
    // that has shown a page keeps the tab's address, so the tab is never
    // swapped for its start page in mid-load.
    auto tab = makeTab();
    commit(*tab, "https://example.com/story");
    pageOf(*tab).setLoading(false);
    pageOf(*tab).setURL(std::nullopt);
    platform.clock.runPending();
    EXPECT_EQ(tab->url(), url("https://example.com/story"));
    EXPECT_FALSE(tab->isBlank());
    pageOf(*tab).setURL(url("https://example.com/next"));
    platform.clock.runPending();
    EXPECT_EQ(tab->url(), url("https://example.com/next"));

    // Nor does a results tab whose placeholder never showed: the results page stays.
    auto results = makeTab();
    results->load(url("zododezozod://results?q=deep%20sea"), true);
    pageOf(*results).setURL(url("zododezozod://results?q=deep%20sea"));
    platform.clock.runPending();
    pageOf(*results).setLoading(false);
    pageOf(*results).setURL(std::nullopt);
    platform.clock.runPending();
    EXPECT_EQ(results->url(), url("zododezozod://results?q=deep%20sea"));

    // A first load given up before anything was shown leaves the tab blank again.
    auto fresh = makeTab();
    fresh->load(url("https://example.com/"), true);
    pageOf(*fresh).setURL(url("https://example.com/"));
    platform.clock.runPending();
    ASSERT_FALSE(fresh->isBlank());
    pageOf(*fresh).setLoading(false);
    pageOf(*fresh).setURL(std::nullopt);
    platform.clock.runPending();
    EXPECT_TRUE(fresh->isBlank());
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
