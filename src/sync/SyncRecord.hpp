#pragma once

#include "app/SQLiteDatabase.hpp"

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3_stmt;

namespace quarn {

// One row of the sync mirror.
struct SyncRecord {
    std::string collection;
    std::string key;
    std::string json;  // the UTF-8 payload; empty in a tombstone
    // Seconds since 1970, exactly the double the row holds: an acknowledgement
    // compares it with the row bit for bit, so it is never rounded through Date.
    double modifiedAt = 0;
    bool deleted = false;
    int64_t serverSeq = 0;
    bool dirty = false;
    std::optional<std::string> remoteID;

    // Reads a row by column name, leniently: missing or mistyped texts read as empty,
    // times as 0, integers and flags from an integer or a real truncated toward zero
    // (else 0), a remote id only from text.
    static SyncRecord fromRow(const SQLiteDatabase::Row& row);

    // Where each field's column is in a statement's rows (-1 when absent); as in a
    // Row, a later column of the same name wins.
    struct Columns {
        explicit Columns(sqlite3_stmt* statement);
        int collection = -1, key = -1, json = -1, modifiedAt = -1, deleted = -1, serverSeq = -1, dirty = -1,
            remoteID = -1;
    };
    // Reads the statement's current row as fromRow reads a Row, without building one.
    static SyncRecord fromStatement(sqlite3_stmt* statement, const Columns& columns);

    friend bool operator==(const SyncRecord&, const SyncRecord&) = default;
};

}  // namespace quarn
