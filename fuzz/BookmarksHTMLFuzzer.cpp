// Bookmark files come from other browsers and from anywhere on disk. Reading must
// never crash or nest deeper than the limit, and what the writer makes of the result
// must read back to the same tree.

#include "base/Text.hpp"
#include "library/BookmarksHTML.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace quarn;

namespace {

using Entry = std::tuple<int, bool, std::string, std::string, std::vector<std::string>>;

// Every node in document order with its depth; ids and dates left out.
std::vector<Entry> flattened(const std::vector<BookmarkNode>& nodes) {
    std::vector<Entry> out;
    std::vector<std::pair<const BookmarkNode*, int>> pending;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) pending.push_back({&*it, 1});
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > kBookmarkFolderDepthLimit + 1) {
            std::fprintf(stderr, "a node at depth %d\n", depth);
            std::abort();
        }
        std::vector<std::string> tags;
        // A tag that begins or ends with a line break loses it when it comes first
        // or last in the attribute; that is how the format trims values.
        for (const auto& tag : node->bookmark.tags) tags.emplace_back(text::trimWhitespace(tag));
        out.emplace_back(depth, node->bookmark.isFolder, node->bookmark.title, node->bookmark.url.value_or(""),
                         std::move(tags));
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back({&*it, depth + 1});
    }
    return out;
}

// Text the attribute parser reads exactly as written: valid UTF-8 without control
// characters other than tabs and line feeds (carriage returns are folded into line
// feeds, and other controls are dropped).
bool readsBackExactly(std::string_view text) {
    if (!text::isValidUtf8(text)) return false;
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto nodes = parseBookmarksHTML(text);
    const auto read = flattened(nodes);
    const std::string written = bookmarksHTMLDocument(nodes);
    const auto again = flattened(parseBookmarksHTML(written));
    if (readsBackExactly(text) && again != read) {
        std::fprintf(stderr, "the exported file reads back differently:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
