/*
 * Checks the decisions a results page takes from its state: which content it shows, what its
 * chips, footer, notes and attribution say, and how the arrow keys and Return act on web rows.
 * Most tests are tables walked by a loop, with the case's name or inputs added to the failure
 * message so that a broken row can be found. Where page state matters, a test takes a new model
 * from blankModel(), writes its fields directly and hands it to the presenter, so no search has to
 * run. The key and load-more rules take plain values and need no model.
 */
#include "search/SearchResultsPresenter.hpp"

#include "account/BackendError.hpp"
#include "search/SearchPageModel.hpp"

#include <gtest/gtest.h>

using namespace quarn;
namespace P = quarn::SearchResultsPresenter;
using Phase = SearchPageModel::Phase;

namespace {

// A model that never searches (its query stays empty), filled by hand.
std::shared_ptr<SearchPageModel> blankModel() { return SearchPageModel::create(std::make_shared<SearchContext>()); }

// The expectations here read neither the code nor the message; what counts is that an error is
// present.
BackendError error(std::string message) {
    BackendError e;
    e.code = "http_503";
    e.message = std::move(message);
    return e;
}

// The default address suits tests that just count rows. The Return test passes its own, because
// there the address decides the outcome.
WebResult web(std::string id, std::string url = "https://example.com/") {
    WebResult r;
    r.id = std::move(id);
    r.url = std::move(url);
    return r;
}

// The picture address is built from r.id, since the parameter has already been moved from by then.
ImageResult image(std::string id) {
    ImageResult r;
    r.id = std::move(id);
    r.imageURL = "https://example.com/" + r.id + ".jpg";
    return r;
}

VideoResult video(std::string id) {
    VideoResult r;
    r.id = std::move(id);
    return r;
}

}  // namespace

// The phase is looked at before the lists: three old rows under loading or failed still give
// placeholders or the error. Once loaded, the list of the current kind alone decides, so "web
// without rows" stays empty despite 4 images and 2 videos.
TEST(SearchResultsPresenter, ContentFollowsThePhaseAndWhatTheKindHasToShow) {
    struct Case {
        const char* name;
        Phase phase;
        SearchKind kind;
        // failedImages marks that many images from the front. With 3 images and 2 failed, i0 and
        // i1 are marked and i2 is left, which gives results; with 3 failed nothing is left and the
        // page counts as empty.
        size_t webCount, imageCount, failedImages, videoCount;
        P::Content expected;
    };
    const Case cases[] = {
        {"idle shows placeholders, not the empty state", Phase::idle(), SearchKind::web, 0, 0, 0, 0,
         P::Content::placeholders},
        {"loading keeps placeholders over old rows", Phase::loading(), SearchKind::web, 3, 0, 0, 0,
         P::Content::placeholders},
        {"failed", Phase::failed(error("down")), SearchKind::web, 3, 0, 0, 0, P::Content::error},
        {"web without rows", Phase::loaded(), SearchKind::web, 0, 4, 0, 2, P::Content::empty},
        {"web with rows", Phase::loaded(), SearchKind::web, 2, 0, 0, 0, P::Content::results},
        {"every image failed", Phase::loaded(), SearchKind::images, 0, 3, 3, 0, P::Content::empty},
        {"one image left", Phase::loaded(), SearchKind::images, 0, 3, 2, 0, P::Content::results},
        {"videos without any", Phase::loaded(), SearchKind::videos, 5, 5, 0, 0, P::Content::empty},
        {"videos", Phase::loaded(), SearchKind::videos, 0, 0, 0, 1, P::Content::results},
    };
    for (const Case& c : cases) {
        // A new model per case keeps failure marks and rows of one case out of the next.
        auto model = blankModel();
        model->kind = c.kind;
        std::vector<WebResult> rows;
        for (size_t i = 0; i < c.webCount; ++i) rows.push_back(web("w" + std::to_string(i)));
        model->web = rows;
        std::vector<ImageResult> images;
        for (size_t i = 0; i < c.imageCount; ++i) images.push_back(image("i" + std::to_string(i)));
        model->images = images;
        // Marking works by id, so these ids must be spelled the same way as those of the images
        // built above.
        for (size_t i = 0; i < c.failedImages; ++i) model->markImageFailed("i" + std::to_string(i));
        std::vector<VideoResult> videos;
        for (size_t i = 0; i < c.videoCount; ++i) videos.push_back(video("v" + std::to_string(i)));
        model->videos = videos;
        model->phase = c.phase;
        EXPECT_EQ(P::content(*model), c.expected) << c.name;
    }
}

