#pragma once

#include "app/SQLiteDatabase.hpp"
#include "library/Bookmark.hpp"

#include <atomic>
#include <functional>
#include <memory>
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
// One mirror per connection; a second one stays unavailable.
class BookmarkMirror {
public:
    struct Entry {
        int64_t rowid = 0;
        double createdAt = 0;
        Bookmark bookmark;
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
};

}  // namespace quarn
