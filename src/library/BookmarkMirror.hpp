#pragma once

#include "app/SQLiteDatabase.hpp"
#include "library/Bookmark.hpp"
#include "library/TableLoader.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarn {

// The rows of one connection's `bookmarks` table in memory, newest first, for
// the searches made on every keystroke and the tree the bookmarks panel reads.
//
// Temporary triggers (in the connection's temp schema; the file is untouched)
// note the rows of every insert, update and delete of the table, whoever makes it
// on this connection; the first use after a change reads those rows again (or
// the whole table after many changes). Commits of other connections show in
// PRAGMA data_version and have the whole table read again. While a transaction
// is open the rows are not used: its writes may still be rolled back.
//
// The table is first read a chunk of rows at a time: the first chunk at
// construction, the rest on a thread of the loader's own (see TableLoader) from
// the first time anyone asks for the rows or for the end of the read, so a large
// collection never holds the main thread. Until that read completes the table
// answers instead; rows changed meanwhile are read again at its end.
//
// One mirror per connection; a second one stays unavailable.
class BookmarkMirror {
public:
    struct Entry {
        int64_t rowid = 0;
        double createdAt = 0;
        SharedBookmark bookmark;
        // Title, address and stored tag text with ASCII letters lower-cased, the
        // way SQLite's lower() and LIKE see them; hasURL is false for a null address.
        std::string title;
        std::string url;
        std::string tags;
        bool hasURL = false;
        // A bookmark as the table's `is_folder = 0` sees it; false for folders.
        bool leaf = true;
        // The position as the table orders it; tree order is only known here when
        // the parent is null or text and the position a number (plainTreeKeys).
        double position = 0;
        bool plainTreeKeys = true;
    };
    // A row's cell by column name; null when the row has no such column.
    using Cells = std::function<const SQLValue*(const char* column)>;
    // Makes the bookmark of a row, as the store reads rows.
    using Decoder = std::function<Bookmark(const Cells&)>;

    BookmarkMirror(std::shared_ptr<SQLiteDatabase> db, Decoder decode);
    ~BookmarkMirror();
    BookmarkMirror(const BookmarkMirror&) = delete;
    BookmarkMirror& operator=(const BookmarkMirror&) = delete;

    // Runs fn under the connection's lock with the rows up to date, ordered by
    // created_at descending and then by rowid (the table's own order for equal
    // times). False, without calling fn, when the table must be asked instead.
    bool withRows(const std::function<void(const std::vector<Entry>&)>& fn);

    // What changed since a version of the rows: when every change was an edit in
    // place (same id, same place in the tree and in the newest-first order), the
    // rows edited; else unknown, and the reader reads everything again.
    struct Edits {
        uint64_t version = 0;  // of the rows handed over
        bool known = false;
        std::vector<const Entry*> edited;
    };
    // Like withRows, with the edits since `since`.
    bool withEdits(uint64_t since, const std::function<void(const std::vector<Entry>&, const Edits&)>& fn);

    // Whether the first read of the table is still under way (false once it is
    // done or cannot be done, and for a mirror that is unavailable).
    bool isLoading() const { return !loader_.isLoaded() && !loader_.gaveUp(); }
    // Goes on with the first read in the background, unless it is done or going.
    void load();
    // Calls fn once the first read is done or cannot be done (going on with it):
    // at once when that is already so, else on the loader's thread.
    void whenLoaded(std::function<void()> fn);
    void waitUntilLoaded();

    // Rows per chunk of the first read; each chunk holds the connection's lock once.
    static constexpr int64_t kChunkRows = 500;

private:
    struct Changes;
    class RowReader;

    bool setUp();
    void tearDown();
    bool reload();
    bool apply(const std::set<int64_t>& changed);
    bool bringUpToDate();
    int64_t pragma(const char* name);
    // Something other than an edit in place: nothing before now can be patched.
    void forgetEdits();
    // With the connection's lock held: the first read's next step (see TableLoader).
    std::optional<std::function<void()>> readNext();
    // With the lock held: starts the first read over, from the first row.
    void restartFirstRead(int64_t schemaVersion, int64_t dataVersion);

    std::shared_ptr<SQLiteDatabase> db_;
    Decoder decode_;
    std::shared_ptr<Changes> changes_;
    bool available_ = false;
    bool loaded_ = false;
    int64_t loadedDataVersion_ = -1;
    int64_t loadedSchemaVersion_ = -1;
    std::vector<Entry> rows_;
    // Raised at every change of the rows.
    uint64_t version_ = 1;
    // Edits before this version are not in the journal.
    uint64_t journalFrom_ = 1;
    // The rows edited in place since journalFrom_: (version, rowid).
    std::vector<std::pair<uint64_t, int64_t>> journal_;

    // The first read. While it runs (guarded by the connection's lock) the rows
    // are not answered; the rest is the reader's own.
    bool firstRead_ = false;
    std::vector<Entry> readRows_;
    int64_t readCursor_ = 0;  // rowids up to here are in readRows_
    bool readComplete_ = false;  // readRows_ hold the whole table, sorted
    int64_t readSchemaVersion_ = -1;
    int64_t readDataVersion_ = -1;
    TableLoader loader_;
};

}  // namespace quarn
