/*
 * Converts a history record between its struct and a JSON object; both directions use the same
 * four key names, so a renamed key must change in both or written records no longer read back.
 */
#include "sync/HistorySyncItem.hpp"

namespace quarn {

HistorySyncItem HistorySyncItem::fromJson(const Json& j) {
    HistorySyncItem item;
    item.lastVisit = json::required<Date>(j, "lastVisit");
    item.title = json::required<std::string>(j, "title");
    item.url = json::required<std::string>(j, "url");
    item.visitCount = json::required<int64_t>(j, "visitCount");
    return item;
}

Json HistorySyncItem::toJson() const {
    Json j = Json::object();
    json::put(j, "lastVisit", lastVisit);
    json::put(j, "title", title);
    json::put(j, "url", url);
    json::put(j, "visitCount", visitCount);
    return j;
}

}  // namespace quarn
