#pragma once

#include "app/SQLiteDatabase.hpp"
#include "app/SQLiteError.hpp"

#include <sqlite3.h>

#include <mutex>

namespace quarn {

// A BEGIN IMMEDIATE transaction for one scope on a connection, holding the
// connection's lock throughout so another thread's statements wait instead of
// landing inside it. Inside an open transaction it joins that one. Should BEGIN
// fail, each statement commits on its own: slower, still correct, and the lock
// still keeps other threads out. Commits when the scope ends, rolling back if
// the commit fails.
class LockedTransaction {
public:
    explicit LockedTransaction(SQLiteDatabase& db) : db_(db), lock_(db.lock()) {
        if (sqlite3_get_autocommit(db_.handle()) == 0) return;  // already inside one
        try {
            db_.execute("BEGIN IMMEDIATE");
            owns_ = true;
        } catch (const SQLiteError&) {
        }
    }
    ~LockedTransaction() {
        if (!owns_) return;
        try {
            db_.execute("COMMIT");
        } catch (const SQLiteError&) {
            try {
                db_.execute("ROLLBACK");
            } catch (const SQLiteError&) {
            }
        }
    }
    LockedTransaction(const LockedTransaction&) = delete;
    LockedTransaction& operator=(const LockedTransaction&) = delete;

private:
    SQLiteDatabase& db_;
    std::unique_lock<ConnectionLock> lock_;
    bool owns_ = false;
};

}  // namespace quarn