TEST(SearchResultsPresenter, FiltersCountForTheEmptyStateAndShowInTheirChips) {
    auto model = blankModel();
    EXPECT_FALSE(P::hasFilters(*model));
    model->videoSource = VideoSource::vimeo;
    EXPECT_TRUE(P::hasFilters(*model));
    // Cleared before the time range is set, so that the next check rests on the time range alone.
    model->videoSource = std::nullopt;
    model->timeRange = SearchTimeRange::week;
    EXPECT_TRUE(P::hasFilters(*model));

    // The last value of a chip is true when a filter is chosen and false for the "All" or "Any"
    // default; the symbol stays the same. The extra parentheses keep the macro from splitting the
    // braces at their commas.
    EXPECT_EQ(P::sourceChip(std::nullopt), (P::Chip{"All platforms", "play.tv", false}));
    EXPECT_EQ(P::sourceChip(VideoSource::dailymotion), (P::Chip{"Dailymotion", "play.tv", true}));
    EXPECT_EQ(P::dateChip(std::nullopt), (P::Chip{"Any time", "calendar", false}));
    EXPECT_EQ(P::dateChip(SearchTimeRange::day), (P::Chip{"Past 24 hours", "calendar", true}));
    EXPECT_EQ(P::dateChip(SearchTimeRange::week), (P::Chip{"Past week", "calendar", true}));

    // The source menu and the layout toggle belong to videos alone.
    for (SearchKind kind : {SearchKind::web, SearchKind::images}) {
        EXPECT_FALSE(P::showsSourceMenu(kind));
        EXPECT_FALSE(P::showsLayoutToggle(kind));
    }
    EXPECT_TRUE(P::showsSourceMenu(SearchKind::videos));
    EXPECT_TRUE(P::showsLayoutToggle(SearchKind::videos));
    // Symbol and label must name the same layout for one flag value: true gives the list pair,
    // false the grid pair.
    EXPECT_EQ(P::layoutToggleSymbol(true), "list.bullet");
    EXPECT_EQ(P::layoutToggleLabel(true), "List view");
    EXPECT_EQ(P::layoutToggleSymbol(false), "square.grid.2x2");
    EXPECT_EQ(P::layoutToggleLabel(false), "Grid view");
}

// The order is progress, error, more button, nothing. A failed load with more to come, {false,
// true, true}, therefore shows the error and not the button.
TEST(SearchResultsPresenter, FooterControlTakesTheFirstThatApplies) {
    struct Case {
        bool loading;
        bool failed;
        bool hasMore;
        P::FooterControl expected;
    };
    const Case cases[] = {
        {true, true, true, P::FooterControl::progress},  // progress wins over a load-more error
        {true, false, false, P::FooterControl::progress},
        {false, true, true, P::FooterControl::error},
        {false, false, true, P::FooterControl::moreButton},
        {false, false, false, P::FooterControl::nothing},
    };
    for (const Case& c : cases) {
        auto model = blankModel();
        model->isLoadingMore = c.loading;
        // Left alone in the other cases, which rely on a new model having no load-more error.
        if (c.failed) model->loadMoreError = error("page two failed");
        model->hasMore = c.hasMore;
        // GoogleTest writes bools as words, so a case that is loading and failed without more
        // reads "truetruefalse".
        EXPECT_EQ(P::footerControl(*model), c.expected) << c.loading << c.failed << c.hasMore;
    }
    EXPECT_EQ(P::moreButtonTitle(SearchKind::web), "More results");
    EXPECT_EQ(P::moreButtonTitle(SearchKind::images), "Show more");
    EXPECT_EQ(P::moreButtonTitle(SearchKind::videos), "Show more");
}

// Keys are matched whole and with their case: "youtube" gives the API's name, while "YouTube", an
// empty key and other unmatched ones fall back to "Tavily".
TEST(SearchResultsPresenter, AttributionNamesTheProviderExactly) {
    const std::pair<const char*, const char*> cases[] = {
        {"tavily+wikimedia-commons", "Tavily · Wikimedia Commons"},
        {"tavily+oembed", "Tavily · confirmed by each video platform"},
        {"youtube", "YouTube Data API"},
        {"Tavily+oEmbed", "Tavily"},
        {"YouTube", "Tavily"},
        {"tavily", "Tavily"},
        {"", "Tavily"},
    };
    for (const auto& [provider, name] : cases) EXPECT_EQ(P::providerName(provider), name) << provider;
    EXPECT_EQ(P::attribution("youtube"), "Quarn Search · results retrieved with YouTube Data API");
}

// Two conditions must hold together: the kind is videos and the notices contain the exact code.
// The matching notice stays in place for the last two checks, so they turn false through the kind
// alone.
TEST(SearchResultsPresenter, VideoNoteNeedsTheExactCodeUnderVideos) {
    auto model = blankModel();
    model->kind = SearchKind::videos;
    model->notices = std::vector<std::string>{"other"};
    EXPECT_FALSE(P::showsVideoNote(*model));
    // The right code but with capitals, which must not match.
    model->notices = std::vector<std::string>{"Video-Duration-Unavailable-Without-YouTube-Data-API"};
    EXPECT_FALSE(P::showsVideoNote(*model));
    // The code comes second, so looking at just the first notice would miss it.
    model->notices = std::vector<std::string>{"a", "video-duration-unavailable-without-youtube-data-api"};
    EXPECT_TRUE(P::showsVideoNote(*model));
    model->kind = SearchKind::web;
    EXPECT_FALSE(P::showsVideoNote(*model));
    model->kind = SearchKind::images;
    EXPECT_FALSE(P::showsVideoNote(*model));
    EXPECT_EQ(P::videoNote(),
              "Duration and date are shown when the platform publishes them. YouTube does not without its data API.");
}

