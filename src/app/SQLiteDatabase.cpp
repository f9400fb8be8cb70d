/*
 * Wraps one SQLite connection: SQL text is compiled, its values are bound, the statement is
 * stepped to its end, and rows or a change count come back. The run methods hold the recursive
 * lock_ while the inner ones take it again, so a statement is compiled, run and released with no
 * other thread in between. A statement's deleter either finalises it or returns it to the cache.
 * For file databases a commit hook watches the size of the log and leaves the folding to
 * LogFolder, which works on a second connection under its own mutexes.
 */
#include "app/SQLiteDatabase.hpp"

#include <sqlite3.h>

#include <condition_variable>
#include <thread>

namespace quarn {

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
static_assert(kOpenFlags == 0x10006);

void bindAll(sqlite3_stmt* statement, const std::vector<SQLValue>& values) {
    // SQLite numbers parameters from 1, and a null value still takes up its place.
    int index = 1;
    for (const auto& value : values) {
        switch (value.kind()) {
            case SQLValue::Kind::Int:
                sqlite3_bind_int64(statement, index, *value.asInt());
                break;
            case SQLValue::Kind::Double:
                sqlite3_bind_double(statement, index, *value.asDouble());
                break;
            case SQLValue::Kind::Text: {
                // Bound with its byte length so that a text holding a zero byte is kept whole.
                const std::string& text = *value.asText();
                // SQLITE_TRANSIENT makes SQLite copy the text, as the caller's values may be gone
                // before the statement is stepped.
                sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case SQLValue::Kind::Null:
                sqlite3_bind_null(statement, index);
                break;
        }
        ++index;
    }
}


}  // namespace

// The thread and connection that fold the log into the file, both opened at first use.
class SQLiteDatabase::LogFolder {
public:
    explicit LogFolder(std::string path) : path_(std::move(path)) {}
    // A fold under way finishes before join() returns, while requests not yet begun are dropped.
    // The connection is closed last because the thread uses it.
    ~LogFolder() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (db_) sqlite3_close_v2(db_);
    }

    // Called from inside a commit, so it only counts and wakes. The worker and the waiters share
    // changed_, hence notify_all: waking a single thread might reach only a waiter.
    void request() {
        std::lock_guard lock(mutex_);
        ++requested_;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        changed_.notify_all();
    }

    void waitForFolds() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_ >= requested_ || stopping_; });
    }

    bool fold(bool startLogOver) {
        // Keeps the worker and direct callers of foldLog apart. They share db_, which is opened
        // without SQLite's own mutex.
        std::lock_guard lock(foldMutex_);
        if (!db_ && sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
                        SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails, and it must still be closed.
            // Resetting db_ lets the next fold try again.
            sqlite3_close(db_);
            db_ = nullptr;
            return false;  // the log keeps growing until a later fold opens
        }
        // A connection reads the file's journal mode only when it first reads the
        // file; until then it would not see the log at all.
        if (!ready_) {
            ready_ = sqlite3_exec(db_, "PRAGMA journal_mode", nullptr, nullptr, nullptr) == SQLITE_OK;
            if (!ready_) return false;
        }
        int logPages = 0, folded = 0;
        // PASSIVE: never waits for readers or writers of the other connection.
        const bool whole =
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &folded) == SQLITE_OK &&
            folded == logPages;
        // A passive checkpoint can succeed with pages left over, for example 800 of 1000 while a
        // reader still needs an older state. Such a log must not be started over, so both counts
        // have to agree.
        if (whole && startLogOver) startOver();
        return whole;
    }

private:
    // A commit that rewrites the schema version as it is. Without waiting: when the
    // other connection is writing, its own commit starts the log over instead.
    void startOver() {
        // IMMEDIATE takes the write lock before the version is read, so no other connection can
        // change it between the read and the rewrite. No busy timeout is set on this connection,
        // so a held lock fails at once.
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
        sqlite3_stmt* statement = nullptr;
        // Stays at -1 when the version cannot be read, which leads to the ROLLBACK below instead
        // of writing a made-up version.
        int64_t version = -1;
        if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        if (version >= 0 &&
            sqlite3_exec(db_, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr,
                         nullptr) == SQLITE_OK &&
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return;
        // Reached when reading, rewriting or committing failed; ends the transaction so that the
        // write lock is not kept from the main connection.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || done_ < requested_; });
            if (stopping_) return;
            // One fold answers all requests counted so far. With requested_ at 3 and done_ at 1,
            // done_ becomes 3 afterwards; a fourth request arriving during the fold leaves done_
            // behind and causes another pass.
            const uint64_t target = requested_;
            // Released for the slow disk work, so that a commit calling request() does not wait
            // for it.
            lock.unlock();
            fold(false);
            lock.lock();
            // Counts attempts, not successes: a failed fold also lets waiters go on, and a later
            // commit asks again if the log is still long.
            done_ = target;
            changed_.notify_all();
        }
    }

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t requested_ = 0, done_ = 0;  // guarded by mutex_
    bool stopping_ = false;
    std::thread thread_;
    std::mutex foldMutex_;
    sqlite3* db_ = nullptr;  // guarded by foldMutex_
    bool ready_ = false;
};

