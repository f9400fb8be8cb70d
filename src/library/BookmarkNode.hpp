#pragma once

#include "library/Bookmark.hpp"

#include <vector>

namespace quarn {

// A bookmark with everything below it.
struct BookmarkNode {
    Bookmark bookmark;
    std::vector<BookmarkNode> children;  // empty for a bookmark

    friend bool operator==(const BookmarkNode&, const BookmarkNode&) = default;
};

}  // namespace quarn
