/*
 * These tests drive a SearchPageModel that uses a real search client, a fake backend and a
 * temporary history library. Submitting, or changing a filter that applies, starts a new search
 * and sets the loading phase at once; the scheduler then delivers the result, and settled waits
 * for the final phase. loadMore adds pages to a loaded search. The list of requests the backend
 * received shows whether the cache, a repeat or a cancellation kept a search from going out. Gates
 * hold replies, so that a newer search can overtake an older one.
 */
#include "search/SearchPageModel.hpp"

#include "account/BackendClient.hpp"
#include "search/SearchActions.hpp"
#include "search/SearchClient.hpp"
#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/BackendTestSupport.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/search/FakeSearchRoutes.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncedLibrary.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::FakeSearchRoutes;
using quarn::test::ScratchFolder;
using quarn::test::WaitableScheduler;
using Case = SearchPageModel::Phase::Case;
using Reply = FakeBackend::Reply;

namespace {

// The real search client against the loopback backend, a synchronised
// library on a temporary mirror, and preferences the test can change.
class SearchPageModelTest : public ::testing::Test {
protected:
    FakeBackend backend;
    WaitableScheduler scheduler;
    ScratchFolder folder;
    SyncDatabase mirror{folder / "sync.sqlite"};
    SyncedLibrary library{mirror};
    // The context reads this through a callback, so a change made by a test holds for the next
    // query without a new model.
    SearchPreferences preferences;
    int historyChanges = 0;
    std::shared_ptr<BackendClient> backendClient = std::make_shared<BackendClient>(
        scheduler, backend.configuration(), [] { return std::optional<std::string>(); }, backend.clientOptions());
    // The model's context keeps plain pointers to this client and to library, so both are declared
    // before model and outlive the fixture's reference to it.
    SearchClient client{scheduler, backendClient};
    std::shared_ptr<SearchPageModel> model = makeModel();
    std::vector<std::shared_ptr<FakeBackend::Gate>> gates;

    ~SearchPageModelTest() override {
        for (auto& gate : gates) gate->release();
    }

    std::shared_ptr<SearchPageModel> makeModel(bool isPrivate = false) {
        auto context = std::make_shared<SearchContext>();
        context->client = &client;
        // A private model gets no library at all, so it can neither record a search nor find
        // related ones.
        context->library = isPrivate ? nullptr : &library;
        context->isPrivate = isPrivate;
        context->preferences = [this] { return preferences; };
        context->historyChanged = [this] { ++historyChanges; };
        return SearchPageModel::create(context);
    }

    // The next answer of the search route waits at the returned gate.
    std::shared_ptr<FakeBackend::Gate> holdNextAnswer() {
        auto gate = gates.emplace_back(std::make_shared<FakeBackend::Gate>());
        // This only delays the reply and leaves its content alone, so a test can script an error
        // and hold it as well.
        backend.holdNext("POST", "/api/search", [gate] { gate->pass(); });
        return gate;
    }

    void script(Json page) { backend.script("POST", "/api/search", Reply::ok(std::move(page))); }

    bool settle(const std::function<bool()>& done) { return scheduler.runUntil(done); }
    bool settled(Case wanted) {
        // A phase that already matches ends the wait at once. That works after a new search
        // because it leaves the old phase before the starting call returns.
        return settle([&] { return model->phase().kind() == wanted; });
    }

    // The queries the backend received, in order.
    std::vector<SearchQuery> sent() const {
        std::vector<SearchQuery> out;
        for (const auto& request : backend.requestsTo("POST", "/api/search"))
            out.push_back(SearchQuery::fromJson(json::parse(request.body)));
        return out;
    }

    // Runs everything already posted (lookups, deliveries) without waiting for the network.
    void drain() {
        // Two rounds are needed: the first delivers the cache lookups and sends requests or
        // results, and the client work which those steps queue is finished and delivered in the
        // second.
        client.waitForQueuedSteps();
        scheduler.runPending();
        client.waitForQueuedSteps();
        scheduler.runPending();
    }

