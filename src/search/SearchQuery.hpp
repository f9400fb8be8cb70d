#pragma once

#include "base/Json.hpp"
#include "search/SearchKind.hpp"
#include "search/SearchTimeRange.hpp"
#include "search/VideoSource.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quarn {

// One request to the search service, and the key of the search client's cache:
// every field counts, nothing is folded.
struct SearchQuery {
    std::string query;  // the cleaned search text
    SearchKind type = SearchKind::web;
    std::optional<std::string> language{};
    std::optional<std::string> region{};
    int64_t page = 1;
    std::optional<SearchTimeRange> timeRange{};
    bool safeSearch = true;
    bool summary = false;
    std::optional<VideoSource> source{};

    // "query", "type", "page", "safeSearch" and "summary" are required; the
    // optional members may be missing or null. Absent optionals are left out.
    static SearchQuery fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const SearchQuery&) const = default;
};

}  // namespace quarn

template <>
struct std::hash<quarn::SearchQuery> {
    size_t operator()(const quarn::SearchQuery& q) const noexcept;
};
