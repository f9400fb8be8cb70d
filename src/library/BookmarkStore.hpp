#pragma once

#include "app/SQLiteDatabase.hpp"
#include "base/Scheduler.hpp"
#include "library/Bookmark.hpp"
#include "library/BookmarkMirror.hpp"
#include "library/BookmarkNode.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quarn {

// Tags as stored: trimmed, lower-cased, commas made blanks, empty and repeated ones dropped.
std::vector<std::string> normalizeTags(const std::vector<std::string>& tags);

// The bookmark tree of one profile: the `bookmarks` table of its database. No error
// leaves the store: reads give empty lists or 0, writes fail quietly.
class BookmarkStore {
public:
    using Clock = std::function<Date()>;

    // The most ancestors a move or an upsert examines.
    static constexpr int kAncestorLimit = 1000;

    // Searches of texts longer than this ask the table itself.
    static constexpr size_t kMirroredQueryLength = 1000;

    explicit BookmarkStore(std::shared_ptr<SQLiteDatabase> db, Clock now = std::chrono::system_clock::now);
    ~BookmarkStore();
    BookmarkStore(const BookmarkStore&) = delete;
    BookmarkStore& operator=(const BookmarkStore&) = delete;

    const std::shared_ptr<SQLiteDatabase>& db() const { return db_; }

    // Runs a caller's statement that selects whole rows.
    std::vector<Bookmark> fetch(const std::string& sql, const std::vector<SQLValue>& values = {});
    // The same, reporting a failed read instead of passing it off as no bookmarks:
    // what decides a deletion must come from this form.
    std::expected<std::vector<Bookmark>, SQLiteError> tryFetch(const std::string& sql,
                                                               const std::vector<SQLValue>& values = {});
    // Up to `limit` rows whose rowid is above `afterRowID`, by rowid, each with its rowid
    // and its stored creation time: the whole table read a piece at a time.
    struct StoredRow {
        int64_t rowid = 0;
        double createdAt = 0;
        Bookmark bookmark;
    };
    std::expected<std::vector<StoredRow>, SQLiteError> tryFetchAfter(int64_t afterRowID, int64_t limit);
    // Newest first; a blank query gives the newest bookmarks, "#tag" those with that tag.
    // Answered from an in-memory mirror of the table that gives exactly the rows of
    // the statements, since it runs on every keystroke.
    std::vector<Bookmark> search(std::string_view query, int64_t limit);
    // The first `limit` bookmarks that have an address, in the order of
    // kTreeOrder (parent, position, creation time), answered from the mirror.
    static const std::string kTreeOrder;
    std::vector<Bookmark> firstBookmarks(size_t limit);
    int64_t nextPosition(const std::optional<std::string>& parentID);
    std::optional<Bookmark> addFolder(const std::string& title, const std::optional<std::string>& parentID);
    // Title, address and tags only.
    void update(const Bookmark& bookmark);
    // Inserts or updates a row as it arrived from another device. A parent that would
    // put the row inside itself is dropped: the row goes to the top level.
    void upsert(const Bookmark& bookmark);
    // Moves a row into a folder (or the top level) at an index (or the end) and numbers
    // that level again. Refuses a missing row, a parent that is not a folder, and a
    // parent inside the row itself.
    bool move(const std::string& id, const std::optional<std::string>& parentID, std::optional<int64_t> index);
    std::vector<BookmarkNode> tree(const std::optional<std::string>& parentID = std::nullopt);
    // The rows tree() gives for the top level, depth first without copying them:
    // each with its depth (0 at the top) and its direct children in order. A
    // folder's children follow it when `visit` returns true for it. `reserve` is
    // told first the most rows there can be. Both run under the connection's lock
    // and must not use the store.
    using TreeVisitor =
        std::function<bool(const SharedBookmark& row, int depth, std::span<const SharedBookmark> children)>;
    void walkTree(const TreeVisitor& visit, const std::function<void(size_t rows)>& reserve = {});
    std::vector<std::string> allTags();
    // The version of the rows tree() reads now, to be asked before it; none when
    // the tree would come from the table, which keeps no versions.
    std::optional<uint64_t> treeVersion();
    // The bookmarks and folders edited in place (title, address, tags) since a
    // version treeVersion() gave, with every tag as allTags() has them; none when
    // anything else changed since (added, deleted or moved rows, another
    // connection's commit) or when it is not known.
    struct TreeEdits {
        uint64_t version = 0;
        std::vector<Bookmark> edited;
        std::vector<std::string> tags;
    };
    std::optional<TreeEdits> editsSince(uint64_t version);
    // Appends the trees under the parent with new ids; returns the number of bookmarks
    // (not folders) inserted.
    int64_t importNodes(const std::vector<BookmarkNode>& nodes, const std::optional<std::string>& parentID);

    // Whether the in-memory mirror is still reading the table for the first time
    // (in the background); meanwhile reads ask the table itself.
    bool isMirrorLoading() const { return mirror_->isLoading(); }
    // Goes on reading the table into memory in the background (the first rows are
    // read at construction); reading the rows or waiting for them does too.
    void loadMirror() { mirror_->load(); }
    // Runs fn on the main thread through `scheduler` once that first read is done
    // (or cannot be), posted at once when it is already so. The caller guards its
    // own lifetime; the scheduler must outlive the read.
    void whenLoaded(Scheduler& scheduler, std::function<void()> fn);
    void waitUntilMirrorLoaded() { mirror_->waitUntilLoaded(); }

private:
    std::optional<Bookmark> row(const std::string& id);
    std::vector<Bookmark> children(const std::optional<std::string>& parentID);
    // Every row under its parent, each level in kTreeOrder's order: `top` gets the
    // rows under parentID, `byParent` the others that have a parent.
    void treeLevels(const std::optional<std::string>& parentID, std::vector<Bookmark>& top,
                    std::unordered_map<std::string, std::vector<Bookmark>>& byParent);
    // Whether `id` is `ancestor` or lies below it; also true when the chain of parents
    // is longer than the store examines.
    bool isWithin(const std::string& id, const std::string& ancestor);
    bool insert(const Bookmark& bookmark);

    static std::vector<Bookmark> searchRows(const std::vector<BookmarkMirror::Entry>& rows, const std::string& q,
                                            int64_t limit);

    std::shared_ptr<SQLiteDatabase> db_;
    Clock now_;
    std::unique_ptr<BookmarkMirror> mirror_;
};

}  // namespace quarn
