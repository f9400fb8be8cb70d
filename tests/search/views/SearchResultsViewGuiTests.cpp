// The results page in a real window: searches go over real HTTP to the fake
// backend on loopback, and the page is driven as the user drives it.

#include "app/UserDefaults.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruTintedText.hpp"
#include "search/SearchPageModel.hpp"
#include "search/ResultArrangement.hpp"
#include "search/SearchQuery.hpp"
#include "search/SearchResultsPresenter.hpp"
#include "search/SearchResultsAddress.hpp"
#include "search/views/FilterChip.hpp"
#include "search/views/ImageTile.hpp"
#include "search/views/ImagePreviewView.hpp"
#include "search/views/ModeTab.hpp"
#include "search/views/SearchErrorView.hpp"
#include "search/views/SearchResultsView.hpp"
#include "search/views/VideoCard.hpp"
#include "search/views/VideoPlayerSheet.hpp"
#include "search/views/WebResultRow.hpp"
#include "support/LoopbackServer.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/search/FakeSearchRoutes.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/OfflinePlayers.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/gui/TestPictures.hpp"
#include "design/components/VeruAppearance.hpp"
#include "views/RemoteImage.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/TabContentView.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/WindowWidthClass.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/widgetpaintable.h>

using namespace quarn;
using namespace quarn::test;
using Content = SearchResultsPresenter::Content;
using Reply = FakeBackend::Reply;

namespace {

// The backend sits in a base struct because C++ builds base classes before members.
// LiveWindowFixture's constructor takes the backend's configuration and client options, so the
// backend must already exist by then, which a plain member of the fixture would not.
struct SearchBackend {
    FakeBackend backend;
};

// The order of the two bases matters. SearchBackend is built first and destroyed last, so the
// server is there for the whole life of the window fixture that talks to it.
class SearchResultsViewGui : protected SearchBackend, public LiveWindowFixture {
protected:
    SearchResultsViewGui()
        : LiveWindowFixture(nullptr, LiveWindowFixture::Backend{backend.configuration(), backend.clientOptions()}) {
        // The environment keeps a pointer to the member, not a copy. The constructor body runs
        // after the members are built, so `defaults` is complete here, and it has to be set before
        // a test opens its first window if that window is to use it.
        environment->userDefaults = &defaults;
    }

    ~SearchResultsViewGui() override {
        // An ASSERT that fails leaves the test at once, perhaps with an answer still held.
        // Releasing every gate here lets the waiting handler finish before the backend is torn
        // down. A gate the test has already released is released a second time.
        for (auto& gate : gates) gate->release();
    }

    // The first pages asked for: further pages follow as rows come into view.
    std::vector<SearchQuery> firstPages() const {
        std::vector<SearchQuery> out;
        // `sent()` returns a fresh vector that lives until the loop ends, so the references are
        // good inside it and what is kept is copied. Tests count these rather than `sent()` when a
        // short first page may bring its second page by itself.
        for (auto& query : sent())
            if (query.page == 1) out.push_back(query);
        return out;
    }

    // Rebuilds the queries from the recorded request bodies on each call, so a call inside a wait
    // sees requests that came in since the last turn. The tests read `back()` as the newest
    // request. Failed requests count as well as answered ones.
    std::vector<SearchQuery> sent() const {
        std::vector<SearchQuery> out;
        for (const auto& request : backend.requestsTo("POST", "/api/search"))
            out.push_back(SearchQuery::fromJson(json::parse(request.body)));
        return out;
    }

    std::shared_ptr<FakeBackend::Gate> holdNextAnswer() {
        // The gate has three holders: the fixture's list, the backend's hook and the caller. The
        // local is a copy of the shared pointer, not a reference into the vector, so it stays good
        // when a later call makes the vector grow.
        auto gate = gates.emplace_back(std::make_shared<FakeBackend::Gate>());
        // The hook applies to the next search request, so this must be called before the search
        // that is to be held is started.
        backend.holdNext("POST", "/api/search", [gate] { gate->pass(); });
        return gate;
    }

    // The results page of the window's selected tab, once there is one.
    static SearchResultsView* shownPage(BrowserWindowController& window) {
        // More than one tab's content can be in the window, so the view is matched to the selected
        // tab and must have a results page already. Otherwise the answer is null, which the waits
        // below use to mean "not yet".
        for (auto* view : descendants<TabContentView>(window.rootView()->contentArea()))
            if (view->tab() == window.state()->selectedTab() && view->resultsView()) return view->resultsView();
        return nullptr;
    }
    static SearchResultsView* page(BrowserWindowController& window) {
        // The outcome of the wait is dropped on purpose: the lookup after it returns null if the
        // page did not appear in time, and callers assert on that.
        runMainLoopUntil([&] { return shownPage(window) != nullptr; });
        return shownPage(window);
    }

    // Opens a window, types `query` into it and waits for its answered results.
    SearchResultsView* search(std::shared_ptr<BrowserWindowController>& window, const std::string& query) {
        // The window goes back through the parameter so that the test owns it. The returned view
        // is a plain pointer into that window and is good only while the window lives.
        window = openWindow();
        window->state()->openInput(query, nullptr, true);
        SearchResultsView* view = page(*window);
        if (!view) return nullptr;
        // A page that stays on placeholders, or ends in an error or empty state, gives null here,
        // so tests that expect those states use `page` instead.
        const bool shown = runMainLoopUntil([&] { return view->shownContent() == Content::results; });
        return shown ? view : nullptr;
    }

    // The page once it shows results of `kind`. A tab may make its page anew
    // on the way, so the page is looked up again.
    SearchResultsView* searchedFor(BrowserWindowController& window, SearchKind kind) {
        // The local is set again on every turn of the wait, so a page that was replaced on the way
        // is not touched after it is gone. Callers must likewise drop the pointer they held and
        // take the one returned.
        SearchResultsView* view = nullptr;
        runMainLoopUntil([&] {
            view = shownPage(window);
            return view && view->model()->kind() == kind && view->shownContent() == Content::results;
        });
        return view && view->model()->kind() == kind ? view : nullptr;
    }

    static bool keys(BrowserWindowController& window, const std::string& names) {
        return pressKeys(GTK_WINDOW(window.window().gobj()), names);
    }

    // Stored under the fixture's own `root` directory, which comes from the base class and so is
    // ready when this member is built. Tests can open the same path a second time to see what was
    // written.
    UserDefaults defaults{root / "defaults.json"};
    // Kept only so that the destructor can release gates a test left closed.
    std::vector<std::shared_ptr<FakeBackend::Gate>> gates;
};

}  // namespace

TEST_F(SearchResultsViewGui, ATypedQueryShowsPlaceholdersThenRows) {
    // Armed before the query is typed. Without the gate the answer could arrive before the test
    // looks, and the placeholders would be missed.
    auto gate = holdNextAnswer();
    auto window = openWindow();
    window->state()->openInput("otter dens", nullptr, true);
    SearchResultsView* view = page(*window);
    ASSERT_TRUE(view);
    // Asks with a zero timeout on each turn instead of blocking, because the window and its
    // request need the main loop to keep running. Once the gate is reached, the request is known
    // to be at the backend and unanswered.
    ASSERT_TRUE(runMainLoopUntil([&] { return gate->waitUntilReached(std::chrono::milliseconds(0)); }));
    EXPECT_EQ(view->shownContent(), Content::placeholders);
    EXPECT_EQ(view->resultWidgetCount(), 0u);
    // A drawn frame shows that the placeholders can really be laid out and painted, not just that
    // the state was set.
    ASSERT_TRUE(waitForFrame(*view));

    gate->release();
    ASSERT_TRUE(runMainLoopUntil([&] { return view->shownContent() == Content::results; }));
    // Read in the same turn as the wait above ended, with no main loop run in between, so no
    // further page can slip in between the two counts.
    ASSERT_EQ(view->resultWidgetCount(), view->model()->web().size());
    EXPECT_GT(view->resultWidgetCount(), 0u);
    // The cast gives null both when an id has no widget and when the widget is of another type, so
    // this one check covers both.
    for (const auto& result : view->model()->web())
        EXPECT_TRUE(dynamic_cast<WebResultRow*>(view->resultWidget(result.id))) << result.id;
    EXPECT_EQ(view->draft(), "otter dens");
    // Only part of the text is compared, since the label carries other words around the provider's
    // name.
    EXPECT_NE(std::string(view->attributionLabel().get_text()).find("results retrieved with Tavily"), std::string::npos);
}

