#include "sync/SyncRecord.hpp"

namespace quarn {

namespace {

const SQLValue* cell(const SQLiteDatabase::Row& row, const char* column) {
    auto it = row.find(column);
    return it == row.end() ? nullptr : &it->second;
}

std::string textOrEmpty(const SQLiteDatabase::Row& row, const char* column) {
    const SQLValue* value = cell(row, column);
    const std::string* text = value ? value->asText() : nullptr;
    return text ? *text : std::string();
}

int64_t integerOrZero(const SQLiteDatabase::Row& row, const char* column) {
    const SQLValue* value = cell(row, column);
    return value ? value->asTruncatedInt().value_or(0) : 0;
}

}  // namespace

SyncRecord SyncRecord::fromRow(const SQLiteDatabase::Row& row) {
    SyncRecord record;
    record.collection = textOrEmpty(row, "collection");
    record.key = textOrEmpty(row, "key");
    record.json = textOrEmpty(row, "json");
    if (const SQLValue* modified = cell(row, "modified_at")) record.modifiedAt = modified->asNumber().value_or(0);
    record.deleted = integerOrZero(row, "deleted") != 0;
    record.serverSeq = integerOrZero(row, "server_seq");
    record.dirty = integerOrZero(row, "dirty") != 0;
    if (const SQLValue* remote = cell(row, "remote_id"); remote && remote->asText()) record.remoteID = *remote->asText();
    return record;
}

}  // namespace quarn
