#pragma once

#include "base/Json.hpp"
#include "search/ImageResult.hpp"
#include "search/SearchKind.hpp"
#include "search/VideoResult.hpp"
#include "search/WebResult.hpp"

#include <variant>
#include <vector>

namespace quarn {

// The results of one page: one list of the page's kind, in the service's order.
struct SearchResults {
    std::variant<std::vector<WebResult>, std::vector<ImageResult>, std::vector<VideoResult>> lists;

    SearchKind kind() const;
    size_t size() const;

    // The list as the records of `kind`; any element that does not fit fails it all.
    static SearchResults fromJson(const Json& j, SearchKind kind);
    Json toJson() const;

    bool operator==(const SearchResults&) const = default;
};

}  // namespace quarn
