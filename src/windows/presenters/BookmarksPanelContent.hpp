#pragma once

#include "library/Bookmark.hpp"
#include "library/BookmarkNode.hpp"
#include "windows/presenters/KeyedRows.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quarn {

class BookmarkStore;
class BrowserWindowState;

// What the bookmarks panel shows: with an empty query the tag strip and the
// bookmark tree flattened into rows (the children of a collapsed folder left
// out), else up to 100 search results; and what its rows do. Every edit raises
// the window's bookmarks revision, which has the panel read the store again.
struct BookmarksPanelContent {
    static constexpr int64_t kSearchLimit = 100;
    static constexpr double kIndentStep = 12;
    // The prefix of a dragged bookmark's text.
    static constexpr std::string_view kPayloadPrefix = "bookmark:";

    enum class State {
        tree,         // tag strip (when there are tags) and folders
        results,      // search results
        noBookmarks,  // "No bookmarks yet", with the import action
        noResult,     // "No result"
        loading,      // the store is still reading its bookmarks: nothing to show yet
    };

    // The empty bookmark of rows that show none.
    static const SharedBookmark& noBookmark();

    // A folder's direct child, as its row keeps it: what "Open All in Tabs" opens.
    struct Child {
        SharedBookmark bookmark;

        Child(SharedBookmark shared) : bookmark(std::move(shared)) {}
        Child(const Bookmark& made) : bookmark(std::make_shared<const Bookmark>(made)) {}
        const std::string& id() const { return bookmark->id; }
        const std::optional<std::string>& url() const { return bookmark->url; }  // none for folders
        bool isFolder() const { return bookmark->isFolder; }
        friend bool operator==(const Child& a, const Child& b) {
            return a.id() == b.id() && a.url() == b.url() && a.isFolder() == b.isFolder();
        }
    };

    struct Row {
        enum class Kind { tags, folder, bookmark };
        Kind kind = Kind::bookmark;
        // The store's own bookmark, shared: a tree of tens of thousands copies none.
        // An empty one for the tag strip.
        SharedBookmark bookmark = noBookmark();
        int depth = 0;          // 0 for roots and results
        bool expanded = true;   // folders
        std::vector<Child> children;          // a folder's direct children, in order
        std::vector<std::string> tags;        // the tag strip's tags

        KeyedRow keyed() const;
        // The title, else the address, else nothing.
        std::string displayTitle() const;
        // "#a #b", empty without tags.
        std::string tagLine() const;
    };

    State state = State::noBookmarks;
    std::vector<Row> rows;
    // The version of the store's rows the tree was read from; none for search
    // results and for a tree read from the table.
    std::optional<uint64_t> version;

    std::vector<KeyedRow> keyedRows() const;

    // Folders whose id is in `collapsed` list no children. While the store still
    // reads its bookmarks in the background the content is `loading`, rather than
    // reading the whole table here.
    static BookmarksPanelContent load(BookmarkStore& store, std::string_view query,
                                      const std::set<std::string>& collapsed = {});
    // Brings the rows up to the store's edits in place since they were read, so
    // that they equal what load() would give now; `changed` gets the indexes of
    // the rows that differ. False, with the content as it was, when only a new
    // load can tell (rows added, deleted or moved, the tag strip coming or going).
    bool applyEdits(BookmarkStore& store, std::vector<size_t>& changed);

    // The left inset of a node's view at `depth`: each level adds 12 points
    // times its depth to its parent's, so 12, 36, 72 for levels 1 to 3.
    static double indent(int depth);
    static std::string dragPayload(const Bookmark& bookmark);

    // ---- Actions
    // Opens the address in a new selected tab when asked or without a selected
    // tab, else in the selected tab; a missing or unreadable address does nothing.
    static void open(BrowserWindowState& state, const Bookmark& bookmark, bool inNewTab);
    // Opens the addresses of the direct children, in order, in background tabs;
    // folders and children without a readable address are skipped.
    static void openAll(BrowserWindowState& state, const std::vector<Child>& children);
    static void newFolder(BrowserWindowState& state);
    // An empty draft keeps the old title; any other is taken as typed.
    static void rename(BrowserWindowState& state, const Bookmark& folder, const std::string& draft);
    // Moves the bookmark the first text names into the folder; true only when the store moved it.
    static bool drop(BrowserWindowState& state, const std::string& folderID, const std::vector<std::string>& texts);
    static void moveToTopLevel(BrowserWindowState& state, const Bookmark& bookmark);
    // Deletes the row and, through the table's cascade, everything below it.
    static void remove(BrowserWindowState& state, const Bookmark& bookmark);
    // Hands the bookmark to the editor sheet.
    static void edit(BrowserWindowState& state, const Bookmark& bookmark);
    static void copyAddress(BrowserWindowState& state, const Bookmark& bookmark);

private:
    // Row index by bookmark or folder id, made by the first applyEdits.
    std::unordered_map<std::string, size_t> indexByID_;
};

}  // namespace quarn
