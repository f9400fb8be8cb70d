/*
 * Builds a page from the service's JSON. A missing required key throws, while absent optional keys
 * become false, 0, an empty list or no answer.
 */
#include "search/SearchPage.hpp"

namespace quarn {

SearchPage SearchPage::fromJson(const Json& j) {
    SearchPage p;
    p.query = json::required<std::string>(j, "query");
    p.type = json::required<SearchKind>(j, "type");
    p.page = json::required<int64_t>(j, "page");
    p.pageSize = json::required<int64_t>(j, "pageSize");
    p.hasMore = json::required<bool>(j, "hasMore");
    p.provider = json::required<std::string>(j, "provider");
    p.cached = json::optional<bool>(j, "cached").value_or(false);
    p.tookMs = json::optional<int64_t>(j, "tookMs").value_or(0);
    p.answer = json::optional<SearchAnswer>(j, "answer");
    p.notices = json::optional<std::vector<std::string>>(j, "notices").value_or(std::vector<std::string>{});
    // Handled apart from the other keys because the form of the list depends on p.type, which must
    // be read first.
    const Json* results = json::member(j, "results");
    if (!results) throw JsonError("missing", "results");
    try {
        p.results = SearchResults::fromJson(*results, p.type);
    } catch (const JsonError& e) {
        // Adds the outer key, so the error tells that it arose inside "results".
        throw e.insideKey("results");
    }
    return p;
}

}  // namespace quarn
