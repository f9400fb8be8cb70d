#pragma once

#include "app/ConnectionLock.hpp"
#include "app/SQLValue.hpp"
#include "app/SQLiteError.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quarn {

// The value of one column of the statement's current row (BLOBs read as NULL).
SQLValue readSQLiteCell(sqlite3_stmt* statement, int column);

// One connection to an SQLite database, shared by every store of that file and
// usable from several threads. Every statement runs under the connection's
// recursive lock, so a change count or an error message belongs to its statement.
class SQLiteDatabase {
public:
    using Row = std::map<std::string, SQLValue>;
    // Each entry brings the schema from version i to i + 1.
    using Migrations = std::vector<std::vector<std::string>>;

    // Finalises a statement, or hands a cached one back to its connection's cache.
    struct StatementFinalizer {
        SQLiteDatabase* cache = nullptr;
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

    // Opens (creating when missing) the file, or a private in-memory database without
    // a path. Throws SQLiteError.
    explicit SQLiteDatabase(const std::optional<std::filesystem::path>& path = std::nullopt);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // Runs one statement (text after it is ignored), discarding result rows; returns
    // the connection's change count afterwards. Throws SQLiteError.
    int64_t execute(const std::string& sql, const std::vector<SQLValue>& values = {});
    // Runs one statement and returns its rows in order. Throws SQLiteError.
    std::vector<Row> query(const std::string& sql, const std::vector<SQLValue>& values = {});
    // Compiles one statement and binds the values in order. The caller holds lock()
    // until the statement is released. Throws SQLiteError.
    Statement prepare(const std::string& sql, const std::vector<SQLValue>& values = {});
    // The same for statements run again and again with fixed texts: the compiled
    // statement is kept and reused by the next call with the same text (compiling
    // costs more than running a lookup by key). A text whose statement is still
    // in use gets a fresh one. Only for a fixed set of texts: the cache never shrinks.
    Statement prepareCached(const std::string& sql, const std::vector<SQLValue>& values = {});
    int64_t executeCached(const std::string& sql, const std::vector<SQLValue>& values = {});
    std::vector<Row> queryCached(const std::string& sql, const std::vector<SQLValue>& values = {});

    // The schema version (user_version); 0 when it cannot be read.
    int64_t userVersion();
    // Applies every version from userVersion() to the end of the list, each in its
    // own BEGIN IMMEDIATE transaction. Throws SQLiteError; versions committed before
    // a failure stay committed.
    void migrate(const Migrations& migrations);

    ConnectionLock& lock() { return lock_; }
    sqlite3* handle() const { return handle_; }

    // Pages of log after which a commit asks for the log to be folded into the file
    // (SQLite's own automatic limit).
    static constexpr int kFoldLogPages = 1000;
    // Folding the log writes pages to the file and waits for the disk twice: tens of
    // milliseconds on a busy disk. SQLite would do it inside the commit that lets the
    // log grow past the limit, with the connection's lock held; here such a commit
    // only asks a thread of this database's own to do it, on a connection of its own,
    // while readers and writers of this one carry on. Nothing for an in-memory database.
    void requestLogFold();
    // Folds the log now on the calling thread (still on the other connection; call it
    // without this connection's lock). True when all of the log went into the file.
    // With startLogOver, a log folded whole is then started over there too: the
    // first commit into a fresh log waits for the disk once, and would otherwise be
    // the next commit of this connection, lock held. That commit changes nothing
    // but tells other connections of the file that it changed, so it suits files no
    // in-memory copy is kept of.
    bool foldLog(bool startLogOver = false);
    // Returns once the folds asked for so far have run.
    void waitForLogFolds();

    // The error for a failed call on this connection.
    SQLiteError error(int code) const;

private:
    // Steps to the end; returns SQLITE_DONE or the failing result code.
    int stepToEnd(sqlite3_stmt* statement);
    int64_t executeStatement(Statement statement);
    std::vector<Row> rowsOf(Statement statement);
    void release(sqlite3_stmt* statement);
    static int walCommitted(void* self, sqlite3* db, const char* name, int pages);

    class LogFolder;

    struct CachedStatement {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };

    ConnectionLock lock_;
    std::map<std::string, CachedStatement, std::less<>> cache_;  // guarded by lock_
    sqlite3* handle_ = nullptr;
    std::unique_ptr<LogFolder> folder_;  // file databases only
};

// Puts a backslash before every "%", "_" and backslash, for LIKE ? ESCAPE '\'.
std::string escapeLikePattern(std::string_view text);

}  // namespace quarn