// Switching kind must reuse the tab: the tab object and the number of tabs stay the same while the
// address and the request change. The tests index the mode tabs in a fixed order: 0 is web, 1 is
// images and 2 is videos.
TEST_F(SearchResultsViewGui, ModeTabsLoadTheirKindInTheSameTab) {
    std::shared_ptr<BrowserWindowController> window;
    SearchResultsView* view = search(window, "red fox");
    ASSERT_TRUE(view);
    auto state = window->state();
    auto tab = state->selectedTab();
    const size_t tabs = state->tabs().size();
    ASSERT_EQ(view->modeTabs().size(), 3u);

    // The tab of the kind shown does nothing.
    ASSERT_TRUE(pressButton(*view->modeTabs()[0]));
    // Lets queued work run, so that a request wrongly started by the press would be seen by the
    // count on the next line.
    EXPECT_TRUE(runPendingWork());
    EXPECT_EQ(firstPages().size(), 1u);
    EXPECT_EQ(tab->url(), searchResultsURL("red fox", SearchKind::web));

    ASSERT_TRUE(pressButton(*view->modeTabs()[1]));
    // The assignment inside the assertion is intended: the page may have been made anew for the
    // new kind, so the old pointer must not be used below.
    ASSERT_TRUE(view = searchedFor(*window, SearchKind::images));
    EXPECT_EQ(state->selectedTab(), tab);
    EXPECT_EQ(state->tabs().size(), tabs);
    EXPECT_NE(tab->url()->absoluteString().find("type=images"), std::string::npos);
    ASSERT_EQ(firstPages().size(), 2u);
    EXPECT_EQ(firstPages().back().type, SearchKind::images);
    EXPECT_TRUE(view->modeTabs()[1]->isSelected());
    EXPECT_FALSE(view->modeTabs()[0]->isSelected());
}

// Walks one search through both filters. The date is chosen on the web page and must survive the
// move to videos, where the source filter and the layout toggle first appear.
TEST_F(SearchResultsViewGui, FiltersShowPerKindAndWriteTheSearch) {
    std::shared_ptr<BrowserWindowController> window;
    SearchResultsView* view = search(window, "jazz");
    ASSERT_TRUE(view);
    // Web results have neither a source menu nor a layout toggle, and the getters say so with
    // null. The pointers must be checked before use on any page that might be showing web results.
    EXPECT_EQ(view->sourceMenu(), nullptr);
    EXPECT_EQ(view->layoutToggle(), nullptr);
    EXPECT_EQ(view->dateChip().caption().text(), "Any time");
    EXPECT_FALSE(view->dateChip().isActive());

    // "Past week" sends the week range.
    view->filterActions()->activate_action("date", Glib::Variant<Glib::ustring>::create("week"));
    // Both conditions are needed. The results of the first search are on screen when the filter is
    // set, so the content alone could be true too early; the second first-page request shows that
    // the new search has gone out.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return firstPages().size() == 2u && view->shownContent() == Content::results;
    }));
    EXPECT_EQ(firstPages().back().timeRange, SearchTimeRange::week);
    EXPECT_EQ(view->dateChip().caption().text(), "Past week");
    EXPECT_TRUE(view->dateChip().isActive());

    ASSERT_TRUE(pressButton(*view->modeTabs()[2]));
    ASSERT_TRUE(view = searchedFor(*window, SearchKind::videos));
    ASSERT_TRUE(view->sourceMenu());
    ASSERT_TRUE(view->layoutToggle());
    EXPECT_EQ(view->sourceChip().caption().text(), "All platforms");
    EXPECT_FALSE(view->sourceChip().isActive());
    view->filterActions()->activate_action("source", Glib::Variant<Glib::ustring>::create("vimeo"));
    // The source is optional, and one that is not set compares unequal to Vimeo. The wait
    // therefore passes over the unfiltered videos request that came before.
    ASSERT_TRUE(runMainLoopUntil([&] { return firstPages().back().source == VideoSource::vimeo; }));
    EXPECT_EQ(view->sourceChip().caption().text(), "Vimeo");
    EXPECT_TRUE(view->sourceChip().isActive());
    // The week range was set while web results were shown. Finding it in the videos request shows
    // that changing kind or source keeps the date.
    EXPECT_EQ(sent().back().timeRange, SearchTimeRange::week);

    // The toggle flips the layout and keeps it in the user defaults.
    ASSERT_TRUE(view = searchedFor(*window, SearchKind::videos));
    // Nothing has been stored in the fresh defaults file yet, so this is the layout the page
    // starts with when there is no saved choice.
    EXPECT_TRUE(view->videoGrid());
    ASSERT_TRUE(pressButton(*view->layoutToggle()));
    EXPECT_FALSE(view->videoGrid());
    EXPECT_EQ(defaults.boolValue("zododezozod.videoGrid"), false);
    // A second object on the same path knows nothing of the first one's memory, so the value it
    // returns has to come from the file.
    EXPECT_EQ(UserDefaults(root / "defaults.json").boolValue("zododezozod.videoGrid"), false);
}

TEST_F(SearchResultsViewGui, AFailedSearchShowsTheErrorAndTryAgainAsksAgain) {
    // Queued before the window opens, so the typed search takes it. It serves one request; the
    // retry below falls through to the backend's ordinary search answer.
    backend.script("POST", "/api/search", Reply::error(503, "provider_unavailable", "The provider is down"));
    auto window = openWindow();
    window->state()->openInput("storm", nullptr, true);
    SearchResultsView* view = page(*window);
    ASSERT_TRUE(view);
    ASSERT_TRUE(runMainLoopUntil([&] { return view->shownContent() == Content::error; }));
    auto* error = dynamic_cast<SearchErrorView*>(view->stateView());
    ASSERT_TRUE(error);
    // Counted before the press, so the check is for exactly one request more, whatever went
    // before.
    const size_t before = sent().size();
    auto buttons = descendants<Gtk::Button>(*error);
    ASSERT_FALSE(buttons.empty());
    // The retry button is taken to be the last one in the error view. If a button is added after
    // it, this has to find its button another way.
    ASSERT_TRUE(pressButton(*buttons.back()));
    ASSERT_TRUE(runMainLoopUntil([&] { return sent().size() == before + 1; }));
}

