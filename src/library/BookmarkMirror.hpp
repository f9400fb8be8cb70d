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

private:
    struct Changes;
    class RowReader;

    bool setUp();
    void tearDown();
    bool reload();
    bool apply(const std::set<int64_t>& changed);
    int64_t pragma(const char* name);

    std::shared_ptr<SQLiteDatabase> db_;
    Decoder decode_;
    std::shared_ptr<Changes> changes_;
    bool available_ = false;
    bool loaded_ = false;
    int64_t loadedDataVersion_ = -1;
    int64_t loadedSchemaVersion_ = -1;
    std::vector<Entry> rows_;
};

}  // namespace quarn
