/*
 * Reads and writes a search request as JSON and hashes it for use as a key in hashed containers.
 * The hash takes in the same nine members that the defaulted equality compares, so equal queries
 * hash equally. A member added to the struct has to be added to both JSON functions, or it is lost
 * in a round trip, and to the hash, or queries differing only there collide.
 */
#include "search/SearchQuery.hpp"

namespace quarn {

SearchQuery SearchQuery::fromJson(const Json& j) {
    SearchQuery q;
    q.query = json::required<std::string>(j, "query");
    q.type = json::required<SearchKind>(j, "type");
    q.language = json::optional<std::string>(j, "language");
    q.region = json::optional<std::string>(j, "region");
    q.page = json::required<int64_t>(j, "page");
    q.timeRange = json::optional<SearchTimeRange>(j, "timeRange");
    q.safeSearch = json::required<bool>(j, "safeSearch");
    q.summary = json::required<bool>(j, "summary");
    q.source = json::optional<VideoSource>(j, "source");
    return q;
}

Json SearchQuery::toJson() const {
    Json j = Json::object();
    json::put(j, "query", query);
    json::put(j, "type", type);
    json::put(j, "language", language);
    json::put(j, "region", region);
    json::put(j, "page", page);
    json::put(j, "timeRange", timeRange);
    json::put(j, "safeSearch", safeSearch);
    json::put(j, "summary", summary);
    json::put(j, "source", source);
    return j;
}

}  // namespace quarn

namespace {

// The running seed feeds back through the shifts, so position matters: a language "fr" without a
// region is mixed differently from a region "fr" without a language.
void mix(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Absent and present hash apart, so that an absent field never collides with
// one present with the value its hash would take.
template <typename T>
size_t hashOptional(const std::optional<T>& value) {
    // A present value whose own hash is 0 gives 0 * 31 + 1 = 1, against 0 for an absent one.
    return value ? std::hash<T>{}(*value) * 31 + 1 : 0;
}

}  // namespace

size_t std::hash<quarn::SearchQuery>::operator()(const quarn::SearchQuery& q) const noexcept {
    size_t seed = std::hash<std::string>{}(q.query);
    mix(seed, std::hash<quarn::SearchKind>{}(q.type));
    mix(seed, hashOptional(q.language));
    mix(seed, hashOptional(q.region));
    mix(seed, std::hash<int64_t>{}(q.page));
    mix(seed, hashOptional(q.timeRange));
    mix(seed, std::hash<bool>{}(q.safeSearch));
    mix(seed, std::hash<bool>{}(q.summary));
    mix(seed, hashOptional(q.source));
    return seed;
}
