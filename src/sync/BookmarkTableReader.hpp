#pragma once

#include "library/BookmarkStore.hpp"

#include <cstdint>
#include <vector>

namespace quarn {

// The whole bookmark table a few hundred rows per step, in the order of
// `SELECT * FROM bookmarks ORDER BY parent_id, position, created_at` (rows equal in
// all three come in table order, as SQLite gives them), so that a large tree never
// holds the main loop in one read. Pieces are read by rowid; when anything is written
// on the connection between two pieces, the rest could be inconsistent with what was
// read, so the table is read again whole in one step instead.
class BookmarkTableReader {
public:
    static constexpr int64_t kRowsPerStep = 250;

    explicit BookmarkTableReader(BookmarkStore& store) : store_(store) {}

    // One piece; true while some remain. A failed read ends it.
    bool step();
    bool failed() const { return failed_; }
    std::vector<Bookmark>& bookmarks() { return bookmarks_; }

private:
    // The connection's own writes, and commits of other connections, so far.
    std::pair<int64_t, int64_t> writeMark();
    bool readWhole();

    BookmarkStore& store_;
    bool started_ = false;
    bool failed_ = false;
    std::pair<int64_t, int64_t> mark_{};
    int64_t after_ = 0;
    std::vector<BookmarkStore::StoredRow> rows_;
    std::vector<Bookmark> bookmarks_;
};

}  // namespace quarn