// Follows the keyboard from focus to selection to opening: the page must hold the focus before
// Down is sent, and the row must be selected before Return, because Return acts on the selection.
TEST_F(SearchResultsViewGui, ArrowsSelectAndReturnOpensInTheSameTab) {
    std::shared_ptr<BrowserWindowController> window;
    SearchResultsView* view = search(window, "tide tables");
    ASSERT_TRUE(view);
    auto tab = window->state()->selectedTab();
    const size_t tabs = window->state()->tabs().size();
    // A copy, not a reference: opening the result moves the tab off the results page, and the id
    // and address are still needed after that.
    const auto first = view->model()->web().front();

    // The page has the keyboard after a search typed in the address bar.
    ASSERT_TRUE(waitForFrame(*view));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->has_focus(); }));
    ASSERT_TRUE(keys(*window, "Down"));
    // The selection is an optional index. It starts empty, and the first Down gives 0, the top
    // row, rather than 1.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->selection() == 0u; }));
    EXPECT_TRUE(static_cast<WebResultRow*>(view->resultWidget(first.id))->isSelected());
    ASSERT_TRUE(keys(*window, "Return"));
    // The address can be null, so it is tested before it is read.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->url() && tab->url()->absoluteString() == first.url; }));
    EXPECT_EQ(window->state()->tabs().size(), tabs);
}

// While the user edits the query, Down and Return belong to the text field. The page has to leave
// them alone and keep its selection empty.
TEST_F(SearchResultsViewGui, KeysAreIgnoredWhileTheFieldHasFocus) {
    std::shared_ptr<BrowserWindowController> window;
    SearchResultsView* view = search(window, "lichen");
    ASSERT_TRUE(view);
    view->searchField().entry().grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return view->searchField().isFocused(); }));
    // Called directly, so the page's own decision is tested and not the window's routing of the
    // key. False means the page did not take the key, which leaves it for the field.
    EXPECT_FALSE(view->handleKey(GDK_KEY_Down));
    EXPECT_FALSE(view->handleKey(GDK_KEY_Return));
    EXPECT_EQ(view->selection(), std::nullopt);
}

TEST_F(SearchResultsViewGui, ARelatedChipRunsAWebSearch) {
    // A first search puts the query in the history the related block reads.
    std::shared_ptr<BrowserWindowController> window;
    SearchResultsView* view = search(window, "garden birds");
    ASSERT_TRUE(view);
    // Runs the second search in the same tab, so "garden birds" becomes an earlier query that
    // shares the word "birds" with the new one.
    window->state()->makeSearchActions(window->state()->selectedTab()).search("birds nesting", SearchKind::web);
    // The query is checked together with the content because the first search's results also count
    // as shown results.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return view->model()->query() == "birds nesting" && view->shownContent() == Content::results;
    }));
    ASSERT_FALSE(view->relatedChips().empty());
    ASSERT_TRUE(pressButton(*view->relatedChips().front()));
    // The first chip must lead back to the earlier query. The wait can only end once the page has
    // moved from "birds nesting" to "garden birds" and has its answer.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return view->model()->query() == "garden birds" && view->shownContent() == Content::results;
    }));
    EXPECT_EQ(sent().back().type, SearchKind::web);
}

// Relies on the backend's ordinary two-row page, which is short enough that its last rows are in
// view without any scrolling.
TEST_F(SearchResultsViewGui, LoadingMoreAppendsAndKeepsEarlierRows) {
    std::shared_ptr<BrowserWindowController> window;
    SearchResultsView* view = search(window, "moss");
    ASSERT_TRUE(view);
    // With two rows both are triggers, and they are on screen: page 2 follows once.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->model()->page() >= 2 && !view->model()->isLoadingMore(); }));
    const auto firstID = view->model()->web().front().id;
    // The model has the new results before the page has built all their widgets, so the count is
    // waited for and not read once.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->resultWidgetCount() == view->model()->web().size(); }));
    Gtk::Widget* firstRow = view->resultWidget(firstID);
    ASSERT_TRUE(firstRow);
    EXPECT_GT(view->resultWidgetCount(), 2u);
    EXPECT_EQ(view->resultWidget(firstID), firstRow);
}

namespace {

// A web page of `count` results numbered from `first`.
Json webPage(const std::string& query, int64_t page, int first, int count, bool hasMore) {
    // Starts from the ordinary fake page so that the other fields of the answer keep their usual
    // form, then replaces the results, the page size and the flag for further pages.
    Json out = FakeSearchRoutes::page(query, "web", page, 0);
    Json results = Json::array();
    // Numbers run from `first` up to but not including `first + count`. With 15 and 15 that gives
    // w15 to w29, which follows a first page of w0 to w14 without a repeated id.
    for (int i = first; i < first + count; ++i) {
        const std::string id = "w" + std::to_string(i);
        results.push_back({{"id", id},
                           {"title", "Result " + std::to_string(i)},
                           {"url", "https://pages.example/" + id},
                           {"domain", "pages.example"},
                           {"snippet", "About " + query}});
    }
    out["results"] = std::move(results);
    out["pageSize"] = count;
    out["hasMore"] = hasMore;
    return out;
}

// Counts requests, not pages loaded: a page that failed once and was then asked for again counts
// twice.
size_t requestsForPage(const std::vector<SearchQuery>& queries, int64_t page) {
    return std::ranges::count_if(queries, [&](const SearchQuery& q) { return q.page == page; });
}

}  // namespace

TEST_F(SearchResultsViewGui, ScrollingToTheEndLoadsTheNextPageOnceAndKeepsEarlierRows) {
    // The three scripted answers are used in order: the first page, then an error for page 2, then
    // page 2 again. An extra or early request would shift them, so the request counts below also
    // guard this order.
    backend.script("POST", "/api/search", Reply::ok(webPage("deep sea", 1, 0, 15, true)));
    backend.script("POST", "/api/search", Reply::error(503, "provider_unavailable", "The provider is resting"));
    backend.script("POST", "/api/search", Reply::ok(webPage("deep sea", 2, 15, 15, false)));
    std::shared_ptr<BrowserWindowController> window;
    SearchResultsView* view = search(window, "deep sea");
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitForFrame(*view));
    EXPECT_TRUE(runPendingWork());
    // The last rows are out of sight: nothing more is asked yet.
    EXPECT_EQ(requestsForPage(sent(), 2), 0u);
    // The widgets' addresses are kept so that the end of the test can tell rows that were kept
    // from rows that were built again with the same ids.
    std::vector<Gtk::Widget*> firstRows;
    for (int i = 0; i < 15; ++i) firstRows.push_back(view->resultWidget("w" + std::to_string(i)));

    auto adjustment = view->scroller().get_vadjustment();
    // The largest value a scroll adjustment can take is its upper bound less one page: with 2000
    // high contents in a 700 high view, that is 1300.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    // The messages after the assertion are read only if it fails. They tell apart a page that was
    // not requested, a view that did not scroll, and a request still under way.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->footerMessage() != nullptr; }))
        << requestsForPage(sent(), 2) << " " << adjustment->get_value() << "/" << adjustment->get_upper() << " "
        << view->model()->isLoadingMore() << view->model()->loadMoreError().has_value();
    EXPECT_EQ(view->footerMessage()->get_text(), "The provider is resting");
    ASSERT_TRUE(view->footerButton());
    EXPECT_EQ(view->footerButton()->get_label(), "Try Again");
    // One request only: after a failure the page waits for the button instead of asking again by
    // itself, even though the view is still at the end.
    EXPECT_EQ(requestsForPage(sent(), 2), 1u);
    EXPECT_EQ(view->resultWidgetCount(), 15u);

    // The retry takes the third scripted answer, which adds w15 to w29 below the 15 rows already
    // there.
    ASSERT_TRUE(pressButton(*view->footerButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->resultWidgetCount() == 30u; }));
    EXPECT_TRUE(runPendingWork());
    // Two requests in all for page 2: the one that failed and the one that worked. None goes out
    // for page 3 because the second page said there is no more.
    EXPECT_EQ(requestsForPage(sent(), 2), 2u);
    EXPECT_EQ(requestsForPage(sent(), 3), 0u);
    // Same addresses as before, so the failed load, the retry and the append all left the first 15
    // rows in place.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(view->resultWidget("w" + std::to_string(i)), firstRows[i]) << i;
    // The last page: no control, the attribution stays.
    EXPECT_EQ(view->footerButton(), nullptr);
    EXPECT_EQ(view->footerProgress(), nullptr);
    EXPECT_TRUE(view->attributionLabel().get_visible());
}

