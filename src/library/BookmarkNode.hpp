#pragma once

#include "library/Bookmark.hpp"

#include <vector>

namespace quarn {

// How many folders deep the browser reads and writes bookmark trees. Real collections
// nest a handful of levels; a crafted file must not make the tree (or the exported
// text, whose indentation grows with every level) unbounded. Deeper folders are
// flattened into the deepest one allowed.
inline constexpr int kBookmarkFolderDepthLimit = 100;

// A bookmark with everything below it.
struct BookmarkNode {
    Bookmark bookmark;
    std::vector<BookmarkNode> children;  // empty for a bookmark

    BookmarkNode() = default;
    BookmarkNode(Bookmark bookmark, std::vector<BookmarkNode> children = {});
    BookmarkNode(const BookmarkNode&) = default;
    BookmarkNode(BookmarkNode&&) noexcept = default;
    BookmarkNode& operator=(const BookmarkNode&) = default;
    BookmarkNode& operator=(BookmarkNode&&) noexcept = default;
    // Takes the tree apart without one stack frame per level, so that no depth
    // of a tree read from elsewhere can overflow the stack.
    ~BookmarkNode();

    friend bool operator==(const BookmarkNode&, const BookmarkNode&) = default;
};

}  // namespace quarn
