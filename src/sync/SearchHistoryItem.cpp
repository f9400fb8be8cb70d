/*
 * Converts a past search to and from JSON; the object carries the query as the struct holds it,
 * with no lower-casing done here for the record key.
 */
#include "sync/SearchHistoryItem.hpp"

namespace quarn {

SearchHistoryItem SearchHistoryItem::fromJson(const Json& j) {
    SearchHistoryItem item;
    item.count = json::required<int64_t>(j, "count");
    item.lastUsed = json::required<Date>(j, "lastUsed");
    item.query = json::required<std::string>(j, "query");
    return item;
}

Json SearchHistoryItem::toJson() const {
    Json j = Json::object();
    json::put(j, "count", count);
    json::put(j, "lastUsed", lastUsed);
    json::put(j, "query", query);
    return j;
}

}  // namespace quarn
