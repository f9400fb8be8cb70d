/*
 * Builds an empty HTML page that has the search query as its title. pageForRequest takes the query
 * out of the address and placeholderPage escapes it into the title element; an address without a
 * query still gets a page.
 */
#include "tabs/SearchPlaceholderHandler.hpp"

#include "base/Url.hpp"
#include "search/SearchResultsAddress.hpp"

namespace quarn {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text; otherwise replacing "&" with "&amp;" would find
    // its own ampersand again and never end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string SearchPlaceholderHandler::placeholderPage(std::string_view query) {
    // The ampersand goes first so that escapes made here are not escaped again.
    std::string escaped(query);
    replaceAll(escaped, "&", "&amp;");
    replaceAll(escaped, "<", "&lt;");
    replaceAll(escaped, ">", "&gt;");
    return "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light dark\">"
           "<title>" +
           escaped + "</title></head><body></body></html>";
}

std::optional<std::string> SearchPlaceholderHandler::pageForRequest(const std::optional<std::string>& address) {
    if (!address) return std::nullopt;
    auto query = searchQueryFromURL(Url::parse(*address));
    return placeholderPage(query ? query->first : std::string());
}

}  // namespace quarn