// A long appended page is built over several turns of the main loop with
// frames between them, in order, below the rows already shown; no further page
// is asked for by the rows of a page still being built.
TEST_F(SearchResultsViewGui, ALongAppendedPageIsBuiltInSlicesBetweenFrames) {
    // The first page is long enough to need scrolling, and the second is long enough that its 150
    // rows are not all built in the turn they arrive. If pages are ever built in larger slices,
    // the second number must stay above one slice.
    constexpr int kFirst = 15, kAppended = 150;
    backend.script("POST", "/api/search", Reply::ok(webPage("kelp", 1, 0, kFirst, true)));
    backend.script("POST", "/api/search", Reply::ok(webPage("kelp", 2, kFirst, kAppended, true)));
    std::shared_ptr<BrowserWindowController> window;
    SearchResultsView* view = search(window, "kelp");
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitForFrame(*view));
    std::vector<Gtk::Widget*> firstRows;
    for (int i = 0; i < kFirst; ++i) firstRows.push_back(view->resultWidget("w" + std::to_string(i)));

    // Connected after the page's own handler: sees what the arrival's turn built.
    size_t builtOnArrival = 0;
    // The size check singles out the arrival of page 2, when the model goes from 15 to 165
    // results. The widget count at that moment is the first page plus the first slice.
    auto arrival = view->model()->web.signalChanged().connect([&](const auto& rows) {
        if (rows.size() == size_t(kFirst + kAppended)) builtOnArrival = view->resultWidgetCount();
    });
    int framesWhileBuilding = 0;
    // Frames are counted on the page's own frame clock, which a widget has only once it is
    // realized. The frame waited for above sees to that.
    auto clock = view->get_frame_clock();
    ASSERT_TRUE(clock);
    // Counts a frame only between the two ends of the build: `builtOnArrival` is 0 until page 2
    // has arrived, and the widget count is below 165 until the last slice is in.
    auto painted = clock->signal_paint().connect([&] {
        if (builtOnArrival && view->resultWidgetCount() < size_t(kFirst + kAppended)) ++framesWhileBuilding;
    });
    // Scrolled to the end: the last rows of the first page bring page 2.
    auto adjustment = view->scroller().get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    ASSERT_TRUE(runMainLoopUntil([&] { return view->resultWidgetCount() == size_t(kFirst + kAppended); }))
        << view->resultWidgetCount();
    // Both handlers write to locals of this test by reference, so they are taken off as soon as
    // the numbers are in.
    arrival.disconnect();
    painted.disconnect();
    // Together these three checks describe the slicing: some rows came at once, not all of them
    // did, and the window painted at least once before the rest were in.
    EXPECT_GT(builtOnArrival, size_t(kFirst));
    EXPECT_LT(builtOnArrival, size_t(kFirst + kAppended));
    EXPECT_GE(framesWhileBuilding, 1);

    EXPECT_TRUE(runPendingWork());
    for (int i = 0; i < kFirst; ++i) EXPECT_EQ(view->resultWidget("w" + std::to_string(i)), firstRows[i]) << i;
    // Walks the siblings from w0 and compares each with the widget looked up by id. Row and index
    // advance together, so a row out of place or a stray widget between two rows fails at that
    // index.
    Gtk::Widget* row = view->resultWidget("w0");
    ASSERT_TRUE(row);
    for (int i = 0; i < kFirst + kAppended; ++i, row = row->get_next_sibling()) {
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(row, view->resultWidget("w" + std::to_string(i))) << i;
    }
    // After 165 steps there must be nothing left, so no placeholder or doubled row remains below
    // the last result.
    EXPECT_EQ(row, nullptr);
    // The new last rows are far below the view: nothing more was asked.
    EXPECT_EQ(requestsForPage(sent(), 3), 0u);
}

// Sets a source and then a date, with an empty answer for the second, since the button that
// removes filters is offered in the empty state. One press must clear both.
TEST_F(SearchResultsViewGui, RemoveFiltersClearsBothFilters) {
    std::shared_ptr<BrowserWindowController> window;
    SearchResultsView* view = search(window, "surf");
    ASSERT_TRUE(view);
    ASSERT_TRUE(pressButton(*view->modeTabs()[2]));
    ASSERT_TRUE(view = searchedFor(*window, SearchKind::videos));
    view->filterActions()->activate_action("source", Glib::Variant<Glib::ustring>::create("youtube"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->shownContent() == Content::results && firstPages().back().source; }));

    Json empty = FakeSearchRoutes::page("surf", "videos", 1, 0);
    empty["results"] = Json::array();
    empty["hasMore"] = false;
    // Scripted only now, after the source filter's results are shown, so that it is left for the
    // date filter's request and not used up by an earlier one.
    backend.script("POST", "/api/search", Reply::ok(empty));
    view->filterActions()->activate_action("date", Glib::Variant<Glib::ustring>::create("month"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->shownContent() == Content::empty; }));

    Gtk::Button* remove = nullptr;
    // The button is found by the text of a label inside it, which works even when the label is
    // nested among other widgets. The search stays within the empty state's view.
    for (auto* button : descendants<Gtk::Button>(*view->stateView()))
        for (auto* label : descendants<Gtk::Label>(*button))
            if (label->get_text() == "Remove Filters") remove = button;
    ASSERT_TRUE(remove);
    ASSERT_TRUE(pressButton(*remove)) << remove->get_mapped() << remove->get_sensitive() << G_OBJECT_TYPE_NAME(remove->gobj());
    // No scripted answer is left, so the search without filters gets the backend's ordinary videos
    // page and the results return.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->shownContent() == Content::results; }));
    EXPECT_EQ(view->model()->timeRange(), std::nullopt);
    EXPECT_EQ(view->model()->videoSource(), std::nullopt);
    EXPECT_EQ(view->sourceChip().caption().text(), "All platforms");
    EXPECT_EQ(view->dateChip().caption().text(), "Any time");
}

