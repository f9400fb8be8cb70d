/*
 * Ties the variant of result lists to the search kind. The index of the active alternative is what
 * tells the kind, so web, images and videos must keep positions 0, 1 and 2.
 */
#include "search/SearchResults.hpp"

namespace quarn {

SearchKind SearchResults::kind() const {
    switch (lists.index()) {
        case 1: return SearchKind::images;
        case 2: return SearchKind::videos;
        default: return SearchKind::web;
    }
}

size_t SearchResults::size() const {
    return std::visit([](const auto& list) { return list.size(); }, lists);
}

SearchResults SearchResults::fromJson(const Json& j, SearchKind kind) {
    switch (kind) {
        case SearchKind::web: return {json::decode<std::vector<WebResult>>(j)};
        case SearchKind::images: return {json::decode<std::vector<ImageResult>>(j)};
        case SearchKind::videos: return {json::decode<std::vector<VideoResult>>(j)};
    }
    throw JsonError("unknown kind of results");
}

// The output is the bare list without its kind, so the reader has to hand the same kind to
// fromJson.
Json SearchResults::toJson() const {
    return std::visit([](const auto& list) { return json::encode(list); }, lists);
}

}  // namespace quarn
