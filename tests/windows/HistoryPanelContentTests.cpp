/*
 * Checks how stored visits become the rows, titles and footer of the history panel, and what
 * opening or deleting a visit does to tabs, history and Flow. The fixture fixes the clock, the
 * time zone and the language, because headings and times depend on them. Tests write visits into
 * the profile's store, load the content and compare it as lines of text. The last test uses
 * HistoryPanelModel instead, which reloads by itself once a store that is still loading has
 * finished.
 */
#include "windows/presenters/HistoryPanelContent.hpp"

#include "app/ProfileContext.hpp"
#include "app/ProfileDatabase.hpp"
#include "flow/FlowStore.hpp"
#include "library/HistoryStore.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/windows/CommandWindowFixture.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// The text must be a valid ISO 8601 date, as the result is dereferenced without a check.
Date at(const char* iso) { return *parseISO8601(iso); }

// English names whatever the machine's locale.
class HistoryPanelTest : public CommandTest {
protected:
    HistoryPanelTest() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    // The default locale is global to the process, so it is put back for the tests that run
    // afterwards.
    ~HistoryPanelTest() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous, status);
    }
    // A failed ASSERT here leaves only this helper; the calling test is marked as failed but goes
    // on.
    void visit(const std::string& address, Date when, const std::string& title = "") {
        ASSERT_TRUE(context->history->recordVisit(url(address), title, when));
    }
    // Without a profile it reads the fixture's own. The same fixed now goes into each load, so
    // "Today" cannot shift while a test runs.
    HistoryPanelContent load(std::string_view query, const std::shared_ptr<ProfileContext>& profile = nullptr) {
        auto& p = profile ? *profile : *context;
        return HistoryPanelContent::load(p.isPrivate, *p.history, query, days, now);
    }
    // The rows as text: "# heading" or the visit's address.
    static std::vector<std::string> lines(const HistoryPanelContent& content) {
        std::vector<std::string> out;
        // A row without a visit is a day heading.
        for (const auto& row : content.rows) out.push_back(row.visit ? row.visit->url : "# " + row.heading);
        return out;
    }
    static std::vector<std::string> flowURLs(ProfileContext& profile) {
        std::vector<std::string> out;
        for (const auto& node : profile.flow->trail().nodes) out.push_back(node.url);
        return out;
    }

    // Member initializers run before the constructor's body, so this holds the locale from before
    // the switch to en_US.
    icu::Locale previous = icu::Locale::getDefault();
    const DayFormatter days{"Europe/Berlin"};
    // 00:30 on the 17th in Berlin.
    const Date now = at("2026-12-16T23:30:00Z");
};

// Berlin is one hour ahead of UTC in December. 22:59Z is 23:59 on the 16th and falls under
// Yesterday, while 23:01Z is 00:01 on the 17th and falls under Today, though both share a UTC
// date.
TEST_F(HistoryPanelTest, VisitsGroupByLocalDayNewestFirst) {
    visit("https://older.example/", at("2026-12-14T10:00:00Z"));
    visit("https://before-midnight.example/", at("2026-12-16T22:59:00Z"));
    visit("https://after-midnight.example/", at("2026-12-16T23:01:00Z"));
    visit("https://latest.example/", at("2026-12-16T23:20:00Z"), "Latest");

    const auto content = load("");
    EXPECT_EQ(content.state, HistoryPanelContent::State::list);
    EXPECT_EQ(lines(content), (std::vector<std::string>{
                                  "# Today",
                                  "https://latest.example/",
                                  "https://after-midnight.example/",
                                  "# Yesterday",
                                  "https://before-midnight.example/",
                                  "# Monday, December 14, 2026",
                                  "https://older.example/",
                              }));
    // Index 0 is the heading, so the visits start at 1. A visit without a title shows its address
    // instead.
    EXPECT_EQ(content.rows[1].displayTitle(), "Latest");
    EXPECT_EQ(content.rows[2].displayTitle(), "https://after-midnight.example/");
    // The character before AM is a narrow no-break space, as ICU formats English times, and a
    // plain space would not match.
    EXPECT_EQ(content.rows[2].time, "12:01\u202fAM");
    EXPECT_EQ(content.footer, "4 visits");
}

