/*
 * Pins the JSON form and the display text of the search records: the query that is sent, the page
 * of results that is read back, and the labels drawn from them. Many tests start from a valid
 * value, such as webPageJson() or a query with only its text, and change one part, so a failure
 * points at that part. The JSON readers must throw JsonError on bad input, while the date and
 * label functions answer it with an empty optional. The date and region names are checked under a
 * PinnedLocale, so the machine's own settings don't decide the outcome.
 */
#include "search/PublishedDate.hpp"
#include "search/SearchLanguage.hpp"
#include "search/SearchPage.hpp"
#include "search/SearchQuery.hpp"
#include "search/SearchRegion.hpp"
#include "support/PinnedLocale.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace quarn;
using namespace std::chrono_literals;

namespace {

// Keeps the object's own iteration order, and the caller compares whole vectors, so an expected
// list must name the keys in that order, which is alphabetical here.
std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    return keys;
}

// A valid web page with one result that leaves out cached, tookMs, answer and notices, so tests
// can first see the defaults and then put those members in themselves.
Json webPageJson() {
    return json::parse(R"({"query":"black holes","type":"web","page":1,"pageSize":10,"hasMore":true,
        "provider":"P","results":[{"id":"1","title":"T","url":"https://a.example/","domain":"a.example",
        "snippet":"S"}]})");
}

// Adds the time of day to a day counted in sys_days, so no time zone enters into the result.
Date utc(int year, unsigned month, unsigned day, int hours = 0, int minutes = 0, int seconds = 0) {
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)) + hours * 1h +
           minutes * 1min + seconds * 1s;
}

}  // namespace

TEST(SearchRecords, TitlesOfTheEnumerations) {
    EXPECT_EQ(title(SearchKind::web), "All");
    EXPECT_EQ(title(SearchKind::images), "Images");
    EXPECT_EQ(title(SearchTimeRange::day), "Past 24 hours");
    EXPECT_EQ(title(SearchTimeRange::year), "Past year");
    EXPECT_EQ(title(VideoSource::youtube), "YouTube");
    EXPECT_EQ(title(VideoSource::dailymotion), "Dailymotion");
}

TEST(SearchRecords, QueryBodyWritesOnlyPresentOptionals) {
    SearchQuery query{.query = "black holes"};
    // A query given only its text still writes five members, because page, safeSearch, summary and
    // type have defaults. Language, region, timeRange and source are left out until they are set.
    EXPECT_EQ(keysOf(query.toJson()), (std::vector<std::string>{"page", "query", "safeSearch", "summary", "type"}));
    EXPECT_EQ(query.toJson()["type"], "web");

    query.timeRange = SearchTimeRange::week;
    query.source = VideoSource::vimeo;
    const Json body = query.toJson();
    // The five members above plus timeRange and source.
    EXPECT_EQ(body.size(), 7u);
    EXPECT_EQ(body["timeRange"], "week");
    EXPECT_EQ(body["source"], "vimeo");
    EXPECT_EQ(SearchQuery::fromJson(body), query);
}

TEST(SearchRecords, QueryReadsBackStrictly) {
    // Filled by position, so this depends on the order in which SearchQuery declares its members.
    // All four optionals are set and both flags are the opposite of their defaults, so losing one
    // of them on the way through JSON breaks the equality.
    const SearchQuery full{"q", SearchKind::videos, "fr", "ca", 3, SearchTimeRange::month, false, true,
                           VideoSource::dailymotion};
    EXPECT_EQ(SearchQuery::fromJson(full.toJson()), full);

    // Optionals may be null; required members may not be missing, null or mistyped.
    Json nulls = SearchQuery{.query = "q"}.toJson();
    nulls["language"] = nullptr;
    nulls["source"] = nullptr;
    EXPECT_EQ(SearchQuery::fromJson(nulls), SearchQuery{.query = "q"});
    // Each text breaks one rule: no query, a null summary, an unknown type, a fractional page, an
    // unknown time range. The last shows that an optional member may be absent or null, but once
    // it has a value that value must be valid.
    const char* broken[] = {
        R"({"type":"web","page":1,"safeSearch":true,"summary":false})",
        R"({"query":"q","type":"web","page":1,"safeSearch":true,"summary":null})",
        R"({"query":"q","type":"news","page":1,"safeSearch":true,"summary":false})",
        R"({"query":"q","type":"web","page":1.5,"safeSearch":true,"summary":false})",
        R"({"query":"q","type":"web","page":1,"safeSearch":true,"summary":false,"timeRange":"decade"})",
    };
    for (const char* text : broken) EXPECT_THROW(SearchQuery::fromJson(json::parse(text)), JsonError) << text;
}