namespace {

// The colour is given with alpha in the last byte, while pixels read back from the window have it
// first. The blue written here as 0x3366ffff is therefore 0xff3366ff in the drawing tests.
std::string pngOf(int width, int height, uint32_t rgba) { return pictureBytes(width, height, rgba); }

// Real pictures on loopback, one address per result so each tile loads its own.
struct PictureHost {
    LoopbackServer server;
    PictureHost() {
        // Two shapes that are easy to tell apart: the wide one is 1.6 times as wide as it is high,
        // the tall one two thirds. The drawing tests repeat these sizes and colours, so a change
        // here must be made there too.
        const std::string wide = pngOf(320, 200, 0x3366ffff), tall = pngOf(200, 300, 0xff8833ff);
        // The bytes are captured by copy because the handlers run long after the constructor's
        // locals are gone.
        server.get("/wide.png", [wide](const httplib::Request&, httplib::Response& res) { res.set_content(wide, "image/png"); });
        server.get("/tall.png", [tall](const httplib::Request&, httplib::Response& res) { res.set_content(tall, "image/png"); });
    }
    // An images page of `count` results, all of them served here.
    Json imagesPage(const std::string& query, int count) const {
        Json out = FakeSearchRoutes::page(query, "images", 1, 0);
        Json results = Json::array();
        // Every third picture is tall, starting with i0: i0, i3 and i6 are tall, while i1, i2, i4
        // and i5 are wide. The query string makes each address different although only two paths
        // are served.
        for (int i = 0; i < count; ++i) {
            const std::string id = "i" + std::to_string(i);
            results.push_back({{"id", id},
                               {"imageURL", server.url(std::string(i % 3 ? "/wide.png" : "/tall.png") + "?n=" + id)},
                               {"imageDomain", "photos.example"},
                               {"description", query + " " + std::to_string(i)},
                               {"provider", "fake"}});
        }
        out["results"] = std::move(results);
        out["pageSize"] = count;
        // With no further page, the number of tiles stays at `count`, which the tests below wait
        // for exactly.
        out["hasMore"] = false;
        return out;
    }
};

// A videos page whose first video can play in place.
Json playableVideos(const std::string& query) {
    Json out = FakeSearchRoutes::page(query, "videos", 1, 0);
    // Only the first video gets an embed address; the others keep what the fake page gave them, so
    // one page holds both a card with a play button and one without.
    out["results"][0]["url"] = "https://www.youtube.com/watch?v=abc123";
    out["results"][0]["embedURL"] = "https://www.youtube-nocookie.com/embed/abc123";
    out["hasMore"] = false;
    return out;
}

}  // namespace

TEST_F(SearchResultsViewGui, ATileOpensThePreviewAndEscapeClosesIt) {
    // Declared before the window so that it is destroyed after it: tiles may still be loading from
    // this server while the window closes.
    PictureHost pictures;
    backend.script("POST", "/api/search", Reply::ok(pictures.imagesPage("red fox", 4)));
    auto window = openWindow();
    // Goes straight to an images search through the tab's actions, since a query typed into the
    // window gives web results first and would use up the scripted answer.
    window->state()->makeSearchActions(window->state()->selectedTab()).search("red fox", SearchKind::images);
    SearchResultsView* view = searchedFor(*window, SearchKind::images);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->resultWidget("i1"));
    // The widget looked up by id is the place in the grid, and the tile is a child inside it. The
    // tests on layout compare the two.
    auto tiles = descendants<ImageTile>(*view->resultWidget("i1"));
    ASSERT_EQ(tiles.size(), 1u);
    ImageTile* tile = tiles[0];
    Gtk::Widget* shown = view->resultWidget("i1");
    ASSERT_TRUE(runMainLoopUntil([&] { return tile->picture().showsImage(); }));
    EXPECT_FALSE(pictures.server.requestsTo("/wide.png").empty());
    // A result without a size takes its picture's shape (320 by 200) once loaded.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Checked once per frame until it holds. A tile 240 wide should be 240 / 1.6 = 150 high,
        // give or take a pixel for rounding. The width has to be above zero because a tile not yet
        // laid out, 0 by 0, would pass the difference test.
        return waitForFrame(*tile) && tile->get_width() > 0 &&
               std::abs(tile->get_height() - tile->get_width() / 1.6) <= 1.0;
    })) << tile->get_width() << " by " << tile->get_height();
    EXPECT_EQ(view->preview(), nullptr);

    ASSERT_TRUE(clickWidget(GTK_WIDGET(tile->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->preview() && view->preview()->get_mapped(); }));
    // Result i1 is the one clicked, so the preview must have been given that tile's image and not
    // simply the first of the page.
    EXPECT_EQ(view->preview()->image().id, "i1");
    // It fades in to full opacity; the results stay underneath.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->preview()->get_opacity() == 1.0; }));
    EXPECT_EQ(view->resultWidget("i1"), shown);
    EXPECT_EQ(view->model()->kind(), SearchKind::images);

    ASSERT_TRUE(keys(*window, "Escape"));
    // The page drops its preview before the widget has left the tree, because it fades out first.
    // That is why this wait is followed by a second one that looks for the widget itself.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->preview() == nullptr; }));
    // Gone from the page once it has faded out.
    ASSERT_TRUE(runMainLoopUntil([&] { return descendants<ImagePreviewView>(*view).empty(); }));
    EXPECT_EQ(view->shownContent(), Content::results);
    EXPECT_EQ(view->resultWidget("i1"), shown);
}

// The window's pixel at (x, y) in its coordinates, as its renderer draws it now (ARGB).
uint32_t windowPixel(Gtk::Widget& window, double x, double y) {
    // Draws the window again on each call, so a wait that calls this sees the current frame.
    // Coordinates are cut down to whole pixels and must lie inside the window.
    return widgetPixels(window).at(static_cast<int>(x), static_cast<int>(y));
}

// Whether a pixel shows a picture of one colour. A scaled picture's filter can
// leave a channel a few steps off, by the scale it is drawn at; the page around
// the pictures is far from either test colour.
bool showsColour(uint32_t pixel, uint32_t colour) {
    // Compares blue, green, red and alpha in turn, each within 12 steps. A red of 0x36 against
    // 0x33 is 3 off and passes; orange against blue is 204 off in red and fails. The casts to int
    // keep the difference from wrapping when the first value is the smaller.
    for (int shift : {0, 8, 16, 24})
        if (std::abs(int((pixel >> shift) & 0xff) - int((colour >> shift) & 0xff)) > 12) return false;
    return true;
}

// Samples the window's real pixels, because a tile can be loaded, placed and mapped and still not
// be painted after a scroll.
TEST_F(SearchResultsViewGui, TilesAreDrawnWhereverTheGridIsScrolled) {
    PictureHost pictures;
    backend.script("POST", "/api/search", Reply::ok(pictures.imagesPage("lighthouses", 90)));
    auto window = openWindow();
    window->window().set_default_size(1000, 700);
    window->state()->makeSearchActions(window->state()->selectedTab()).search("lighthouses", SearchKind::images);
    SearchResultsView* view = searchedFor(*window, SearchKind::images);
    ASSERT_TRUE(view);
    ASSERT_TRUE(runMainLoopUntil([&] { return view->resultWidgetCount() == 90u; }));
    // Each tile takes its picture's shape as it loads: the grid holds still once all have.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // The count is part of the test because `all_of` is true for an empty list, which would
        // end the wait before any tile exists.
        const auto tiles = descendants<ImageTile>(*view);
        return tiles.size() == 90u && std::ranges::all_of(tiles, [](ImageTile* t) { return t->picture().showsImage(); });
    }));
    auto adjustment = view->scroller().get_vadjustment();
    // Tall pictures are orange, wide ones blue (see PictureHost).
    auto colourOf = [](int i) -> uint32_t { return i % 3 ? 0xff3366ffu : 0xffff8833u; };
    // The tile's centre in the window once its picture has faded in.
    auto drawn = [&](int i) {
        Gtk::Widget* tile = view->resultWidget("i" + std::to_string(i));
        if (!tile) return false;
        graphene_rect_t r;
        return runMainLoopUntil([&] {
            // The bounds are taken again for each frame and only then is the pixel read, so a tile
            // that is still moving or fading just makes the wait go on. The rectangle is used only
            // if the call could fill it.
            if (!waitForFrame(window->window()) ||
                !gtk_widget_compute_bounds(tile->gobj(), GTK_WIDGET(window->window().gobj()), &r))
                return false;
            return showsColour(
                windowPixel(window->window(), r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2),
                colourOf(i));
        });
    };
    // One of each shape, tall i0 and wide i1, so both colours are seen on the first screen before
    // any scrolling.
    EXPECT_TRUE(drawn(0));
    EXPECT_TRUE(drawn(1));
    // Far down the page, past what the first screen showed, then back to the middle.
    for (double share : {1.0, 0.5}) {
        // The grid has to be more than three views high, otherwise the end and the middle would
        // overlap what the first screen already showed.
        ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_upper() > 3 * adjustment->get_page_size(); }));
        // The share is of the scrollable distance. With an upper bound of 6000 and a view of 600,
        // 1.0 scrolls to 5400 and 0.5 to 2700.
        adjustment->set_value((adjustment->get_upper() - adjustment->get_page_size()) * share);
        ASSERT_TRUE(waitForFrame(window->window()));
        // A tile whose middle is in view.
        int inView = -1;
        // Picks the first tile past i20 whose middle is at least 10 pixels inside the top and
        // bottom of the scroller. Skipping the early tiles keeps out those the first screen drew,
        // and the margin keeps the sampled pixel clear of the edge.
        for (int i = 0; i < 90 && inView < 0; ++i) {
            graphene_rect_t r;
            Gtk::Widget* tile = view->resultWidget("i" + std::to_string(i));
            Gtk::Widget& scroller = view->scroller();
            if (tile && gtk_widget_compute_bounds(tile->gobj(), scroller.gobj(), &r) &&
                r.origin.y + r.size.height / 2 > 10 &&
                r.origin.y + r.size.height / 2 < scroller.get_height() - 10 && i > 20)
                inView = i;
        }
        ASSERT_GE(inView, 0) << share;
        EXPECT_TRUE(drawn(inView)) << "tile " << inView << " at " << share;
    }
}

