#pragma once

#include "app/SQLiteDatabase.hpp"

#include <cstdint>
#include <optional>
#include <string>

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

    friend bool operator==(const SyncRecord&, const SyncRecord&) = default;
};

}  // namespace quarn