TEST(SearchRecords, EveryQueryFieldSeparatesQueries) {
    const SearchQuery base{.query = "q"};
    // Nine fields, nine variants, each differing from the base in one field. A field added to
    // SearchQuery needs its own entry here and a larger count.
    std::vector<SearchQuery> variants(9, base);
    variants[0].query = "Q";
    variants[1].type = SearchKind::images;
    variants[2].language = "";  // present but empty is not absent
    variants[3].region = "fr";
    variants[4].page = 2;
    variants[5].timeRange = SearchTimeRange::day;
    variants[6].safeSearch = false;
    variants[7].summary = true;
    variants[8].source = VideoSource::youtube;
    // The set starts with the base, so an insert succeeds only when the variant equals neither the
    // base nor an earlier variant. Unequal queries may still share a hash, so this proves equality
    // and not that hashes differ.
    std::unordered_set<SearchQuery> set{base};
    for (size_t i = 0; i < variants.size(); ++i) {
        EXPECT_NE(variants[i], base) << i;
        EXPECT_TRUE(set.insert(variants[i]).second) << i;
    }
    // Equal queries must hash alike, or an unordered_set could miss an entry it already holds.
    EXPECT_EQ(std::hash<SearchQuery>{}(SearchQuery{.query = "q"}), std::hash<SearchQuery>{}(base));
}

TEST(SearchRecords, PageDefaultsAndAnswer) {
    const SearchPage page = SearchPage::fromJson(webPageJson());
    EXPECT_FALSE(page.cached);
    EXPECT_EQ(page.tookMs, 0);
    EXPECT_FALSE(page.answer);
    EXPECT_TRUE(page.notices.empty());
    EXPECT_EQ(page.results.kind(), SearchKind::web);
    EXPECT_EQ(page.results.size(), 1u);

    // Null in an optional member must read the same as leaving it out, hence the comparison with
    // the page read from the bare JSON.
    Json withNulls = webPageJson();
    withNulls["answer"] = nullptr;
    withNulls["cached"] = nullptr;
    withNulls["notices"] = nullptr;
    withNulls["extra"] = 1;  // ignored
    EXPECT_EQ(SearchPage::fromJson(withNulls), page);

    Json full = webPageJson();
    full["cached"] = true;
    full["tookMs"] = 42;
    // A braced list of pairs that each start with a string becomes a JSON object, while the flat
    // list of strings below becomes an array.
    full["answer"] = {{"text", "A"}, {"generatedBy", "G"}};
    full["notices"] = {"n1", "n2"};
    const SearchPage read = SearchPage::fromJson(full);
    EXPECT_TRUE(read.cached);
    EXPECT_EQ(read.tookMs, 42);
    EXPECT_EQ(read.answer, (SearchAnswer{"A", "G"}));
    EXPECT_EQ(read.notices, (std::vector<std::string>{"n1", "n2"}));
}

TEST(SearchRecords, ResultsAreReadByThePageType) {
    Json videos = webPageJson();
    videos["type"] = "videos";
    // With no entries to go by, the type member alone decides which kind of list the results hold.
    videos["results"] = Json::array();
    const SearchPage empty = SearchPage::fromJson(videos);
    EXPECT_EQ(empty.results, (SearchResults{std::vector<VideoResult>{}}));
    EXPECT_NE(empty.results, (SearchResults{std::vector<WebResult>{}}));  // same length, other case

    Json images = webPageJson();
    images["type"] = "images";
    images["results"] = json::parse(R"([{"id":"i","imageURL":"u","imageDomain":"d","width":null,"provider":"p"}])");
    const SearchPage imagePage = SearchPage::fromJson(images);
    // std::get throws if the variant holds another list, so this line also checks that the type
    // selected image results.
    const auto& list = std::get<std::vector<ImageResult>>(imagePage.results.lists);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].width);
    EXPECT_EQ(ImageResult::fromJson(list[0].toJson()), list[0]);
}

TEST(SearchRecords, OneBadPartFailsTheWholePage) {
    // Gives each case its own fresh page to change, so one breakage doesn't carry over into the
    // next.
    auto with = [](auto change) {
        Json j = webPageJson();
        change(j);
        return j;
    };
    const Json broken[] = {
        with([](Json& j) { j["type"] = "news"; }),
        with([](Json& j) { j.erase("provider"); }),
        with([](Json& j) { j["hasMore"] = 1; }),
        with([](Json& j) { j.erase("results"); }),
        with([](Json& j) { j["answer"] = {{"text", "A"}}; }),
        with([](Json& j) { j["notices"] = {1}; }),
        // Web results read as the images they claim to be: no "provider".
        with([](Json& j) { j["type"] = "images"; }),
        with([](Json& j) { j["results"].push_back({{"id", "2"}, {"title", "T"}, {"url", "u"}, {"domain", "d"}}); }),
        with([](Json& j) {
            j["type"] = "images";
            // Apart from the optional width, this entry lacks only the provider that the image in
            // the previous test had. The page's own provider "P" does not stand in for it.
            j["results"] = json::parse(R"([{"id":"i","imageURL":"u","imageDomain":"d"}])");
        }),
    };
    for (const Json& j : broken) EXPECT_THROW(SearchPage::fromJson(j), JsonError) << json::write(j);
}

