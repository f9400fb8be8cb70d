#pragma once

#include "app/SQLiteDates.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// A bookmark or a folder: one row of the bookmark tree.
struct Bookmark {
    std::string id;  // UUID text
    std::optional<std::string> parentID;  // none at the top level
    bool isFolder = false;
    std::string title;
    std::optional<std::string> url;  // none for folders
    std::vector<std::string> tags;
    int64_t position = 0;  // among its siblings
    Date createdAt{};

    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

// A bookmark as the store read it, shared by everything that shows it and never
// changed: an edit makes a new one. A large collection is then held once.
using SharedBookmark = std::shared_ptr<const Bookmark>;

}  // namespace quarn