SQLValue readSQLiteCell(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return SQLValue(static_cast<int64_t>(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return SQLValue(sqlite3_column_double(statement, column));
        case SQLITE_TEXT: {
            // The text is fetched before its length, so that the byte count belongs to the UTF-8
            // form. Building from the length keeps embedded zero bytes.
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            int bytes = sqlite3_column_bytes(statement, column);
            return SQLValue(std::string(text ? text : "", text ? static_cast<size_t>(bytes) : 0));
        }
        default:  // NULL and BLOB
            return SQLValue();
    }
}

void SQLiteDatabase::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    if (cache) {
        cache->release(statement);
    } else {
        sqlite3_finalize(statement);
    }
}

SQLiteDatabase::SQLiteDatabase(const std::optional<std::filesystem::path>& path) {
    std::string name = path ? path->string() : std::string(":memory:");
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, kOpenFlags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "cannot open database";
        sqlite3_close(db);
        throw SQLiteError(rc, message);
    }
    handle_ = db;
    try {
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA foreign_keys=ON");
        execute("PRAGMA synchronous=NORMAL");
        if (path) {
            // The folding connection may briefly hold the file's write lock (see
            // foldLog): a write here waits for it instead of failing.
            sqlite3_busy_timeout(handle_, 5000);
            // The folder exists before the hook that uses it is installed.
            folder_ = std::make_unique<LogFolder>(*path);
            // Replaces SQLite's automatic checkpoint, which is itself such a hook.
            sqlite3_wal_hook(handle_, &SQLiteDatabase::walCommitted, this);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the connection is
        // closed here.
        sqlite3_close(handle_);
        handle_ = nullptr;
        throw;
    }
}

SQLiteDatabase::~SQLiteDatabase() {
    // Joins the folding thread first. Cached statements are then finalised before their connection
    // closes.
    folder_.reset();
    for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.statement);
    // v2 defers the close until statements still open elsewhere are finalised.
    if (handle_) sqlite3_close_v2(handle_);
}

// SQLite calls this after each commit to the log with the log's total pages: 999 asks for nothing,
// 1000 asks for a fold. A result other than SQLITE_OK would surface as an error of the committing
// statement.
int SQLiteDatabase::walCommitted(void* self, sqlite3*, const char*, int pages) {
    if (pages >= kFoldLogPages) static_cast<SQLiteDatabase*>(self)->requestLogFold();
    return SQLITE_OK;
}

void SQLiteDatabase::requestLogFold() {
    if (folder_) folder_->request();
}

bool SQLiteDatabase::foldLog(bool startLogOver) { return folder_ && folder_->fold(startLogOver); }

void SQLiteDatabase::waitForLogFolds() {
    if (folder_) folder_->waitForFolds();
}

// Reads the connection's latest message, so call it under lock_ and before another SQLite call
// replaces that message.
SQLiteError SQLiteDatabase::error(int code) const {
    return SQLiteError(code, handle_ ? sqlite3_errmsg(handle_) : "unknown");
}

SQLiteDatabase::Statement SQLiteDatabase::prepare(const std::string& sql, const std::vector<SQLValue>& values) {
    std::lock_guard guard(lock_);
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(handle_, sql.c_str(), -1, &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK) throw error(rc);
    // Blank or comment-only text compiles successfully to no statement at all, so it needs its own
    // check.
    if (!statement) throw SQLiteError(SQLITE_MISUSE, "not an SQL statement");
    bindAll(statement.get(), values);
    return statement;
}

