#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "library/Bookmark.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// Payload of a "bookmarks" record: one bookmark or folder, field for field a Bookmark.
struct BookmarkSyncItem {
    std::string id;  // also the record key
    std::optional<std::string> parentID;  // none at the top level
    bool isFolder = false;
    std::string title;
    std::optional<std::string> url;
    std::vector<std::string> tags;
    int64_t position = 0;
    Date createdAt{};

    static BookmarkSyncItem fromBookmark(const Bookmark& bookmark);
    Bookmark bookmark() const;

    static BookmarkSyncItem fromJson(const Json& j);
    Json toJson() const;

    friend bool operator==(const BookmarkSyncItem&, const BookmarkSyncItem&) = default;
};

}  // namespace quarn
