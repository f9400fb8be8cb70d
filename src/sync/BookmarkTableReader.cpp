/*
 * Collects the bookmark table in rowid order, one piece per step, and sorts the rows in memory
 * once the last piece is in. A mark taken before the first piece is compared before each later
 * one, and a difference switches to a single whole read. Callers repeat step() until it returns
 * false, then check failed() before using bookmarks().
 */
#include "sync/BookmarkTableReader.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace quarn {

std::pair<int64_t, int64_t> BookmarkTableReader::writeMark() {
    auto& db = *store_.db();
    const auto rows = db.query("PRAGMA data_version");
    const int64_t version = rows.empty() || rows.front().empty() ? -1 : rows.front().begin()->second.asInt().value_or(-1);
    // Both numbers are needed: data_version does not move for this connection's own commits, and
    // the change total counts nothing written by other connections.
    return {sqlite3_total_changes64(db.handle()), version};
}

bool BookmarkTableReader::readWhole() {
    auto all = store_.tryFetch("SELECT * FROM bookmarks ORDER BY parent_id, position, created_at");
    if (!all)
        failed_ = true;
    else
        bookmarks_ = std::move(*all);
    return false;
}

bool BookmarkTableReader::step() {
    try {
        if (!started_) {
            started_ = true;
            mark_ = writeMark();
        } else if (writeMark() != mark_) {
            rows_.clear();
            return readWhole();
        }
    } catch (const SQLiteError&) {
        failed_ = true;
        return false;
    }
    auto piece = store_.tryFetchAfter(after_, kRowsPerStep);
    if (!piece) {
        failed_ = true;
        return false;
    }
    // A short piece is the last one: 600 rows come as 250, 250 and 100, while 500 rows need a
    // third, empty piece that leaves after_ alone.
    const bool last = static_cast<int64_t>(piece->size()) < kRowsPerStep;
    if (!piece->empty()) after_ = piece->back().rowid;
    std::move(piece->begin(), piece->end(), std::back_inserter(rows_));
    if (!last) return true;

    // NULL parents first, then text order; then position, creation time, table order.
    std::sort(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) {
        if (a.bookmark.parentID != b.bookmark.parentID) return a.bookmark.parentID < b.bookmark.parentID;
        if (a.bookmark.position != b.bookmark.position) return a.bookmark.position < b.bookmark.position;
        if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
        return a.rowid < b.rowid;
    });
    bookmarks_.reserve(rows_.size());
    for (auto& row : rows_) bookmarks_.push_back(std::move(row.bookmark));
    rows_.clear();
    return false;
}

}  // namespace quarn