    static std::vector<std::string> ids(const std::vector<WebResult>& list) {
        std::vector<std::string> out;
        for (const auto& result : list) out.push_back(result.id);
        return out;
    }
};

// Builds a web page whose results are copies of the fake's first result with only the id changed.
// With no notices given, the fake's own value stays.
Json webPage(std::vector<std::string> ids, bool hasMore = true, std::vector<std::string> notices = {}) {
    Json page = FakeSearchRoutes::page("q", "web", 1, 1);
    Json results = Json::array();
    for (const auto& id : ids) {
        Json result = page["results"][0];
        result["id"] = id;
        results.push_back(result);
    }
    page["results"] = results;
    page["hasMore"] = hasMore;
    if (!notices.empty()) page["notices"] = notices;
    return page;
}

ImageResult image(std::optional<int64_t> width, std::optional<int64_t> height, std::string id = "i") {
    ImageResult out;
    out.id = std::move(id);
    out.width = width;
    out.height = height;
    return out;
}

}  // namespace

// MARK: - Submitting

TEST_F(SearchPageModelTest, SubmitCleansTheTextAndIgnoresBlankText) {
    // Control characters count as blank, too, so the third text is empty after cleaning although
    // it has four characters.
    for (const char* blank : {"   ", "\t \n", "\x01\x02 \x7f", ""}) {
        model->submitSearch(blank, SearchKind::web);
        EXPECT_EQ(model->phase(), SearchPageModel::Phase::idle()) << blank;
        EXPECT_EQ(model->query(), "");
    }
    drain();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(historyChanges, 0);

    model->submitSearch("  cats\tdogs\n", SearchKind::web);
    EXPECT_EQ(model->query(), "cats dogs");
    ASSERT_TRUE(settled(Case::loaded));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].query, "cats dogs");
}

TEST_F(SearchPageModelTest, TheSearchAlreadyShownIsNotStartedAgain) {
    auto gate = holdNextAnswer();
    model->submitSearch("comets", SearchKind::web);
    drain();
    // The phase is loading and the request has reached the backend, so the next submit meets a
    // search in flight.
    ASSERT_TRUE(gate->waitUntilReached());
    model->submitSearch(" comets ", SearchKind::web);  // while loading
    gate->release();
    ASSERT_TRUE(settled(Case::loaded));
    model->submitSearch("comets", SearchKind::web);  // after loading
    drain();
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(historyChanges, 1);

    model->submitSearch("comets", SearchKind::images);  // another kind
    EXPECT_EQ(model->kind(), SearchKind::images);
    ASSERT_TRUE(settled(Case::loaded));
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].type, SearchKind::images);

    backend.script("POST", "/api/search", Reply::error(503, "unavailable", "Down"));
    model->submitSearch("meteors", SearchKind::images);
    ASSERT_TRUE(settled(Case::failed));
    // submitSearch does not retry a failed search; the text and kind still match the one shown. A
    // retry goes through search.
    model->submitSearch("meteors", SearchKind::images);  // after a failure
    drain();
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_EQ(model->phase().kind(), Case::failed);
}

TEST_F(SearchPageModelTest, RecordsHistoryAndFillsRelatedSearches) {
    library.recordSearch("black holes");
    library.recordSearch("black cats");
    // Shares no word with the query below, so it must not turn up. The other two do, and the one
    // recorded last is listed first.
    library.recordSearch("gardening");

    model->submitSearch("Black  holes  merging", SearchKind::web);
    // Checked before the scheduler runs: the history is written inside submitSearch, not when the
    // answer arrives.
    EXPECT_EQ(historyChanges, 1);
    EXPECT_EQ(library.recentSearches(10).front().query, "Black holes merging");
    // Related by a shared term; the query itself is recorded but never listed.
    EXPECT_EQ(model->related(), (std::vector<std::string>{"black cats", "black holes"}));
    ASSERT_TRUE(settled(Case::loaded));
}