// A web row asks for more when it is among the last 3, an image tile among the last 6. For web, 7
// + 3 reaches 10 but 6 + 3 does not; for images, 14 + 6 reaches 20 but 13 + 6 does not. The short
// lists matter because the counts are unsigned: 1 - 3 would wrap to a huge number, yet row 0 of 1
// must load more.
TEST(SearchResultsPresenter, LoadMoreThresholds) {
    struct Case {
        bool image;
        size_t index, count;
        bool expected;
    };
    const Case cases[] = {
        {false, 7, 10, true}, {false, 6, 10, false}, {false, 9, 10, true},
        {false, 0, 3, true},  {false, 0, 1, true},   {false, 0, 4, false},
        {true, 14, 20, true}, {true, 13, 20, false}, {true, 0, 6, true},
        {true, 0, 7, false},
    };
    for (const Case& c : cases) {
        const bool got = c.image ? P::imageTileLoadsMore(c.index, c.count) : P::webRowLoadsMore(c.index, c.count);
        EXPECT_EQ(got, c.expected) << (c.image ? "image " : "web ") << c.index << " of " << c.count;
    }
}

TEST(SearchResultsPresenter, ColumnLimitAndPlaceholderHeights) {
    EXPECT_EQ(P::columnLimit(SearchKind::web), 760);
    EXPECT_EQ(P::columnLimit(SearchKind::images), 1180);
    EXPECT_EQ(P::columnLimit(SearchKind::videos), 1180);
    // The heights repeat after four tiles: index 4 gives 150 again and index 5 gives 210.
    const double heights[] = {150, 210, 130, 180, 150, 210};
    for (size_t i = 0; i < std::size(heights); ++i) EXPECT_EQ(P::imagePlaceholderHeight(i), heights[i]) << i;
}

// The step is held within the rows, so at an end the same index comes back and not nullopt. A
// stale index 9 of 6 lands on 5 in both directions, as 10 and 8 are both past the last row.
// Nullopt is the answer when the search field has focus, the kind is not web or there are no rows.
TEST(SearchResultsPresenter, ArrowsMoveTheSelectionAndStopAtBothEnds) {
    struct Case {
        const char* name;
        P::KeyState state;
        int step;
        std::optional<size_t> expected;
    };
    // Six web rows with the field unfocused, so these cases differ in selection and step alone.
    const auto six = [](std::optional<size_t> selection) { return P::KeyState{SearchKind::web, 6, false, selection}; };
    const Case cases[] = {
        {"Down from nothing", six(std::nullopt), +1, 0},
        {"Up from nothing", six(std::nullopt), -1, 5},
        {"Down at the end", six(5), +1, 5},
        {"Up at the start", six(0), -1, 0},
        {"Down", six(2), +1, 3},
        {"Up", six(2), -1, 1},
        {"Down from a stale index", six(9), +1, 5},
        {"Up from a stale index", six(9), -1, 5},
        {"field focused", {SearchKind::web, 6, true, 2}, +1, std::nullopt},
        {"images", {SearchKind::images, 6, false, std::nullopt}, +1, std::nullopt},
        {"videos", {SearchKind::videos, 6, false, std::nullopt}, -1, std::nullopt},
        {"no rows", {SearchKind::web, 0, false, std::nullopt}, +1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(P::arrow(c.state, c.step), c.expected) << c.name;
}

TEST(SearchResultsPresenter, ReturnOpensOnlyAUsableSelectedAddress) {
    const std::vector<WebResult> rows = {web("a", "https://a.example/page"), web("b", "not an address"),
                                         web("c", "javascript:alert(1)")};
    struct Case {
        const char* name;
        P::KeyState state;
        std::optional<std::string> expected;
    };
    // Selection 3 of 3 rows is one past the end and must be refused before the rows are indexed.
    // The focused and images cases select row 0, whose address is usable, so the refusal can come
    // from nothing but focus or kind.
    const Case cases[] = {
        {"selected row", {SearchKind::web, 3, false, 0}, "https://a.example/page"},
        {"nothing selected", {SearchKind::web, 3, false, std::nullopt}, std::nullopt},
        {"stale selection", {SearchKind::web, 3, false, 3}, std::nullopt},
        {"unparsable address", {SearchKind::web, 3, false, 1}, std::nullopt},
        {"script address", {SearchKind::web, 3, false, 2}, std::nullopt},
        {"field focused", {SearchKind::web, 3, true, 0}, std::nullopt},
        {"images", {SearchKind::images, 3, false, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto target = P::returnTarget(c.state, rows);
        // Turns the target into optional text, so that a missing target and a wrong address are
        // caught by the same comparison.
        EXPECT_EQ(target ? std::optional(target->absoluteString()) : std::nullopt, c.expected) << c.name;
    }
}