SQLiteDatabase::Statement SQLiteDatabase::prepareCached(const std::string& sql, const std::vector<SQLValue>& values) {
    std::lock_guard guard(lock_);
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v3(handle_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(raw);
            throw error(rc);
        }
        if (!raw) throw SQLiteError(SQLITE_MISUSE, "not an SQL statement");
        it = cache_.emplace(sql, CachedStatement{raw, false}).first;
    } else if (it->second.inUse) {
        // Sharing the running statement would reset the outer call's rows. This one has no cache
        // in its deleter and is finalised after use.
        return prepare(sql, values);  // the same text again while the first runs (a nested call)
    }
    it->second.inUse = true;
    Statement statement(it->second.statement, StatementFinalizer{this});
    bindAll(statement.get(), values);
    return statement;
}

// Runs from the deleter of a cached statement. Clearing the bindings also frees the copied texts,
// and a parameter left unbound next time reads as NULL rather than an old value.
void SQLiteDatabase::release(sqlite3_stmt* statement) {
    std::lock_guard guard(lock_);
    // Ready for the next run: no open read, no values of this one.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (auto& [sql, cached] : cache_) {
        if (cached.statement == statement) {
            cached.inUse = false;
            return;
        }
    }
    sqlite3_finalize(statement);
}

int SQLiteDatabase::stepToEnd(sqlite3_stmt* statement) {
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    return rc;
}

int64_t SQLiteDatabase::execute(const std::string& sql, const std::vector<SQLValue>& values) {
    // prepare() gives up its own hold on returning; this outer one lasts until the statement has
    // run and been released.
    std::lock_guard guard(lock_);
    return executeStatement(prepare(sql, values));
}

int64_t SQLiteDatabase::executeCached(const std::string& sql, const std::vector<SQLValue>& values) {
    std::lock_guard guard(lock_);
    return executeStatement(prepareCached(sql, values));
}

int64_t SQLiteDatabase::executeStatement(Statement statement) {
    int rc = stepToEnd(statement.get());
    // The message is copied into the exception before the statement is released during unwinding.
    if (rc != SQLITE_DONE) throw error(rc);
    // Only INSERT, UPDATE and DELETE set this count; after other statements it is still that of an
    // earlier one.
    return sqlite3_changes64(handle_);
}

std::vector<SQLiteDatabase::Row> SQLiteDatabase::query(const std::string& sql, const std::vector<SQLValue>& values) {
    std::lock_guard guard(lock_);
    return rowsOf(prepare(sql, values));
}

std::vector<SQLiteDatabase::Row> SQLiteDatabase::queryCached(const std::string& sql,
                                                             const std::vector<SQLValue>& values) {
    std::lock_guard guard(lock_);
    return rowsOf(prepareCached(sql, values));
}

std::vector<SQLiteDatabase::Row> SQLiteDatabase::rowsOf(Statement statement) {
    int columns = sqlite3_column_count(statement.get());
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(statement.get(), c);
            // A later column of the same name wins.
            row.insert_or_assign(name ? name : "", readSQLiteCell(statement.get(), c));
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) throw error(rc);
    return rows;
}

int64_t SQLiteDatabase::userVersion() {
    try {
        auto rows = query("PRAGMA user_version");
        if (rows.empty()) return 0;
        auto it = rows.front().find("user_version");
        if (it == rows.front().end()) return 0;
        return it->second.asTruncatedInt().value_or(0);
    } catch (const SQLiteError&) {
        return 0;
    }
}

void SQLiteDatabase::migrate(const Migrations& migrations) {
    // Entry i leads from version i to i + 1: at version 2 with four entries, entries 2 and 3 run
    // and the version ends at 4. A version at or past the list's size runs nothing.
    for (size_t i = static_cast<size_t>(std::max<int64_t>(userVersion(), 0)); i < migrations.size(); ++i) {
        std::lock_guard guard(lock_);
        // Outside the try, since a failed BEGIN leaves nothing to roll back.
        execute("BEGIN IMMEDIATE");
        try {
            for (const auto& sql : migrations[i]) {
                Statement statement = prepare(sql);
                int rc = stepToEnd(statement.get());
                if (rc != SQLITE_DONE) throw error(rc);
            }
            execute("PRAGMA user_version = " + std::to_string(i + 1));
            execute("COMMIT");
        } catch (const SQLiteError&) {
            // SQLite may already have rolled back by itself, which makes ROLLBACK fail. That error
            // is dropped so the rethrow below reports the original one.
            try {
                execute("ROLLBACK");
            } catch (const SQLiteError&) {
            }
            throw;
        }
    }
}

std::string escapeLikePattern(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The escape character is escaped too, or a backslash in the text would act on what
        // follows it. For example, 50%_a becomes 50\%\_a.
        if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace quarn
