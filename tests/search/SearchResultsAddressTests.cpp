#include "search/SearchResultsAddress.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(SearchResultsAddress, CleansSearchText) {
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