TEST_F(HistoryPanelTest, ListsThe300NewestAndCountsEveryVisit) {
    // The visits lie one minute apart going back from 00:30, so site0 is the newest and site30, at
    // exactly 00:00, is the last one of today.
    for (int i = 0; i < 305; ++i) visit("https://site" + std::to_string(i) + ".example/", now - std::chrono::minutes(i));
    for (const char* query : {"", "   ", " \t"}) {
        const auto content = load(query);
        // Headings are left out of the sum because the limit of 300 applies to visits, not to
        // rows.
        size_t visits = 0;
        for (const auto& row : content.rows) visits += row.visit ? 1 : 0;
        EXPECT_EQ(visits, 300u) << "'" << query << "'";
        EXPECT_EQ(content.rows[1].visit->url, "https://site0.example/");
        EXPECT_EQ(content.count, 305);
        EXPECT_EQ(content.footer, "305 visits");
    }
    // A search narrows the list, never the count.
    const auto found = load("site30");
    EXPECT_EQ(lines(found), (std::vector<std::string>{"# Today", "https://site30.example/", "# Yesterday",
                                                      "https://site300.example/", "https://site301.example/",
                                                      "https://site302.example/", "https://site303.example/",
                                                      "https://site304.example/"}));
    EXPECT_EQ(found.footer, "305 visits");
}

TEST_F(HistoryPanelTest, EmptyTitlesTellAnEmptyHistoryFromAFailedSearch) {
    EXPECT_EQ(load("").state, HistoryPanelContent::State::empty);
    EXPECT_EQ(load("").emptyTitle, "No history yet");
    // Blanks are a query of their own, even though they list everything.
    EXPECT_EQ(load("  ").emptyTitle, "No result");
    visit("https://a.example/", now - 1h);
    EXPECT_EQ(load("nothing-like-it").emptyTitle, "No result");
    EXPECT_EQ(load("nothing-like-it").footer, "1 visits");
}

TEST_F(HistoryPanelTest, APrivateWindowReadsNothing) {
    auto privateContext = ProfileContext::openPrivate(*context, dataStores);
    // The private store does hold a visit, so the empty rows and the zero count come from the
    // private flag and not from an empty store.
    ASSERT_TRUE(privateContext->history->recordVisit(url("https://secret.example/"), "", now));
    const auto content = load("", privateContext);
    EXPECT_EQ(content.state, HistoryPanelContent::State::privateNotice);
    EXPECT_TRUE(content.rows.empty());
    EXPECT_EQ(content.count, 0);
}

TEST_F(HistoryPanelTest, DeletingAVisitTakesOneRowAndEveryFlowNodeOfItsAddress) {
    // Counted back from 00:30, all three visits fall on the day before, hence the single
    // "Yesterday" heading below.
    visit("https://a.example/page", now - 2h);
    visit("https://b.example/", now - 90min);
    visit("https://a.example/page", now - 1h);
    const Uuid tab = Uuid::random();
    context->flow->change([&](FlowTrail& trail) {
        trail.recordVisit("https://a.example/page", "A", tab, FlowTransition::typed(), now - 2h);
        trail.recordVisit("https://b.example/", "B", tab, FlowTransition::link(), now - 90min);
        trail.recordVisit("https://a.example/page", "A", Uuid::random(), FlowTransition::typed(), now - 1h);
    });
    const int revision = state->historyRevision();

    // Copies the entry, since the loaded content is a temporary that is gone after this statement.
    const auto newest = *load("").rows[1].visit;
    ASSERT_EQ(newest.url, "https://a.example/page");
    HistoryPanelContent::deleteVisit(*state, newest);

    EXPECT_EQ(state->historyRevision(), revision + 1);
    // History loses just the chosen visit and keeps the older one to the same address. Flow loses
    // both nodes of that address, even though they were recorded in different tabs.
    EXPECT_EQ(lines(load("")), (std::vector<std::string>{"# Yesterday", "https://b.example/", "https://a.example/page"}));
    EXPECT_EQ(flowURLs(*context), (std::vector<std::string>{"https://b.example/"}));
}

