/*
 * Tests two commands that act on the site of the selected tab: switching the content blocker for
 * it and clearing its stored data. The site is wider than the host, so a sub-host maps to its
 * registrable domain, while hosts under a shared suffix remain separate sites. Both commands
 * finish asynchronously. The blocker's reload waits for a held rule compilation that a test
 * releases with finish, and clearing waits for the alert's answer and then for the fake clock to
 * advance. Results are read from settings, stores, the toast and the calls recorded on the fake
 * page.
 */
#include "windows/BrowserWindowState.hpp"

#include "library/HistoryStore.hpp"
#include "flow/FlowStore.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/ContentBlockerService.hpp"
#include "tabs/ContentRuleStore.hpp"
#include "tabs/SitePermissionStore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// Carries only an identifier, which is enough for the store to hand back a compiled list without
// compiling anything.
class FakeRuleList : public CompiledRuleList {
public:
    explicit FakeRuleList(std::string identifier) : identifier_(std::move(identifier)) {}
    const std::string& identifier() const override { return identifier_; }

private:
    std::string identifier_;
};

// Compiles only when the test says so.
class HeldRuleStore : public ContentRuleStore {
public:
    std::deque<std::pair<std::string, std::function<void(CompileResult)>>> pending;

    // Keeps the callback and returns without calling it, so a test can look at the state between
    // the request for rules and their arrival.
    void compile(const std::string& identifier, const std::string&, std::function<void(CompileResult)> done) override {
        pending.emplace_back(identifier, std::move(done));
    }
    // Removal succeeds at once, so the only step a test has to release is compilation.
    void remove(const std::string&, std::function<void(bool)> done) override { done(true); }

    void finish() {
        // Needs at least one pending entry. The entry is moved out and popped before its callback
        // runs, so a callback that asks for another compilation finds the queue in order.
        auto [identifier, done] = std::move(pending.front());
        pending.pop_front();
        done(std::make_shared<FakeRuleList>(identifier));
    }
};

class SiteCommandTest : public CommandTest {
protected:
    // Declared before the blocker, which is constructed from it. Tests keep this pointer to reach
    // the pending queue.
    std::shared_ptr<HeldRuleStore> ruleStore = std::make_shared<HeldRuleStore>();
    ContentBlockerService blocker{ruleStore};

    SiteCommandTest() { env.blockerInUse = &blocker; }

    // The context holds its data store by the general type. The cast must succeed, as the result
    // is dereferenced without a check.
    FakeWebsiteDataStore& websiteData() { return *std::dynamic_pointer_cast<FakeWebsiteDataStore>(context->dataStore); }
    std::vector<std::string> reloads(const std::shared_ptr<BrowserTab>& tab) {
        std::vector<std::string> out;
        // Matches by prefix and returns the whole call text, so a comparison with a single
        // "reload" also fails on a second reload or on another call beginning with that word.
        for (const auto& call : page(tab).calls)
            if (call.starts_with("reload")) out.push_back(call);
        return out;
    }
    // One journey through the pages, in this order.
    void saveFlowPages(const std::vector<std::string>& urls) {
        FlowTrail trail;
        for (const auto& address : urls) {
            FlowNode node{.url = address, .title = "", .parentID = std::nullopt, .tabID = Uuid::random()};
            // Each page names the one before it as its parent, forming a single chain. The first
            // has no predecessor, so the check also keeps back() from being called on an empty
            // list.
            if (!trail.nodes.empty()) node.parentID = trail.nodes.back().id;
            trail.nodes.push_back(node);
        }
        context->flow->save(trail);
    }
    std::vector<std::string> flowPages() const {
        std::vector<std::string> out;
        for (const auto& node : context->flow->trail().nodes) out.push_back(node.url);
        return out;
    }
};

}  // namespace

