/*
 * Checks how search text becomes a results address and is read back from it, and how a query's
 * words are picked out and marked in result text. Text is cleaned on its way into an address, so
 * text that is blank once cleaned gives no address, and an address with a blank query reads as no
 * search. Characters beyond ASCII are written as escaped UTF-8 bytes, which keeps the expected
 * bytes exact.
 */
#include "search/SearchResultsAddress.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(SearchResultsAddress, CleansSearchText) {
    // Some literals are split after a hex escape because the escape would swallow hex digits that
    // follow it: without the break, the b after \x01 would become part of the number.
    struct Case {
        const char* input;
        const char* cleaned;
    } cases[] = {
        {"  black   holes \t", "black holes"},
        {"a\x01" "b\x7F" "c", "a b c"},                 // controls become spaces
        {"a\xC2\xA0\xE2\x80\x83" "b\r\nc", "a b c"},    // no-break and em spaces, a line break
        {"cafe\xCC\x81", "caf\xC3\xA9"},                // composed
        {"\xC2\x85x\xC2\x80", "x\xC2\x80"},              // U+0085 is white space, U+0080 is kept
        {" \t\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanSearchText(c.input), c.cleaned) << c.input;
}

TEST(SearchResultsAddress, ReadsQueryAndKindFromResultsAddresses) {
    // The scheme matches in either case and what follows it up to the query is ignored, but the
    // key q and the value of type are case-sensitive. An unknown type falls back to web, the first
    // q wins, and a plus stays a plus instead of becoming a space.
    struct Case {
        const char* address;
        std::optional<std::pair<std::string, SearchKind>> expected;
    } cases[] = {
        {"zododezozod://results?q=black%20holes", std::pair{"black holes", SearchKind::web}},
        {"ZODODEZOZOD://anything/else?q=x&type=videos", std::pair{"x", SearchKind::videos}},
        {"zododezozod://results?q=a%26b%3Dc%23d%25e+f", std::pair{"a&b=c#d%e+f", SearchKind::web}},
        {"zododezozod://results?q=first&q=second&type=images", std::pair{"first", SearchKind::images}},
        {"zododezozod://results?q=x&type=Images", std::pair{"x", SearchKind::web}},
        {"zododezozod://results?q=x&type=news", std::pair{"x", SearchKind::web}},
        {"zododezozod://results?q=%20%20", std::nullopt},
        {"zododezozod://results?q=", std::nullopt},
        {"zododezozod://results?q", std::nullopt},
        {"zododezozod://results?Q=x", std::nullopt},
        {"zododezozod://results", std::nullopt},
        {"https://results?q=x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(searchQueryFromURL(Url::parse(c.address)), c.expected) << c.address;
    EXPECT_EQ(searchQueryFromURL(std::nullopt), std::nullopt);
}

TEST(SearchResultsAddress, WritesResultsAddresses) {
    // Web is the default kind and adds no type. In "a&b=c#d%e+f" the &, # and % are escaped
    // because each would change how the address splits or decodes, while = and + can stay.
    struct Case {
        const char* text;
        SearchKind kind;
        std::optional<std::string> address;
    } cases[] = {
        {"  black \t holes  ", SearchKind::web, "zododezozod://results?q=black%20holes"},
        {"black holes", SearchKind::videos, "zododezozod://results?q=black%20holes&type=videos"},
        {"x", SearchKind::images, "zododezozod://results?q=x&type=images"},
        {"a&b=c#d%e+f", SearchKind::web, "zododezozod://results?q=a%26b=c%23d%25e+f"},
        {"caf\xC3\xA9", SearchKind::web, "zododezozod://results?q=caf%C3%A9"},
        {"  \t", SearchKind::web, std::nullopt},
        {"", SearchKind::images, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = searchResultsURL(c.text, c.kind);
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.address) << c.text;
    }
}

TEST(SearchResultsAddress, WrittenAddressesReadBackExactly) {
    // These texts are already clean, without outer or doubled spaces, because cleaning would make
    // the text read back differ. "q=1&type=images" must not set the kind by itself, and "%20" must
    // not decode to a space.
    const char* texts[] = {"& = # % +", "a+b", "100%", "q=1&type=images", "l'\xC3\xA9t\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC",
                           "\xF0\x9F\x98\x80 emoji", "a/b?c", "[x]", "\"quoted\" <tag>", "back\\slash", "%20"};
    for (const char* text : texts) {
        for (SearchKind kind : {SearchKind::web, SearchKind::images, SearchKind::videos}) {
            const auto url = searchResultsURL(text, kind);
            ASSERT_TRUE(url) << text;
            EXPECT_EQ(searchQueryFromURL(url), std::pair(std::string(text), kind)) << url->absoluteString();
        }
    }
}

TEST(SearchResultsAddress, BlanksOnlyAsciiControls) {
    // Each control gives one space, with no merging or trimming, so the final line break leaves a
    // space that cleanSearchText would remove.
    EXPECT_EQ(blankControlScalars("a\x01" "b\x1F" "c\x7F" "d\xC2\x80" "e\n"), "a b c d\xC2\x80" "e ");
    EXPECT_EQ(blankControlScalars("\xE6\x9D\xB1"), "\xE6\x9D\xB1");
}

TEST(SearchResultsAddress, SignificantWordsOfAQuery) {
    // Terms are lower-cased, stripped of accents and listed once, in order of first appearance.
    // Stop words and single letters drop out, so "l'été" leaves only "ete".
    struct Case {
        const char* text;
        std::vector<std::string> terms;
    } cases[] = {
        {"The Caf\xC3\xA9, the cafe and l'\xC3\xA9t\xC3\xA9", {"cafe", "ete"}},
        {"Q & A vs R", {"vs"}},
        {"2024 budget", {"2024", "budget"}},
        {"Les \xC3\xA9toiles et la lune", {"etoiles", "lune"}},
        {"\xEF\xBC\xA3\xEF\xBC\xA1\xEF\xBC\xA6\xEF\xBC\xA5 cafe", {"cafe"}},  // full-width letters fold
        {"\xC3\xA0 la une", {}},                                               // stop words only
        {"x y z", {}},
        {"\xE6\x9D\xB1\xE4\xBA\xAC tower", {"\xE6\x9D\xB1\xE4\xBA\xAC", "tower"}},
        {"\xD9\xA3\xD9\xA4 rock\xF0\x9F\x98\x80roll", {"\xD9\xA3\xD9\xA4", "rock", "roll"}},  // Arabic-Indic digits
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(queryTerms(c.text), c.terms) << c.text;
}

TEST(SearchResultsAddress, HighlightSegments) {
    using Segments = std::vector<HighlightSegment>;
    // A mark covers a whole word: "search" marks all of "Searching", yet "cat" leaves "catalogue"
    // alone, so starting with the term is not always enough. Unmarked words in a row share one
    // segment.
    struct Case {
        const char* text;
        const char* query;
        Segments segments;
    } cases[] = {
        {"Searching for search engines", "search",
         {{"Searching", true}, {" for ", false}, {"search", true}, {" engines", false}}},
        {"Cat catalogue", "cat", {{"Cat", true}, {" catalogue", false}}},
        {"Caf\xC3\xA9 culture", "CAFE", {{"Caf\xC3\xA9", true}, {" culture", false}}},
        {"the a of", "the a", {{"the a of", false}}},
        {"anything", "x y", {{"anything", false}}},
        {"", "search", {}},
        {"(search)", "search", {{"(", false}, {"search", true}, {")", false}}},
    };
    for (const auto& c : cases) {
        const Segments segments = highlightRanges(c.text, c.query);
        EXPECT_EQ(segments, c.segments) << c.text;
        // Folding serves matching only, so the joined segments must restore the text with its case
        // and accents.
        std::string joined;
        for (const auto& s : segments) joined += s.text;
        EXPECT_EQ(joined, c.text);
    }
}