// Pictures without a size in the results take the page's default shape until
// they load; then each tile takes its picture's shape and the tiles after it
// move, in the same columns the grid's arrangement gives, at any width.
TEST_F(SearchResultsViewGui, TilesTakeTheirPicturesShapeOnArrivalInTheirColumns) {
    PictureHost pictures;
    // A small page is enough here: every tile's frame is checked, whether it is in view or not.
    constexpr int count = 14;
    backend.script("POST", "/api/search", Reply::ok(pictures.imagesPage("capes", count)));
    auto window = openWindow();
    window->window().set_default_size(1000, 700);
    window->state()->makeSearchActions(window->state()->selectedTab()).search("capes", SearchKind::images);
    SearchResultsView* view = searchedFor(*window, SearchKind::images);
    ASSERT_TRUE(view);
    ASSERT_TRUE(runMainLoopUntil([&] {
        const auto tiles = descendants<ImageTile>(*view);
        return tiles.size() == size_t(count) &&
               std::ranges::all_of(tiles, [](ImageTile* t) { return t->picture().showsImage(); });
    }));
    // Wide pictures are 320x200, tall ones 200x300 (see PictureHost).
    auto ratioOf = [](int i) { return i % 3 ? 320.0 / 200.0 : 200.0 / 300.0; };
    auto expectPlaced = [&](const std::string& when) {
        Gtk::Widget* first = view->resultWidget("i0");
        ASSERT_TRUE(first && first->get_parent()) << when;
        Gtk::Widget& grid = *first->get_parent();
        // Computes the expected frames with the page's own arrangement at the grid's present
        // width. Heights follow the tile's rule: a column of 240.67 is cut to 240, which gives 150
        // for a wide picture and 360 for a tall one.
        const auto arranged = MasonryArrangement::arrange(
            grid.get_width(), SearchResultsPresenter::kImageColumnWidth, SearchResultsPresenter::kImageSpacing, count,
            [&](size_t i, double w) { return double(std::lround(std::floor(w) / ratioOf(int(i)))); });
        for (int i = 0; i < count; ++i) {
            Gtk::Widget* place = view->resultWidget("i" + std::to_string(i));
            ASSERT_TRUE(place) << i;
            graphene_rect_t b;
            ASSERT_TRUE(gtk_widget_compute_bounds(place->gobj(), grid.gobj(), &b)) << i;
            const Rect r = arranged.frames[i];
            // The arrangement works in fractions and the widgets in whole pixels. Position and
            // height are rounded but the width is cut down, so that a tile does not grow past its
            // column.
            EXPECT_EQ((Rect{b.origin.x, b.origin.y, b.size.width, b.size.height}),
                      (Rect{std::round(r.x), std::round(r.y), std::floor(r.width), std::round(r.height)}))
                << "tile " << i << " " << when;
        }
    };
    // Settled once no tile is still at the default shape.
    auto settled = [&] {
        // The picture being loaded is not enough, since its new height takes effect in a later
        // layout. This waits until each tile's height matches its own width and ratio, which a
        // tile at the default shape does not.
        return runMainLoopUntil([&] {
            if (!waitForFrame(window->window())) return false;
            for (int i = 0; i < count; ++i) {
                Gtk::Widget* place = view->resultWidget("i" + std::to_string(i));
                if (!place || place->get_height() != std::lround(std::floor(place->get_width()) / ratioOf(i)))
                    return false;
            }
            return true;
        });
    };
    EXPECT_TRUE(settled());
    expectPlaced("after loading");
    // One wider and one narrower than the first 1000, so the grid has to arrange itself again in
    // both directions.
    for (int width : {1300, 800}) {
        // The old width is needed because `settled` is already true before the resize takes
        // effect. Without the wait for a different width, the old layout would be checked and
        // pass.
        const int before = view->resultWidget("i0")->get_parent()->get_width();
        window->window().set_default_size(width, 700);
        ASSERT_TRUE(runMainLoopUntil([&] {
            return waitForFrame(window->window()) && view->resultWidget("i0")->get_parent()->get_width() != before;
        })) << width;
        EXPECT_TRUE(settled()) << width;
        expectPlaced("at " + std::to_string(width));
    }
}