TEST_F(SearchPageModelTest, PrivateWindowsKeepNoHistoryAndListNothingRelated) {
    library.recordSearch("black holes");
    model = makeModel(true);
    model->submitSearch("black cats", SearchKind::web);
    EXPECT_EQ(historyChanges, 0);
    EXPECT_TRUE(model->related().empty());
    EXPECT_EQ(library.recentSearches(10).size(), 1u);
    ASSERT_TRUE(settled(Case::loaded));
}

TEST_F(SearchPageModelTest, HistoryOffStillFillsRelatedSearches) {
    library.recordSearch("black holes");
    // Turns off only the writing. Unlike a private model, this one still has the library and reads
    // earlier searches from it.
    preferences.keepSearchHistory = false;
    model->submitSearch("black cats", SearchKind::web);
    EXPECT_EQ(historyChanges, 0);
    EXPECT_EQ(library.recentSearches(10).size(), 1u);
    EXPECT_EQ(model->related(), std::vector<std::string>{"black holes"});
    ASSERT_TRUE(settled(Case::loaded));
}

// MARK: - Queries

TEST_F(SearchPageModelTest, MakeQueryFollowsKindFiltersAndCurrentPreferences) {
    struct Row {
        SearchKind kind;
        SearchPreferences preferences;
        bool summary;
        bool carriesSource;
    };
    // Empty strings in a preference mean no choice, so the query must then carry no language or
    // region at all.
    const SearchPreferences french{"fr", "ca", false, true, true, true};
    const SearchPreferences none{"", "", true, false, true, true};
    // A summary is asked for only on the web and only when the preferences want it: the images and
    // videos rows use the same preferences as the first row, yet expect none. The chosen source is
    // kept for each kind but sent only with videos.
    const Row rows[] = {
        {SearchKind::web, french, true, false},
        {SearchKind::web, none, false, false},
        {SearchKind::images, french, false, false},
        {SearchKind::videos, french, false, true},
    };
    model->timeRange = SearchTimeRange::week;   // nothing to restart yet: the query is empty
    model->videoSource = VideoSource::vimeo;
    for (const auto& row : rows) {
        model->kind = row.kind;
        preferences = row.preferences;
        const SearchQuery query = model->makeQuery(3);
        EXPECT_EQ(query.type, row.kind);
        EXPECT_EQ(query.page, 3);
        EXPECT_EQ(query.language, row.preferences.language.empty() ? std::nullopt
                                                                   : std::optional(row.preferences.language));
        EXPECT_EQ(query.region,
                  row.preferences.region.empty() ? std::nullopt : std::optional(row.preferences.region));
        EXPECT_EQ(query.safeSearch, row.preferences.safeSearch);
        EXPECT_EQ(query.summary, row.summary);
        EXPECT_EQ(query.timeRange, SearchTimeRange::week);
        EXPECT_EQ(query.source, row.carriesSource ? std::optional(VideoSource::vimeo) : std::nullopt);
    }
    // makeQuery only builds a query; neither it nor the changes of kind and filters above may send
    // one.
    drain();
    EXPECT_TRUE(sent().empty());
}

// MARK: - Phases

TEST_F(SearchPageModelTest, FirstPageAndFailure) {
    model->submitSearch("stars", SearchKind::web);
    EXPECT_EQ(model->phase().kind(), Case::loading);
    ASSERT_TRUE(settled(Case::loaded));
    EXPECT_EQ(model->web().size(), 2u);
    EXPECT_TRUE(model->answer().has_value());
    EXPECT_EQ(model->provider(), "fake");
    EXPECT_TRUE(model->hasMore());
    EXPECT_EQ(model->page(), 1);

    // A failed retry empties the results and keeps the search and its related list.
    backend.script("POST", "/api/search", Reply::error(503, "unavailable", "The service is down"));
    // The bypass is needed here. The first page is in the client's cache, so a plain search would
    // be answered from there and never meet the scripted failure.
    model->search(true);
    ASSERT_TRUE(settled(Case::failed));
    ASSERT_TRUE(model->phase().error());
    EXPECT_EQ(model->phase().error()->code, "unavailable");
    EXPECT_EQ(model->phase().error()->status, 503);
    EXPECT_TRUE(model->web().empty());
    EXPECT_FALSE(model->answer().has_value());
    EXPECT_EQ(model->query(), "stars");

    // Retry bypasses the client's cache and recovers.
    model->search(true);
    ASSERT_TRUE(settled(Case::loaded));
    EXPECT_EQ(sent().size(), 3u);
}

