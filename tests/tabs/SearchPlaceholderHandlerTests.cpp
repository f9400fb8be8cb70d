/*
 * Checks the blank page shown for a search address: the query is decoded from the address, escaped
 * as HTML text and placed in the title, while the body stays empty.
 */
#include "tabs/SearchPlaceholderHandler.hpp"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// The complete expected document; the title must be passed in already escaped.
std::string page(const std::string& title) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light dark\">"
           "<title>" +
           title + "</title></head><body></body></html>";
}

}  // namespace

TEST(SearchPlaceholderHandler, EscapesTheQueryForTheTitle) {
    struct Case {
        const char* query;
        const char* title;
    } cases[] = {
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"&lt;", "&amp;lt;"},  // shown as typed: the ampersand goes first
        {"say \"hi\" 'there'", "say \"hi\" 'there'"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchPlaceholderHandler::placeholderPage(c.query), page(c.title)) << c.query;
}

TEST(SearchPlaceholderHandler, AnswersRequestsByAddress) {
    EXPECT_EQ(SearchPlaceholderHandler::pageForRequest("zododezozod://results?q=a%3Cb%3E%26c"),
              page("a&lt;b&gt;&amp;c"));
    // A missing query and a text that is no address both give the page with an empty title; a
    // missing address gives no page at all.
    EXPECT_EQ(SearchPlaceholderHandler::pageForRequest("zododezozod://results"), page(""));
    EXPECT_EQ(SearchPlaceholderHandler::pageForRequest("zododezozod://results?q="), page(""));
    EXPECT_EQ(SearchPlaceholderHandler::pageForRequest("not an address"), page(""));
    EXPECT_EQ(SearchPlaceholderHandler::pageForRequest(std::nullopt), std::nullopt);

    // The length the response announces counts bytes.
    std::string umlauts = *SearchPlaceholderHandler::pageForRequest("zododezozod://results?q=%C3%BCber");
    EXPECT_EQ(umlauts, page("\xC3\xBC" "ber"));
    // Five bytes for four characters: ü takes two, b, e and r one each.
    EXPECT_EQ(umlauts.size(), page("").size() + 5);
}
