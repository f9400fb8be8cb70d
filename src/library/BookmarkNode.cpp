#include "library/BookmarkNode.hpp"

namespace quarn {

BookmarkNode::BookmarkNode(Bookmark bookmark, std::vector<BookmarkNode> children)
    : bookmark(std::move(bookmark)), children(std::move(children)) {}

BookmarkNode::~BookmarkNode() {
    if (children.empty()) return;
    std::vector<BookmarkNode> pending = std::move(children);
    while (!pending.empty()) {
        BookmarkNode last = std::move(pending.back());
        pending.pop_back();
        for (auto& child : last.children) pending.push_back(std::move(child));
        // Only emptied nodes are left in `last`: destroying them goes one level down.
        last.children.clear();
    }
}

}  // namespace quarn