TEST_F(SiteCommandTest, TheBlockerSwitchStoresTheSiteAndRemovesEveryCoveringEntry) {
    struct Case {
        const char* name;
        std::string address;
        std::vector<std::string> before;
        std::vector<std::string> after;
        std::string toast;
    };
    // The first row turns a shop sub-host off: the whole site is stored and the list comes back
    // sorted. In the third row the host, its parent and the site are all listed, and switching on
    // removes all three, since any one left would still cover the page. In the fourth only a
    // sibling sub-host is listed, which does not cover this page, so the switch goes to off and
    // the sibling stays.
    const Case cases[] = {
        {"off on a sub-host stores the site", "https://shop.example.co.uk/", {"zeta.org", "alpha.net"},
         {"alpha.net", "example.co.uk", "zeta.org"}, "Content blocker turned off for example.co.uk."},
        {"on again removes it", "https://shop.example.co.uk/", {"example.co.uk", "zeta.org"}, {"zeta.org"},
         "Content blocker turned on for example.co.uk."},
        {"on removes the sub-host's entry and the site's", "https://a.b.example.com/x",
         {"zeta.org", "a.b.example.com", "example.com", "b.example.com", "other.com"}, {"other.com", "zeta.org"},
         "Content blocker turned on for example.com."},
        {"an entry for another sub-host stays", "https://a.example.com/", {"b.example.com"},
         {"b.example.com", "example.com"}, "Content blocker turned off for example.com."},
        {"a site under a shared suffix is only itself", "https://www.alice.github.io/", {"bob.github.io"},
         {"alice.github.io", "bob.github.io"}, "Content blocker turned off for alice.github.io."},
    };
    for (const auto& c : cases) {
        // Each row replaces the whole list, so no row sees what the previous one left behind.
        env.currentSettings.blockerDisabledHosts = c.before;
        auto tab = open(c.address);
        state->performCommand(CommandID::toggleBlockerForSite);
        EXPECT_EQ(env.currentSettings.blockerDisabledHosts, c.after) << c.name;
        EXPECT_EQ(toast(), c.toast) << c.name;
        // Every switch leaves a held compilation. Dropping it keeps its callback from running for
        // a row that is already over.
        ruleStore->pending.clear();
    }
}

TEST_F(SiteCommandTest, TheTabReloadsOnceTheRulesAreCompiled) {
    auto tab = open("https://www.example.com/");
    // Drops the calls made while opening the page, so that only what the command causes is
    // counted.
    page(tab).calls.clear();
    state->performCommand(CommandID::toggleBlockerForSite);
    // The setting is stored at once and one compilation is requested. The page must not reload
    // yet, because it would load under the old rules.
    ASSERT_EQ(env.storedSettings.size(), 1u);
    EXPECT_EQ(env.storedSettings[0].blockerDisabledHosts, std::vector<std::string>{"example.com"});
    ASSERT_EQ(ruleStore->pending.size(), 1u);
    EXPECT_TRUE(reloads(tab).empty()) << "not before the rules are in force";

    // The tab that was selected reloads, even when another one is in front by now.
    open("https://other.example/");
    ruleStore->finish();
    // Finishing the compilation does not complete the reload by itself; advancing the clock runs
    // the work scheduled after it.
    env.clock().advance(1s);
    EXPECT_EQ(reloads(tab), std::vector<std::string>{"reload"});
}

TEST_F(SiteCommandTest, ClearingSiteDataAsksFirstAndDoesNothingOnCancel) {
    auto tab = open("https://www.example.com/");
    websiteData().recordNames = {"example.com", "other.org"};
    // Gives the command something it could delete, so the checks after the cancel are not met by
    // stores that were empty anyway.
    context->history->recordVisit(url("https://www.example.com/"), "Example", env.now());
    page(tab).calls.clear();

    state->performCommand(CommandID::clearSiteData);
    ASSERT_EQ(handle->alerts.size(), 1u);
    const auto& alert = handle->alerts[0].alert;
    EXPECT_EQ(alert.message, "Clear all data for example.com?");
    EXPECT_EQ(alert.informativeText,
              "Cookies, cache, local storage and history entries for this site will be removed. You will be signed "
              "out of it. This cannot be undone.");
    EXPECT_EQ(alert.confirmTitle, "Clear Data");
    EXPECT_EQ(alert.cancelTitle, "Cancel");
    EXPECT_TRUE(alert.destructive);

    // The clock is advanced after the refusal as well; otherwise a delayed removal would go
    // unnoticed.
    handle->alerts[0].done(false);
    env.clock().advance(1s);
    EXPECT_TRUE(websiteData().removals.empty());
    EXPECT_EQ(context->history->listEntries("", 10).size(), 1u);
    EXPECT_FALSE(state->toast());
    EXPECT_TRUE(reloads(tab).empty());
}

