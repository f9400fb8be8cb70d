// Results tabs in a real window: the search page model is made, kept and
// dropped as the tab's address comes and goes, and its searches reach the
// search service over real HTTP (the fake backend on loopback).

#include "search/SearchPageModel.hpp"
#include "search/SearchResultsAddress.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/CommandID.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// Made before the fixture's environment, which takes its address.
struct SearchBackend {
    FakeBackend backend;
};

class SearchPageWindowGui : private SearchBackend, public LiveWindowFixture {
protected:
    SearchPageWindowGui()
        : LiveWindowFixture(nullptr, LiveWindowFixture::Backend{backend.configuration(), backend.clientOptions()}) {}

    // First pages asked for; the results page asks for further pages as its rows come into view.
    size_t searches() const {
        size_t count = 0;
        for (const auto& request : backend.requestsTo("POST", "/api/search"))
            if (json::parse(request.body).value("page", 0) == 1) ++count;
        return count;
    }

    // Waits until the tab shows answered results for `query`.
    static bool waitForResults(BrowserTab& tab, const std::string& query) {
        return runMainLoopUntil([&] {
            auto model = tab.searchPage();
            return model && model->query() == query && model->phase() == SearchPageModel::Phase::loaded();
        });
    }
};

}  // namespace

TEST_F(SearchPageWindowGui, ATypedQueryMakesTheModelOnceAndARepeatSendsNothing) {
    auto window = openWindow();
    auto state = window->state();
    state->openInput("rust traits", nullptr, true);
    auto tab = state->selectedTab();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(waitForResults(*tab, "rust traits"));
    EXPECT_EQ(tab->url(), searchResultsURL("rust traits", SearchKind::web));
    EXPECT_EQ(searches(), 1u);
    const auto model = tab->searchPage();

    // Typing the same query again keeps the model and asks nothing.
    state->openInput("rust traits", tab, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->isLoading(); }));
    EXPECT_TRUE(runPendingWork());
    EXPECT_EQ(tab->searchPage(), model);
    EXPECT_EQ(searches(), 1u);
}

TEST_F(SearchPageWindowGui, ImagesLoadInTheSameTabAndReloadAsksAgain) {
    auto window = openWindow();
    auto state = window->state();
    state->openInput("red fox", nullptr, true);
    auto tab = state->selectedTab();
    ASSERT_TRUE(waitForResults(*tab, "red fox"));
    const auto model = tab->searchPage();
    const size_t tabCount = state->tabs().size();

    state->makeSearchActions(tab).search("red fox", SearchKind::images);
    ASSERT_TRUE(runMainLoopUntil([&] {
        return tab->url() == searchResultsURL("red fox", SearchKind::images) && model->kind() == SearchKind::images &&
               model->phase() == SearchPageModel::Phase::loaded();
    }));
    EXPECT_NE(tab->url()->absoluteString().find("type=images"), std::string::npos) << tab->url()->absoluteString();
    EXPECT_EQ(state->tabs().size(), tabCount);
    EXPECT_EQ(tab->searchPage(), model);
    ASSERT_EQ(searches(), 2u);

    // A reload well inside the cache's lifetime still reaches the service.
    state->performCommand(CommandID::reload);
    EXPECT_TRUE(runMainLoopUntil([&] { return searches() == 3u && model->phase() == SearchPageModel::Phase::loaded(); }));
}

TEST_F(SearchPageWindowGui, LeavingTheResultsDropsTheModel) {
    serve("/plain", "<title>Plain</title><p>plain page</p>");
    auto window = openWindow();
    auto state = window->state();
    state->openInput("blue whale", nullptr, true);
    auto tab = state->selectedTab();
    ASSERT_TRUE(waitForResults(*tab, "blue whale"));

    tab->load(*Url::parse(server.url("/plain")), true);
    ASSERT_TRUE(waitForPage(*tab, server.url("/plain")));
    EXPECT_EQ(tab->searchPage(), nullptr);
}

TEST_F(SearchPageWindowGui, ClosingTheLastPrivateWindowForgetsItsSearches) {
    auto first = openWindow(true);
    first->state()->openInput("secret plans", nullptr, true);
    ASSERT_TRUE(waitForResults(*first->state()->selectedTab(), "secret plans"));
    ASSERT_EQ(searches(), 1u);

    // While a private window is open an equal search is answered from the cache.
    auto second = openWindow(true);
    second->state()->openInput("secret plans", nullptr, true);
    ASSERT_TRUE(waitForResults(*second->state()->selectedTab(), "secret plans"));
    EXPECT_EQ(searches(), 1u);

    first->close();
    second->close();
    ASSERT_TRUE(runPendingWork());

    auto later = openWindow(true);
    later->state()->openInput("secret plans", nullptr, true);
    ASSERT_TRUE(waitForResults(*later->state()->selectedTab(), "secret plans"));
    EXPECT_EQ(searches(), 2u);
}
