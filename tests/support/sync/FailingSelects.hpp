#pragma once

#include "app/SQLiteDatabase.hpp"

#include <sqlite3.h>

namespace quarn::test {

// While it lives, the first `allowed` SELECT statements compiled on the
// connection work and every later one fails, as a read would on a file that
// became unreadable half-way through an operation. Statements compiled before
// are compiled again (SQLite expires them when the authorizer changes).
class FailingSelects {
public:
    FailingSelects(SQLiteDatabase& db, int allowed) : db_(db), allowed_(allowed) {
        sqlite3_set_authorizer(db_.handle(), &FailingSelects::authorize, this);
    }
    ~FailingSelects() { sqlite3_set_authorizer(db_.handle(), nullptr, nullptr); }
    FailingSelects(const FailingSelects&) = delete;
    FailingSelects& operator=(const FailingSelects&) = delete;

    int compiled() const { return compiled_; }

private:
    static int authorize(void* self, int action, const char*, const char*, const char*, const char*) {
        auto* me = static_cast<FailingSelects*>(self);
        if (action != SQLITE_SELECT) return SQLITE_OK;
        return ++me->compiled_ > me->allowed_ ? SQLITE_DENY : SQLITE_OK;
    }

    SQLiteDatabase& db_;
    int allowed_;
    int compiled_ = 0;
};

}  // namespace quarn::test