TEST(SearchRecords, VideoDurationAndPlatformName) {
    // Zero and negative lengths give no text, just like a missing one. Minutes are padded to two
    // digits only after an hour: 75 seconds is "1:15", while 3725 is 3600 + 2 × 60 + 5 and gives
    // "1:02:05".
    const std::pair<std::optional<int64_t>, std::optional<std::string>> durations[] = {
        {std::nullopt, std::nullopt}, {0, std::nullopt}, {-5, std::nullopt}, {59, "0:59"},
        {75, "1:15"},                 {3600, "1:00:00"}, {3725, "1:02:05"},  {36000, "10:00:00"},
    };
    for (const auto& [seconds, text] : durations) {
        VideoResult video;
        video.durationSeconds = seconds;
        EXPECT_EQ(video.durationText(), text) << seconds.value_or(-1);
    }

    // Only the exact lower-case names get their special spelling. Other text is capitalised word
    // by word with the rest lowered, which is why "YouTube" comes out as "Youtube".
    const std::pair<const char*, const char*> platforms[] = {
        {"youtube", "YouTube"}, {"vimeo", "Vimeo"},     {"YouTube", "Youtube"},
        {"peer TUBE", "Peer Tube"}, {"", ""},
    };
    for (const auto& [platform, name] : platforms) {
        VideoResult video;
        video.platform = platform;
        EXPECT_EQ(video.platformName(), name) << platform;
    }
}

TEST(SearchRecords, PublishedDateShapes) {
    // An offset is taken off to reach UTC, so 10:20:30+02:00 is 08:20:30. The whole text must fit
    // a shape: a good date with words after it gives nothing, and neither does a day the calendar
    // lacks, such as 30 February.
    const std::pair<std::optional<std::string>, std::optional<Date>> cases[] = {
        {"2024-05-01T10:20:30.123Z", utc(2024, 5, 1, 10, 20, 30) + 123ms},
        {"2024-05-01T10:20:30.5+02:00", utc(2024, 5, 1, 8, 20, 30) + 500ms},
        {"2024-05-01T10:20:30Z", utc(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T10:20:30+02:00", utc(2024, 5, 1, 8, 20, 30)},
        {"Wed, 01 May 2024 10:20:30 GMT", utc(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T10:20:30", utc(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01 10:20:30", utc(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01", utc(2024, 5, 1)},
        {"2024-02-30", std::nullopt},
        {"2024-05-01 and more", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // Zone-less shapes read as UTC whatever the machine's zone.
    test::PinnedLocale pinned("de_DE", "Europe/Berlin");
    for (const auto& [text, date] : cases) EXPECT_EQ(parsePublishedDate(text), date) << text.value_or("(none)");
}

TEST(SearchRecords, PublishedLabels) {
    test::PinnedLocale pinned;
    // Each row fixes the present moment too, since the label depends on the gap. Midnight on 1 May
    // to noon on 3 May is two and a half days and reads "2 days ago"; by 9 May, eight days on, the
    // date itself is shown. Seen from 23:00 on 29 April, 1 May is 25 hours ahead and gets no
    // label.
    const std::tuple<const char*, Date, std::optional<std::string>> cases[] = {
        {"2024-05-01", utc(2024, 5, 3, 12), "2 days ago"},
        {"2024-05-01T10:00:00Z", utc(2024, 5, 1, 12), "2 hours ago"},
        {"2024-05-01", utc(2024, 5, 2, 6), "yesterday"},
        {"2024-05-01", utc(2024, 4, 30, 12), "in 12 hours"},  // a day ahead still has a label
        {"2024-05-01", utc(2024, 5, 9), "May 1, 2024"},
        {"2024-05-01", utc(2024, 4, 29, 23), std::nullopt},  // more than a day ahead
        {"not a date", utc(2024, 5, 9), std::nullopt},
    };
    for (const auto& [text, now, label] : cases) EXPECT_EQ(publishedLabel(text, now), label) << text;
}

TEST(SearchRecords, LanguageAndRegionLists) {
    const auto languages = searchLanguages();
    // Sizes and positions are fixed here, so adding or removing a language or region means
    // changing these numbers as well. The empty code comes first in both lists.
    ASSERT_EQ(languages.size(), 13u);
    EXPECT_EQ(languages[0].code, "");
    EXPECT_EQ(languages[2].name, "Fran\u00E7ais");
    EXPECT_EQ(languages[12].code, "hi");
    const auto regions = searchRegions();
    ASSERT_EQ(regions.size(), 20u);
    EXPECT_EQ(regions[0], "");
    EXPECT_EQ(regions[1], "ca");
    EXPECT_EQ(regions[19], "pt");

    test::PinnedLocale pinned;
    EXPECT_EQ(regionDisplayName(""), "Any region");
    EXPECT_EQ(regionDisplayName("de"), "Germany");
    // The second argument chooses the language of the name in place of the pinned locale.
    EXPECT_EQ(regionDisplayName("de", "fr"), "Allemagne");
    // Text with no known region name comes back in capitals, so there is still something to show.
    EXPECT_EQ(regionDisplayName("xq"), "XQ");
    EXPECT_EQ(regionDisplayName("not a code"), "NOT A CODE");
}
