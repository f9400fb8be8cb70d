/*
 * Builds a record from a mirror row by two paths that have to agree. One looks up each column by
 * name in a Row; the other reads cells by position, using a Columns resolved beforehand, so
 * stepping through many rows needs the name search just once. The Columns must come from a
 * statement with the same column layout as the one being read. Numbers on both paths go through
 * the same helpers, so the defaults cannot drift apart.
 */
#include "sync/SyncRecord.hpp"

#include <sqlite3.h>

#include <cstring>

namespace quarn {

namespace {

// The result points into the row, so it must not outlive it.
const SQLValue* cell(const SQLiteDatabase::Row& row, const char* column) {
    auto it = row.find(column);
    return it == row.end() ? nullptr : &it->second;
}

// The lenient readings, shared by both row forms; a null pointer is a missing column.
std::string textOrEmpty(const SQLValue* value) {
    const std::string* text = value ? value->asText() : nullptr;
    return text ? *text : std::string();
}

double secondsOrZero(const SQLValue* value) { return value ? value->asNumber().value_or(0) : 0; }

int64_t integerOrZero(const SQLValue* value) { return value ? value->asTruncatedInt().value_or(0) : 0; }

std::optional<std::string> optionalText(const SQLValue* value) {
    if (!value || !value->asText()) return std::nullopt;
    return *value->asText();
}

// A text cell straight from the statement (no intermediate copy); anything else
// read as fromRow reads it.
std::optional<std::string> statementText(sqlite3_stmt* statement, int column) {
    // The type is tested before the text is fetched, because sqlite3_column_text would convert a
    // number cell to text.
    if (column < 0 || sqlite3_column_type(statement, column) != SQLITE_TEXT) return std::nullopt;
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text) return std::string();
    // Taking the length from SQLite keeps text with an embedded NUL whole; asked for after the
    // text, it counts the UTF-8 bytes just returned.
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

std::optional<SQLValue> statementCell(sqlite3_stmt* statement, int column) {
    if (column < 0) return std::nullopt;
    return readSQLiteCell(statement, column);
}

// The pointer is good only while the optional lives. In fromStatement that temporary lasts to the
// end of the full expression, after the number has been copied out.
const SQLValue* pointer(const std::optional<SQLValue>& value) { return value ? &*value : nullptr; }

}  // namespace

SyncRecord SyncRecord::fromRow(const SQLiteDatabase::Row& row) {
    SyncRecord record;
    record.collection = textOrEmpty(cell(row, "collection"));
    record.key = textOrEmpty(cell(row, "key"));
    record.json = textOrEmpty(cell(row, "json"));
    record.modifiedAt = secondsOrZero(cell(row, "modified_at"));
    // Truncation comes before the test, so 0.5 reads as false and 1.5 as true.
    record.deleted = integerOrZero(cell(row, "deleted")) != 0;
    record.serverSeq = integerOrZero(cell(row, "server_seq"));
    record.dirty = integerOrZero(cell(row, "dirty")) != 0;
    record.remoteID = optionalText(cell(row, "remote_id"));
    return record;
}

SyncRecord::Columns::Columns(sqlite3_stmt* statement) {
    const std::pair<const char*, int Columns::*> fields[] = {
        {"collection", &Columns::collection}, {"key", &Columns::key},
        {"json", &Columns::json},             {"modified_at", &Columns::modifiedAt},
        {"deleted", &Columns::deleted},       {"server_seq", &Columns::serverSeq},
        {"dirty", &Columns::dirty},           {"remote_id", &Columns::remoteID},
    };
    int count = sqlite3_column_count(statement);
    for (int c = 0; c < count; ++c) {
        const char* name = sqlite3_column_name(statement, c);
        if (!name) continue;
        // The scan goes on after a match: for columns key, json, key the position of key ends as
        // 2.
        for (const auto& [field, member] : fields)
            if (std::strcmp(name, field) == 0) this->*member = c;
    }
}

SyncRecord SyncRecord::fromStatement(sqlite3_stmt* statement, const Columns& columns) {
    SyncRecord record;
    record.collection = statementText(statement, columns.collection).value_or(std::string());
    record.key = statementText(statement, columns.key).value_or(std::string());
    record.json = statementText(statement, columns.json).value_or(std::string());
    record.modifiedAt = secondsOrZero(pointer(statementCell(statement, columns.modifiedAt)));
    record.deleted = integerOrZero(pointer(statementCell(statement, columns.deleted))) != 0;
    record.serverSeq = integerOrZero(pointer(statementCell(statement, columns.serverSeq)));
    record.dirty = integerOrZero(pointer(statementCell(statement, columns.dirty))) != 0;
    record.remoteID = statementText(statement, columns.remoteID);
    return record;
}

}  // namespace quarn