TEST_F(SearchPageModelTest, EmptyQueryMakesSearchANoOperation) {
    model->search(true);
    drain();
    EXPECT_EQ(model->phase(), SearchPageModel::Phase::idle());
    EXPECT_TRUE(sent().empty());
}

TEST_F(SearchPageModelTest, AStaleFirstPageOrErrorIsDropped) {
    for (bool staleFails : {false, true}) {
        SCOPED_TRACE(staleFails ? "stale error" : "stale page");
        model = makeModel();
        if (staleFails)
            backend.script("POST", "/api/search", Reply::error(500, "boom", "Broken"));
        // The script above and this hold apply to the same next request, so in the second round
        // the error is what waits.
        auto gate = holdNextAnswer();
        // The texts differ between rounds because the client and its cache outlive the model; a
        // text stored in the first round could be served without a request.
        model->submitSearch(staleFails ? "old failing" : "old", SearchKind::web);
        drain();
        ASSERT_TRUE(gate->waitUntilReached());

        // The newer search is for images, so a late web page that slipped through would show up in
        // the web list.
        model->submitSearch(staleFails ? "new failing" : "new", SearchKind::images);
        ASSERT_TRUE(settled(Case::loaded));
        const auto images = model->images();
        gate->release();
        drain();

        EXPECT_EQ(model->phase(), SearchPageModel::Phase::loaded());
        EXPECT_TRUE(model->web().empty());
        EXPECT_EQ(model->images(), images);
        EXPECT_EQ(model->page(), 1);
    }
}

// MARK: - Further pages

TEST_F(SearchPageModelTest, LoadMoreDoesNothingUnlessThePageIsShownWithMoreAndIdle) {
    // Before the first page has arrived.
    auto gate = holdNextAnswer();
    model->submitSearch("q", SearchKind::web);
    drain();
    ASSERT_TRUE(gate->waitUntilReached());
    model->loadMore();
    EXPECT_FALSE(model->isLoadingMore());
    gate->release();
    ASSERT_TRUE(settled(Case::loaded));
    ASSERT_EQ(sent().size(), 1u);

    // While another load-more runs.
    auto second = holdNextAnswer();
    model->loadMore();
    EXPECT_TRUE(model->isLoadingMore());
    drain();
    ASSERT_TRUE(second->waitUntilReached());
    // Ignored, because the load-more for page 2 is still held at the gate.
    model->loadMore();
    second->release();
    ASSERT_TRUE(settle([&] { return !model->isLoadingMore(); }));
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(model->page(), 2);

    // With hasMore off.
    script(webPage({"x"}, false));
    model->submitSearch("other", SearchKind::web);
    ASSERT_TRUE(settled(Case::loaded));
    model->loadMore();
    EXPECT_FALSE(model->isLoadingMore());

    // After a first-page failure.
    backend.script("POST", "/api/search", Reply::error(503, "unavailable", "Down"));
    model->submitSearch("third", SearchKind::web);
    ASSERT_TRUE(settled(Case::failed));
    model->loadMore();
    EXPECT_FALSE(model->isLoadingMore());
    drain();
    // Two pages of q, then one each for other and third; the refused calls sent nothing.
    EXPECT_EQ(sent().size(), 4u);
}

