#pragma once

#include "app/SQLiteDatabase.hpp"

#include <sqlite3.h>

#include <string>

namespace quarn::test {

// While it lives, every statement that reads the table fails on the connection,
// as it would on a damaged or locked file. Statements compiled before are
// compiled again (SQLite expires them when the authorizer changes), so cached
// ones fail too.
class UnreadableTable {
public:
    UnreadableTable(SQLiteDatabase& db, std::string table) : db_(db), table_(std::move(table)) {
        sqlite3_set_authorizer(db_.handle(), &UnreadableTable::authorize, this);
    }
    ~UnreadableTable() { sqlite3_set_authorizer(db_.handle(), nullptr, nullptr); }
    UnreadableTable(const UnreadableTable&) = delete;
    UnreadableTable& operator=(const UnreadableTable&) = delete;

private:
    static int authorize(void* self, int action, const char* table, const char*, const char*, const char*) {
        auto* me = static_cast<UnreadableTable*>(self);
        return action == SQLITE_READ && table && me->table_ == table ? SQLITE_DENY : SQLITE_OK;
    }

    SQLiteDatabase& db_;
    std::string table_;
};

}  // namespace quarn::test