// Tiles far from the view keep their contents at the last size they had; when
// the window narrows to fewer, wider columns while they are out of sight, they
// must not come back into view at their old width.
TEST_F(SearchResultsViewGui, TilesScrolledIntoViewAfterAResizeFillTheirPlace) {
    PictureHost pictures;
    backend.script("POST", "/api/search", Reply::ok(pictures.imagesPage("harbours", 90)));
    auto window = openWindow();
    window->window().set_default_size(1300, 700);
    window->state()->makeSearchActions(window->state()->selectedTab()).search("harbours", SearchKind::images);
    SearchResultsView* view = searchedFor(*window, SearchKind::images);
    ASSERT_TRUE(view);
    ASSERT_TRUE(runMainLoopUntil([&] {
        const auto tiles = descendants<ImageTile>(*view);
        return tiles.size() == 90u && std::ranges::all_of(tiles, [](ImageTile* t) { return t->picture().showsImage(); });
    }));
    auto adjustment = view->scroller().get_vadjustment();
    // Reads the adjustment's bounds at the time of the call, so the same share gives the right
    // place after the window has been resized and the grid has a new height.
    auto scrollTo = [&](double share) {
        adjustment->set_value((adjustment->get_upper() - adjustment->get_page_size()) * share);
        return waitForFrame(window->window());
    };
    // The last tiles are sized in four columns, then left out of sight while the window narrows to two.
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_upper() > 3 * adjustment->get_page_size(); }));
    ASSERT_TRUE(scrollTo(1.0));
    ASSERT_TRUE(scrollTo(0.0));
    Gtk::Widget* first = view->resultWidget("i0");
    ASSERT_TRUE(first);
    // The width in the wide layout. The columns get wider when their number drops, so a larger
    // width below shows that the new arrangement is in force.
    const int before = first->get_width();
    window->window().set_default_size(900, 700);
    // Settled once the window's chrome has taken its narrow form too (a
    // narrower sidebar, a frame later, gives the page more room again).
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Two conditions, because the column change alone can come while the sidebar still has its
        // old width. The page has its final room only when the scroller fills the window less the
        // compact sidebar.
        return waitForFrame(window->window()) && first->get_width() > before &&
               view->scroller().get_width() ==
                   window->window().get_width() - int(WindowWidthClass::compactSidebarWidth);
    }));
    // One more frame before scrolling, so that the grid's new height has reached the adjustment
    // and the end is really the end.
    ASSERT_TRUE(waitForFrame(window->window()));
    ASSERT_TRUE(scrollTo(1.0));
    ASSERT_TRUE(waitForFrame(window->window()));

    auto colourOf = [](int i) -> uint32_t { return i % 3 ? 0xff3366ffu : 0xffff8833u; };
    // `checked` counts tiles whose size was compared, `drawn` those whose pixel was also read. The
    // final checks on both keep the test from passing with no tile in view.
    int checked = 0, drawn = 0;
    for (int i = 0; i < 90; ++i) {
        Gtk::Widget* place = view->resultWidget("i" + std::to_string(i));
        graphene_rect_t r;
        // Those whose middle is in view.
        if (!place || !gtk_widget_compute_bounds(place->gobj(), GTK_WIDGET(view->scroller().gobj()), &r) ||
            r.origin.y + r.size.height / 2 < 0 || r.origin.y + r.size.height / 2 > view->scroller().get_height())
            continue;
        const auto tiles = descendants<ImageTile>(*place);
        ASSERT_EQ(tiles.size(), 1u) << i;
        // The place has the size the grid gives it and the tile is its content. A tile still at
        // its old size would be smaller than its place.
        EXPECT_EQ(tiles[0]->get_width(), place->get_width()) << "tile " << i;
        EXPECT_EQ(tiles[0]->get_height(), place->get_height()) << "tile " << i;
        ++checked;
        // Just inside its right edge, half way down, once the last pictures have
        // faded in: the picture, not the page (away from the scroll bar, which
        // lies over the last column).
        if (r.origin.x + r.size.width > view->scroller().get_width() - 40) continue;
        // Its place in the window is taken again for each frame: the page may
        // still be moving into place (an opening transition scales it).
        uint32_t pixel = 0;
        EXPECT_TRUE(runMainLoopUntil([&] {
            graphene_rect_t w;
            // Samples 10 pixels in from the place's right edge. A tile left at its old, narrower
            // width would not reach that far, and the page's background would be found there
            // instead of the picture.
            return waitForFrame(window->window()) &&
                   gtk_widget_compute_bounds(place->gobj(), GTK_WIDGET(window->window().gobj()), &w) &&
                   showsColour(pixel = windowPixel(window->window(), w.origin.x + w.size.width - 10,
                                                   w.origin.y + w.size.height / 2),
                               colourOf(i));
        })) << "tile " << i << " shows " << std::hex << pixel << " at its right edge";
        ++drawn;
    }
    // Two columns: at least a tile in each, one of them away from the scroll bar.
    EXPECT_GE(checked, 2);
    EXPECT_GE(drawn, 1);
}