TEST_F(SearchPageModelTest, LaterPagesAddOnlyNewIdsAndMergeNotices) {
    // The notices arrive as b, a and the test expects a, b, c at the end, so the merged list is
    // sorted and free of repeats.
    script(webPage({"a", "b"}, true, {"b", "a"}));
    model->submitSearch("q", SearchKind::web);
    ASSERT_TRUE(settled(Case::loaded));
    const auto answer = model->answer();
    const auto took = model->tookMs();

    // Repeats of shown ids go; a repeat inside the page stays.
    script(webPage({"b", "c", "c", "a", "d"}, false, {"a", "c"}));
    // The page brings b, c, c, a, d while a and b are shown. Both of these are dropped and c, c, d
    // are added, since ids are compared with the list as it was before this page.
    model->loadMore();
    ASSERT_TRUE(settle([&] { return !model->isLoadingMore(); }));
    EXPECT_EQ(ids(model->web()), (std::vector<std::string>{"a", "b", "c", "c", "d"}));
    EXPECT_EQ(model->notices(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(model->hasMore());
    EXPECT_EQ(model->page(), 2);
    EXPECT_EQ(model->answer(), answer);
    EXPECT_EQ(model->tookMs(), took);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].page, 2);
}

TEST_F(SearchPageModelTest, AFailedLoadMoreKeepsThePageAndAsksForItAgain) {
    model->submitSearch("q", SearchKind::web);
    ASSERT_TRUE(settled(Case::loaded));
    const auto shown = model->web();

    backend.script("POST", "/api/search", Reply::error(429, "rate_limited", "Slow down", 7));
    model->loadMore();
    ASSERT_TRUE(settle([&] { return !model->isLoadingMore(); }));
    ASSERT_TRUE(model->loadMoreError());
    EXPECT_EQ(model->loadMoreError()->code, "rate_limited");
    EXPECT_EQ(model->web(), shown);
    // The page number moves only on success, so the next loadMore asks for page 2 again instead of
    // skipping to 3.
    EXPECT_EQ(model->page(), 1);
    EXPECT_TRUE(model->hasMore());
    EXPECT_EQ(model->phase().kind(), Case::loaded);

    model->loadMore();
    // The old error is cleared when the new attempt starts, before its answer is known.
    EXPECT_FALSE(model->loadMoreError());
    ASSERT_TRUE(settle([&] { return !model->isLoadingMore(); }));
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_EQ(sent()[1].page, 2);
    EXPECT_EQ(sent()[2].page, 2);
    EXPECT_EQ(model->page(), 2);
}

TEST_F(SearchPageModelTest, AStaleLoadMoreLeavesTheNewerSearchAlone) {
    for (bool staleFails : {false, true}) {
        SCOPED_TRACE(staleFails ? "stale failure" : "stale page");
        model = makeModel();
        model->submitSearch(staleFails ? "first failing" : "first", SearchKind::web);
        ASSERT_TRUE(settled(Case::loaded));
        if (staleFails) backend.script("POST", "/api/search", Reply::error(500, "boom", "Broken"));
        auto stale = holdNextAnswer();
        model->loadMore();
        drain();
        ASSERT_TRUE(stale->waitUntilReached());

        // A newer search, whose own load-more is under way when the stale one ends.
        model->submitSearch(staleFails ? "second failing" : "second", SearchKind::web);
        ASSERT_TRUE(settled(Case::loaded));
        auto newer = holdNextAnswer();
        model->loadMore();
        drain();
        ASSERT_TRUE(newer->waitUntilReached());
        const auto shown = model->web();
        stale->release();
        drain();

        // The flag belongs to the newer load-more. A stale end that cleared it would let a second
        // request for the same page start.
        EXPECT_TRUE(model->isLoadingMore());
        EXPECT_FALSE(model->loadMoreError());
        EXPECT_EQ(model->web(), shown);
        EXPECT_EQ(model->page(), 1);
        newer->release();
        ASSERT_TRUE(settle([&] { return !model->isLoadingMore(); }));
        EXPECT_EQ(model->page(), 2);
    }
}

// MARK: - Filters