TEST_F(HistoryPanelTest, DeletingASitesVisitsKeepsLookalikeHostsButForgetsTheWholeSiteInFlow) {
    visit("https://a.example/", now - 4h);
    visit("https://sub.a.example/x", now - 3h);
    visit("https://ba.example/", now - 2h);
    visit("https://news.a.example/", now - 1h);
    context->flow->change([&](FlowTrail& trail) {
        for (const char* address : {"https://a.example/", "https://sub.a.example/x", "https://ba.example/"})
            trail.recordVisit(address, "", Uuid::random(), FlowTransition::typed(), now - 1h);
    });

    // Deleting a subdomain's visits keeps the parent host's history, not its Flow pages.
    HistoryPanelContent::deleteAllVisits(*state, "news.a.example");
    EXPECT_EQ(context->history->countEntries(), 3);
    EXPECT_EQ(flowURLs(*context), (std::vector<std::string>{"https://ba.example/"}));

    // A host matches if it is a.example or ends in it after a dot. ba.example ends in the same
    // letters but is another host, so it stays.
    HistoryPanelContent::deleteAllVisits(*state, "a.example");
    EXPECT_EQ(lines(load("")), (std::vector<std::string>{"# Yesterday", "https://ba.example/"}));
}

// The host comes back in lower case. about:blank is a readable address but has no host, so it
// gives no value, just like text that is no address.
TEST_F(HistoryPanelTest, SiteHostOnlyForReadableAddressesWithAHost) {
    EXPECT_EQ(HistoryPanelContent::siteHost({1, "https://Sub.A.example/x", "", now}), "sub.a.example");
    EXPECT_EQ(HistoryPanelContent::siteHost({1, "not a url", "", now}), std::nullopt);
    EXPECT_EQ(HistoryPanelContent::siteHost({1, "about:blank", "", now}), std::nullopt);
}

TEST_F(HistoryPanelTest, OpeningUsesTheSelectedTabUnlessANewTabIsAsked) {
    const HistoryEntry visit{1, "https://a.example/", "", now};
    // No tab selected: a new selected tab.
    state->selectedTabID = std::nullopt;
    HistoryPanelContent::open(*state, visit, false);
    ASSERT_EQ(state->tabs().size(), 1u);
    EXPECT_EQ(state->selectedTab(), state->tabs().back());

    // The tab opened here is the selected one, so the visit replaces its page and the number of
    // tabs stays at two.
    auto b = open("https://b.example/");
    HistoryPanelContent::open(*state, visit, false);
    EXPECT_EQ(state->tabs().size(), 2u);
    EXPECT_EQ(b->url()->absoluteString(), "https://a.example/");

    HistoryPanelContent::open(*state, visit, true);
    EXPECT_EQ(state->tabs().size(), 3u);
    EXPECT_EQ(state->selectedTab(), state->tabs().back());

    // An address that cannot be read opens nothing, not even an empty tab.
    HistoryPanelContent::open(*state, {2, "::", "", now}, true);
    EXPECT_EQ(state->tabs().size(), 3u);
}

TEST(HistoryPanelLoading, ASearchWhileTheHistoryLoadsWaitsForItInsteadOfSayingNoResult) {
    auto db = openProfileDatabase(std::nullopt);
    // i runs from 1 to 3000 and is also added to the time, so higher site numbers are newer.
    db->execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO history(url, title, visited_at) SELECT 'https://site' || i || '.example/', '', 1800000000 + i "
        "FROM n");
    WaitableScheduler scheduler;
    int changes = 0;
    // Optionals let both objects be built under the lock below and outlive it. The model refers to
    // the store, so it is declared after it and destroyed before it.
    std::optional<HistoryStore> history;
    std::optional<HistoryPanelModel> model;
    {
        // Holding the connection keeps the store's loader from reading past its first rows.
        std::lock_guard hold(db->lock());
        history.emplace(db);
        model.emplace(*history, false, scheduler, [] { return at("2027-01-16T00:00:00Z"); }, [&] { ++changes; });
        model->reload("site2999");
        EXPECT_EQ(model->content().state, HistoryPanelContent::State::loading);
        EXPECT_TRUE(model->content().rows.empty());
        EXPECT_EQ(model->content().count, 3000);
        // Another keystroke while loading asks the store once only.
        model->reload("site299");
    }
    // The lock has to be released by now, or the loader could not finish and the wait would not
    // succeed.
    ASSERT_TRUE(scheduler.runUntil([&] { return model->content().state != HistoryPanelContent::State::loading; }));
    EXPECT_EQ(model->content().state, HistoryPanelContent::State::list);
    // The list is read with the query typed last.
    ASSERT_EQ(model->content().rows.size(), 12u);
    EXPECT_EQ(model->content().rows[1].visit->url, "https://site2999.example/");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(scheduler.runPending(), 0u);
}

}  // namespace
