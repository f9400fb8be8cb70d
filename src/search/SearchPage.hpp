#pragma once

#include "base/Json.hpp"
#include "search/SearchAnswer.hpp"
#include "search/SearchKind.hpp"
#include "search/SearchResults.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// The search service's answer to one SearchQuery. Only ever read.
struct SearchPage {
    std::string query;  // as the service reports it
    SearchKind type = SearchKind::web;
    int64_t page = 1;
    int64_t pageSize = 0;
    bool hasMore = false;
    std::string provider;
    bool cached = false;  // the service's own cache, not the client's
    int64_t tookMs = 0;
    std::optional<SearchAnswer> answer;
    SearchResults results;
    std::vector<std::string> notices;

    // Throws JsonError for anything unreadable, one bad result included; the
    // page is never partly used. "results" is read by `type`, after the rest.
    static SearchPage fromJson(const Json& j);

    bool operator==(const SearchPage&) const = default;
};

}  // namespace quarn