TEST_F(SearchPageModelTest, TimeRangeRestartsAnySearchThroughTheCache) {
    model->submitSearch("q", SearchKind::images);
    ASSERT_TRUE(settled(Case::loaded));
    model->timeRange = std::nullopt;  // the value it has
    drain();
    EXPECT_EQ(model->phase().kind(), Case::loaded);
    EXPECT_EQ(sent().size(), 1u);

    model->timeRange = SearchTimeRange::month;
    EXPECT_EQ(model->phase().kind(), Case::loading);
    ASSERT_TRUE(settled(Case::loaded));
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].timeRange, SearchTimeRange::month);
    EXPECT_EQ(sent()[1].page, 1);

    // Back to no filter: the first page comes from the client's cache.
    model->timeRange = std::nullopt;
    ASSERT_TRUE(settled(Case::loaded));
    // With the filter gone the query equals the first one, which is still stored under the same
    // key.
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(SearchPageModelTest, VideoSourceWaitsForAVideoSearch) {
    model->submitSearch("q", SearchKind::web);
    ASSERT_TRUE(settled(Case::loaded));
    // A web search does not use the source, so setting it starts nothing. The value is kept and
    // goes out with the video search below.
    model->videoSource = VideoSource::dailymotion;
    drain();
    EXPECT_EQ(model->phase().kind(), Case::loaded);
    EXPECT_EQ(sent().size(), 1u);

    model->submitSearch("q", SearchKind::videos);
    ASSERT_TRUE(settled(Case::loaded));
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].source, VideoSource::dailymotion);
    EXPECT_FALSE(sent()[1].summary);
}

TEST_F(SearchPageModelTest, ClearingBothFiltersDuringAVideoSearchKeepsOnlyTheSecondSearch) {
    model->timeRange = SearchTimeRange::day;
    model->videoSource = VideoSource::youtube;
    model->submitSearch("q", SearchKind::videos);
    ASSERT_TRUE(settled(Case::loaded));

    ASSERT_EQ(sent().size(), 1u);
    model->timeRange = std::nullopt;    // the first search: still with the source
    model->videoSource = std::nullopt;  // the second cancels it before it is sent
    ASSERT_TRUE(settled(Case::loaded));
    drain();
    const auto queries = sent();
    // The opening search and the second of the two restarts. The scheduler does not run between
    // the two assignments, so the first restart never gets past its cache lookup.
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1].timeRange, std::nullopt);
    EXPECT_EQ(queries[1].source, std::nullopt);
    EXPECT_EQ(model->phase().kind(), Case::loaded);
    EXPECT_FALSE(model->videos().empty());
}

// MARK: - Images

TEST_F(SearchPageModelTest, AspectRatioAndDimensionText) {
    // Measured sizes may be fractions and the text cuts them off: 1200.7 by 800.2 reads as 1200 by
    // 800, while the ratio uses the full values.
    model->recordMeasuredSize("measured", {1200.7, 800.2});
    // A zero height is recorded, but no ratio can be formed from it, so the ratio falls back to
    // 1.4.
    model->recordMeasuredSize("flat", {300, 0});
    struct Row {
        ImageResult image;
        double ratio;
        std::optional<std::string> text;
    };
    // Ratios are kept between 0.45 and 2.6: 4000 by 1000 is 4 and becomes 2.6, 100 by 1000 is 0.1
    // and becomes 0.45. The image's own size comes first, then the measured one, then 1.4. A
    // declared width of 0 shows the difference between the two methods: the ratio turns to the
    // measured size, but the text still prints 0 by 480 because both numbers are present.
    const Row rows[] = {
        {image(640, 480), 640.0 / 480.0, "640 \u00D7 480"},
        {image(4000, 1000), 2.6, "4000 \u00D7 1000"},
        {image(100, 1000), 0.45, "100 \u00D7 1000"},
        {image(640, std::nullopt), 1.4, std::nullopt},
        {image(640, std::nullopt, "measured"), 1200.7 / 800.2, "1200 \u00D7 800"},
        {image(0, 480, "measured"), 1200.7 / 800.2, "0 \u00D7 480"},
        {image(std::nullopt, std::nullopt, "measured"), 1200.7 / 800.2, "1200 \u00D7 800"},
        {image(std::nullopt, std::nullopt, "flat"), 1.4, "300 \u00D7 0"},
        {image(std::nullopt, std::nullopt), 1.4, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.image.id + " " + std::to_string(row.image.width.value_or(-1)));
        EXPECT_DOUBLE_EQ(model->aspectRatio(row.image), row.ratio);
        EXPECT_EQ(model->dimensionText(row.image), row.text);
    }

    // Sizes that are not finite or are negative are not recorded.
    model->recordMeasuredSize("bad", {-1, 10});
    model->recordMeasuredSize("bad", {std::numeric_limits<double>::infinity(), 10});
    EXPECT_FALSE(model->measuredSizes().contains("bad"));
}

