/*
 * Converts reading-list entries to and from JSON under four fixed keys, and sorts them by the time
 * they were added.
 */
#include "sync/ReadingItem.hpp"

#include <algorithm>

namespace quarn {

ReadingItem ReadingItem::fromJson(const Json& j) {
    ReadingItem item;
    item.addedAt = json::required<Date>(j, "addedAt");
    item.isRead = json::required<bool>(j, "isRead");
    item.title = json::required<std::string>(j, "title");
    item.url = json::required<std::string>(j, "url");
    return item;
}

Json ReadingItem::toJson() const {
    Json j = Json::object();
    json::put(j, "addedAt", addedAt);
    json::put(j, "isRead", isRead);
    json::put(j, "title", title);
    json::put(j, "url", url);
    return j;
}

void sortReadingItems(std::vector<ReadingItem>& items) {
    // The comparison is strict: with >= two equal times would each sort before the other, which
    // std::stable_sort does not allow.
    std::stable_sort(items.begin(), items.end(),
                     [](const ReadingItem& a, const ReadingItem& b) { return a.addedAt > b.addedAt; });
}

}  // namespace quarn