TEST_F(SiteCommandTest, ClearingSiteDataRemovesTheSitesDataHistoryAndTheHostsPermissions) {
    auto tab = open("https://www.example.com/");
    websiteData().recordNames = {"example.com", "other.org"};
    // Three of the four visits belong to the site: the bare host, the www host and the m host.
    // These are the 3 history entries in the toast, and the single matching record name is its 1
    // data record.
    for (const char* visited : {"https://example.com/", "https://www.example.com/a", "http://m.example.com/",
                                "https://other.org/"})
        context->history->recordVisit(url(visited), "", env.now());
    // Permissions are cleared by exact host, unlike history. The tab's own host loses its zoom,
    // while the other sub-host keeps 1.25.
    context->permissions->setZoom(1.5, "www.example.com");
    context->permissions->setZoom(1.25, "m.example.com");
    // The last page's host merely ends with the same letters as the site. It must survive, so
    // matching has to respect the dot between labels and not just compare endings.
    saveFlowPages({"https://example.com/", "https://www.example.com/a", "https://other.org/",
                   "https://myexample.com/"});
    page(tab).calls.clear();

    state->performCommand(CommandID::clearSiteData);
    handle->alerts[0].done(true);
    // The website data is removed first; the rest waits for it.
    EXPECT_FALSE(state->toast());
    env.clock().advance(1s);

    EXPECT_EQ(websiteData().recordNames, std::vector<std::string>{"other.org"});
    const auto left = context->history->listEntries("", 10);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].url, "https://other.org/");
    EXPECT_FALSE(context->permissions->zoom("www.example.com"));
    EXPECT_EQ(context->permissions->zoom("m.example.com"), 1.25);
    EXPECT_EQ(flowPages(), (std::vector<std::string>{"https://other.org/", "https://myexample.com/"}));
    EXPECT_EQ(state->flowRevision(), 1) << "the Flow map reads the trail again";
    EXPECT_EQ(state->historyRevision(), 1);
    EXPECT_EQ(toast(), "Removed 1 data records and 3 history entries for example.com.");
    EXPECT_EQ(reloads(tab), std::vector<std::string>{"reload"});
}

TEST_F(SiteCommandTest, ClearingASiteUnderASharedSuffixLeavesItsNeighbours) {
    auto tab = open("https://www.alice.github.io/");
    websiteData().recordNames = {"alice.github.io", "bob.github.io"};
    // The neighbour and the bare suffix are sites of their own. One visit and one record match, so
    // the toast reports 1 and 1.
    for (const char* visited : {"https://alice.github.io/", "https://bob.github.io/", "https://github.io/"})
        context->history->recordVisit(url(visited), "", env.now());
    saveFlowPages({"https://alice.github.io/x", "https://bob.github.io/", "https://github.io/"});

    state->performCommand(CommandID::clearSiteData);
    ASSERT_EQ(handle->alerts.size(), 1u);
    EXPECT_EQ(handle->alerts[0].alert.message, "Clear all data for alice.github.io?");
    handle->alerts[0].done(true);
    env.clock().advance(1s);

    EXPECT_EQ(websiteData().recordNames, std::vector<std::string>{"bob.github.io"});
    std::vector<std::string> left;
    for (const auto& entry : context->history->listEntries("", 10)) left.push_back(entry.url);
    // All visits were recorded at the same time, so the check does not rely on the order in which
    // the list returns them.
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"https://bob.github.io/", "https://github.io/"}));
    EXPECT_EQ(flowPages(), (std::vector<std::string>{"https://bob.github.io/", "https://github.io/"}));
    EXPECT_EQ(toast(), "Removed 1 data records and 1 history entries for alice.github.io.");
}

TEST_F(SiteCommandTest, ASiteNeverVisitedStillGetsItsToastAndReload) {
    auto tab = open("https://new.example/");
    page(tab).calls.clear();
    state->performCommand(CommandID::clearSiteData);
    // With nothing to remove, the command still runs to its end: the toast counts 0 and 0 and the
    // page reloads once.
    handle->alerts[0].done(true);
    env.clock().advance(1s);
    EXPECT_EQ(toast(), "Removed 0 data records and 0 history entries for new.example.");
    EXPECT_EQ(reloads(tab), std::vector<std::string>{"reload"});
}
