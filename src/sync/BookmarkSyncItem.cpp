/*
 * Converts bookmarks to and from their sync payload, and the payload to and from JSON. An outgoing
 * bookmark passes through fromBookmark and then toJson, an incoming one through fromJson and then
 * bookmark(). All four list the same eight fields, so a field added to one must be added to the
 * others or its value is lost on the way.
 */
#include "sync/BookmarkSyncItem.hpp"

namespace quarn {

BookmarkSyncItem BookmarkSyncItem::fromBookmark(const Bookmark& b) {
    // The values are matched to members by position, so this order must follow the declaration
    // order in the struct.
    return {b.id, b.parentID, b.isFolder, b.title, b.url, b.tags, b.position, b.createdAt};
}

Bookmark BookmarkSyncItem::bookmark() const {
    Bookmark b;
    b.id = id;
    b.parentID = parentID;
    b.isFolder = isFolder;
    b.title = title;
    b.url = url;
    b.tags = tags;
    b.position = position;
    b.createdAt = createdAt;
    return b;
}

BookmarkSyncItem BookmarkSyncItem::fromJson(const Json& j) {
    BookmarkSyncItem item;
    item.createdAt = json::required<Date>(j, "createdAt");
    item.id = json::required<std::string>(j, "id");
    item.isFolder = json::required<bool>(j, "isFolder");
    item.parentID = json::optional<std::string>(j, "parentID");
    item.position = json::required<int64_t>(j, "position");
    item.tags = json::required<std::vector<std::string>>(j, "tags");
    item.title = json::required<std::string>(j, "title");
    item.url = json::optional<std::string>(j, "url");
    return item;
}

Json BookmarkSyncItem::toJson() const {
    Json j = Json::object();
    json::put(j, "createdAt", createdAt);
    json::put(j, "id", id);
    json::put(j, "isFolder", isFolder);
    json::put(j, "parentID", parentID);
    json::put(j, "position", position);
    json::put(j, "tags", tags);
    json::put(j, "title", title);
    json::put(j, "url", url);
    return j;
}

}  // namespace quarn
