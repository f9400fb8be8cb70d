/*
 * Reads and writes a favorite as a JSON object of five keys, and puts a list of favorites in
 * order.
 */
#include "sync/FavoriteItem.hpp"

#include <algorithm>

namespace quarn {

// The random id a new item starts with is replaced by the stored one.
FavoriteItem FavoriteItem::fromJson(const Json& j) {
    FavoriteItem item;
    item.id = json::required<std::string>(j, "id");
    item.isPinned = json::required<bool>(j, "isPinned");
    item.position = json::required<int64_t>(j, "position");
    item.title = json::required<std::string>(j, "title");
    item.url = json::required<std::string>(j, "url");
    return item;
}

Json FavoriteItem::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "isPinned", isPinned);
    json::put(j, "position", position);
    json::put(j, "title", title);
    json::put(j, "url", url);
    return j;
}

void sortFavoriteItems(std::vector<FavoriteItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const FavoriteItem& a, const FavoriteItem& b) {
        // Titles matter only between equal positions: (2, "b"), (1, "z"), (2, "a") becomes z, a,
        // b. isPinned plays no part.
        if (a.position != b.position) return a.position < b.position;
        return a.title < b.title;
    });
}

}  // namespace quarn