TEST_F(SearchPageModelTest, FailedImagesAreHiddenUntilTheNextSearchButSizesStay) {
    model->submitSearch("q", SearchKind::images);
    ASSERT_TRUE(settled(Case::loaded));
    ASSERT_EQ(model->images().size(), 2u);
    const std::string failed = model->images()[0].id;
    model->markImageFailed(failed);
    model->recordMeasuredSize(failed, {10, 20});
    EXPECT_EQ(model->visibleImages().size(), 1u);
    EXPECT_EQ(model->resultCount(), 1u);

    model->search(false);
    // Checked before any answer arrives: the new search clears the failed set as it starts, but
    // keeps the sizes measured so far.
    EXPECT_TRUE(model->failedImages().empty());
    EXPECT_TRUE(model->measuredSizes().contains(failed));
    ASSERT_TRUE(settled(Case::loaded));
    EXPECT_EQ(model->resultCount(), 2u);
}

// MARK: - Notifications

TEST_F(SearchPageModelTest, PropertiesNotifyOnlyOnRealChange) {
    // observe does not report the current value on registration, so each counter holds real
    // changes only.
    int images = 0, web = 0, related = 0, timeRange = 0, sizes = 0, failed = 0, provider = 0;
    model->images.observe([&](const auto&) { ++images; });
    model->web.observe([&](const auto&) { ++web; });
    model->related.observe([&](const auto&) { ++related; });
    model->timeRange.observe([&](const auto&) { ++timeRange; });
    model->measuredSizes.observe([&](const auto&) { ++sizes; });
    model->failedImages.observe([&](const auto&) { ++failed; });
    model->provider.observe([&](const auto&) { ++provider; });

    model->submitSearch("q", SearchKind::web);
    ASSERT_TRUE(settled(Case::loaded));
    model->search(false);  // the same page again, from the cache
    ASSERT_TRUE(settled(Case::loaded));

    EXPECT_EQ(web, 3);     // filled, emptied, filled again
    EXPECT_EQ(images, 0);  // a web search leaves the image list as it was
    // Still empty, since no earlier search shares a word with this one, and setting an empty list
    // again is silent.
    EXPECT_EQ(related, 0);
    // One change only: the restart does not empty the provider, and the second page brings the
    // same name.
    EXPECT_EQ(provider, 1);
    EXPECT_EQ(failed, 0);

    model->timeRange = std::nullopt;
    model->recordMeasuredSize("i", {5, 5});
    model->recordMeasuredSize("i", {5, 5});
    model->markImageFailed("i");
    model->markImageFailed("i");
    EXPECT_EQ(timeRange, 0);
    EXPECT_EQ(sizes, 1);
    EXPECT_EQ(failed, 1);
}

// MARK: - Addresses of results

TEST(SearchResultAddressTest, OnlyWebAddressesAreUsable) {
    // Only http and https pass, in either letter case. The other schemes listed here are turned
    // down, and so is text that has no scheme.
    const std::pair<const char*, bool> rows[] = {
        {"https://example.com/a", true},
        {"HTTP://Example.com", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<b>x</b>", false},
        {"zododezozod://results?q=x", false},
        {"ftp://example.com/", false},
        {"about:blank", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& [text, usable] : rows) EXPECT_EQ(usableResultAddress(text).has_value(), usable) << text;
}
