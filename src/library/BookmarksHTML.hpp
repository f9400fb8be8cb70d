#pragma once

#include "library/BookmarkNode.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The fixed start of an exported bookmark file, up to and including the outer "<DL><p>".
extern const std::string_view kBookmarksHTMLHead;
// The line that closes an exported bookmark file.
extern const std::string_view kBookmarksHTMLTail;

// Appends the Netscape bookmark-file lines of the nodes, indented by `depth` groups of
// four blanks, folders with everything below them.
void appendBookmarksHTML(const std::vector<BookmarkNode>& nodes, int depth, std::string& output);

// A whole exported file: the head, the nodes at depth 1 and the tail.
std::string bookmarksHTMLDocument(const std::vector<BookmarkNode>& nodes);

// Reads the trees of a Netscape bookmark file. Tolerant: damaged nesting gives fewer
// or flatter folders, never an error; links other than http, https, file and ftp are
// skipped. Every node gets a new id, no parent and position 0.
std::vector<BookmarkNode> parseBookmarksHTML(std::string_view text);

}  // namespace quarn