TEST_F(SearchResultsViewGui, ACardsPlayButtonOpensThePlayerSheet) {
    OfflinePlayers offline;
    backend.script("POST", "/api/search", Reply::ok(playableVideos("red fox")));
    auto window = openWindow();
    window->state()->makeSearchActions(window->state()->selectedTab()).search("red fox", SearchKind::videos);
    SearchResultsView* view = searchedFor(*window, SearchKind::videos);
    ASSERT_TRUE(view);
    // The cast also checks the type. The test depends on the first result of the fake page having
    // this id, since that is the one `playableVideos` makes playable.
    auto* card = dynamic_cast<VideoCard*>(view->resultWidget("v-1-1"));
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitForFrame(*card));
    GtkWidget* play = findWidgetByName(GTK_WIDGET(card->gobj()), "video-play");
    ASSERT_TRUE(play);
    // The second video has no embed address: no play button.
    EXPECT_EQ(findWidgetByName(GTK_WIDGET(view->resultWidget("v-1-2")->gobj()), "video-play"), nullptr);

    // The play button exists from the start but is shown only while the pointer is over the card,
    // so the pointer is moved in and the button waited for before the click.
    ASSERT_TRUE(moveTo(GTK_WIDGET(card->gobj()), 60, 40));
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_visible(play); }));
    ASSERT_TRUE(clickWidget(play));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->player() && view->player()->get_mapped(); }));
    VideoPlayerSheet* sheet = view->player();
    EXPECT_EQ(sheet->video().id, "v-1-1");
    // The sheet is a window of its own, tied to the browser window it came from, which keeps it
    // above that window.
    EXPECT_EQ(sheet->get_transient_for(), &window->window());
    EXPECT_TRUE(sheet->player());
    // Playing opens nothing and leaves the results as they were.
    EXPECT_EQ(view->model()->kind(), SearchKind::videos);
    EXPECT_EQ(view->resultWidget("v-1-1"), card);

    // Escape goes to the sheet's window and not to the browser's. The `sheet` pointer must not be
    // used after the wait below, when the page has let go of its player.
    ASSERT_TRUE(pressKeys(GTK_WINDOW(sheet->gobj()), "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->player() == nullptr; }));
    EXPECT_EQ(view->shownContent(), Content::results);
}

namespace {

// The address is put together from the domain and the id, so results that share a domain still
// differ in address.
Json webResult(const std::string& id, const std::string& title, const std::string& domain, const std::string& snippet) {
    return {{"id", id}, {"title", title}, {"url", "https://" + domain + "/" + id}, {"domain", domain}, {"snippet", snippet}};
}

}  // namespace

// Every state of the page in light and dark, in $QUARN_SCREENSHOT_DIR when set.
// The backend answers by type and query, so no answer depends on request order.
TEST_F(SearchResultsViewGui, Screenshots) {
    PictureHost pictures;
    // Keyed by type, a space and the query, for example "web storm warnings". The route below
    // builds the same key from each request.
    std::map<std::string, Reply> answers;
    {
        Json web = FakeSearchRoutes::page("deep sea creatures", "web", 1, 0);
        web["answer"] = {{"text", "Deep sea creatures live below 200 metres, where little or no sunlight reaches. Many "
                                  "make their own light, and most feed on what sinks from the waters above."},
                         {"generatedBy", "fake"}};
        web["results"] = Json::array({
            webResult("w1", "Deep sea creatures: life in the midnight zone", "oceans.example",
                      "Anglerfish, vampire squid and giant isopods: how deep sea creatures find food in the dark."),
            webResult("w2", "Bioluminescence in the deep sea", "marine-biology.example",
                      "Nine in ten animals of the open ocean below 500 metres make their own light."),
            webResult("w3", "The strangest deep sea creatures ever filmed", "nature-films.example",
                      "Remote vehicles have filmed creatures no diver has seen, from the barreleye to the dumbo octopus."),
            webResult("w4", "How pressure shapes deep sea creatures", "science-daily.example",
                      "At 4,000 metres the pressure is 400 times that at the surface; soft bodies cope best."),
        });
        web["pageSize"] = 4;
        web["hasMore"] = false;
        // The provider field decides the attribution line: the two names joined by a plus sign
        // appear there as "Tavily · Wikimedia Commons", which is checked further down.
        web["provider"] = "tavily+wikimedia-commons";
        answers["web deep sea creatures"] = Reply::ok(web);
        answers["images deep sea creatures"] = Reply::ok(pictures.imagesPage("deep sea creatures", 12));
        Json videos = FakeSearchRoutes::page("deep sea creatures", "videos", 1, 0);
        videos["results"] = Json::array();
        const char* titles[] = {"Anglerfish caught on camera at 600 metres", "The vampire squid explained",
                                "A dive to the bottom of the Mariana Trench", "Giant isopods feeding on a whale fall"};
        // Gives four cards that differ: platforms alternate between YouTube and Vimeo, and lengths
        // run 245, 305, 365 and 425 seconds. Thumbnails come from the loopback server, so they
        // load without a network.
        for (int i = 0; i < 4; ++i)
            videos["results"].push_back({{"id", "v" + std::to_string(i)},
                                         {"url", "https://www.youtube.com/watch?v=deep" + std::to_string(i)},
                                         {"title", titles[i]},
                                         {"platform", i % 2 ? "vimeo" : "youtube"},
                                         {"channel", "Ocean Channel"},
                                         {"thumbnail", pictures.server.url("/wide.png?v=" + std::to_string(i))},
                                         {"durationSeconds", 245 + 60 * i},
                                         {"publishedDate", "2024-05-01"},
                                         {"description", "Footage from a remotely operated vehicle."},
                                         {"verifiedBy", "fake"}});
        videos["hasMore"] = false;
        videos["provider"] = "tavily+oembed";
        answers["videos deep sea creatures"] = Reply::ok(videos);
        answers["web storm warnings"] = Reply::error(503, "provider_unavailable", "The search provider is unavailable.");
        Json empty = FakeSearchRoutes::page("zzqx vortl", "web", 1, 0);
        empty["results"] = Json::array();
        empty.erase("answer");
        empty["hasMore"] = false;
        answers["web zzqx vortl"] = Reply::ok(empty);
    }
    // The handler holds its own copy of the table, because it runs later, when requests come in.
    backend.route("POST", "/api/search", FakeBackend::Access::open, FakeBackend::Body::json,
                  [answers](FakeBackend::Call& call) {
                      const std::string query = call.text("query"), type = call.text("type");
                      // Queries without an entry, such as the earlier searches that fill the
                      // history, get an ordinary page marked as the last one, so no further pages
                      // arrive while a picture is being taken.
                      if (auto it = answers.find(type + " " + query); it != answers.end()) return it->second;
                      Json page = FakeSearchRoutes::page(query, type, 1, 0);
                      page["hasMore"] = false;
                      return Reply::ok(page);
                  });

    auto window = openWindow();
    window->window().set_default_size(1180, 860);
    auto search = [&](const std::string& query, SearchKind kind) {
        window->state()->makeSearchActions(window->state()->selectedTab()).search(query, kind);
    };
    // The page once it shows `content` for the query and kind.
    auto shown = [&](const std::string& query, SearchKind kind, Content content) -> SearchResultsView* {
        SearchResultsView* view = nullptr;
        // The query is compared as well as the kind and content, because the searches all run in
        // one tab and the page of the one before could match on the other two.
        runMainLoopUntil([&] {
            view = shownPage(*window);
            return view && view->model()->query() == query && view->model()->kind() == kind &&
                   view->shownContent() == content;
        });
        return view && view->model()->query() == query && view->shownContent() == content ? view : nullptr;
    };
    // A failed ASSERT inside this lambda leaves only the lambda, so the test goes on to the next
    // state.
    auto shoot = [&](SearchResultsView& view, const std::string& name) {
        // Every picture on the page has arrived (or failed, as a site icon off loopback does).
        ASSERT_TRUE(runMainLoopUntil([&] {
            for (auto* image : descendants<RemoteImage>(view))
                if (image->presenter().isLoading()) return false;
            return true;
        })) << name;
        // Each state is saved twice, giving names such as "search-results-web-dark.png". A frame
        // is waited for after each change of scheme, so the picture has the new colours.
        for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            VeruAppearance::force(window->window(), scheme);
            ASSERT_TRUE(waitForFrame(window->window()));
            saveScreenshot(window->window(),
                           "search-results-" + name + (scheme == ColorScheme::dark ? "-dark" : "-light") + ".png");
        }
        // Back to light, so the steps that follow start from the same appearance whatever was shot
        // before.
        VeruAppearance::force(window->window(), ColorScheme::light);
    };

    // Earlier searches give the related block its entries.
    for (const char* earlier : {"deep sea fish", "creatures of the deep", "deep ocean trenches"}) {
        search(earlier, SearchKind::web);
        // Each search is waited for before the next is started, so that all three have been run by
        // the time the main query asks for related ones. They are the three chips expected below.
        ASSERT_TRUE(shown(earlier, SearchKind::web, Content::results)) << earlier;
    }
    search("deep sea creatures", SearchKind::web);
    SearchResultsView* view = shown("deep sea creatures", SearchKind::web, Content::results);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->relatedChips().size(), 3u);
    // The field takes the room of its row up to 620; the rest stays empty.
    {
        Gtk::Widget& field = view->searchField();
        Gtk::Widget* row = field.get_parent() ? field.get_parent()->get_parent() : nullptr;
        ASSERT_TRUE(row);
        const int title = row->get_first_child()->get_width();
        // The room is the row less the title and two gaps of 12. A row of 900 with a title of 150
        // leaves 726, so the field stops at 620; a row of 700 leaves 526, and the field takes all
        // of it.
        const int room = row->get_width() - title - 2 * 12;
        EXPECT_EQ(field.get_width(), std::min(620, room)) << "row " << row->get_width() << ", title " << title;
    }
    EXPECT_EQ(view->attributionLabel().get_text(), "Quarn Search · results retrieved with Tavily · Wikimedia Commons");
    shoot(*view, "web");

    search("deep sea creatures", SearchKind::images);
    ASSERT_TRUE(view = shown("deep sea creatures", SearchKind::images, Content::results));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->resultWidgetCount() == 12u; }));
    EXPECT_TRUE(view->relatedChips().empty());
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (auto* tile : descendants<ImageTile>(*view))
            if (!tile->picture().showsImage()) return false;
        return true;
    }));
    // The tiles learn their heights when the pictures arrive, so one more frame is needed before
    // the heights are read.
    ASSERT_TRUE(waitForFrame(window->window()));
    for (auto* tile : descendants<ImageTile>(*view)) {
        EXPECT_GT(tile->get_height(), 40) << "every tile is laid out with its picture's height";
        EXPECT_TRUE(tile->get_mapped());
    }
    shoot(*view, "images");

    search("deep sea creatures", SearchKind::videos);
    ASSERT_TRUE(view = shown("deep sea creatures", SearchKind::videos, Content::results));
    ASSERT_TRUE(view->layoutToggle());
    // Makes sure the grid is showing before its picture is taken, whichever layout the page opened
    // with.
    if (!view->videoGrid()) {
        ASSERT_TRUE(pressButton(*view->layoutToggle()));
    }
    shoot(*view, "videos-grid");
    ASSERT_TRUE(pressButton(*view->layoutToggle()));
    // The count is waited for with the layout, so the picture is taken only once all four videos
    // are there in the list form.
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->videoGrid() && view->resultWidgetCount() == 4u; }));
    shoot(*view, "videos-list");
    ASSERT_TRUE(pressButton(*view->layoutToggle()));

    search("storm warnings", SearchKind::web);
    ASSERT_TRUE(view = shown("storm warnings", SearchKind::web, Content::error));
    shoot(*view, "error");

    search("zzqx vortl", SearchKind::web);
    ASSERT_TRUE(view = shown("zzqx vortl", SearchKind::web, Content::empty));
    shoot(*view, "empty");
}
