#include "library/HistoryMirror.hpp"

#include <sqlite3.h>

#include <exception>
#include <limits>
#include <optional>
#include <set>

namespace quarn {

namespace {

// Every write to `history` leaves its effect here: op 1 puts a row (all its values),
// op 2 removes a row by id. Each trigger first trims what the mirror has applied.
const std::string kCreateChanges =
    "CREATE TEMP TABLE IF NOT EXISTS history_changes (\n"
    "    seq INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    op INTEGER NOT NULL,\n"
    "    row_id INTEGER NOT NULL,\n"
    "    url TEXT,\n"
    "    title TEXT,\n"
    "    visited_at REAL\n"
    ")";
const std::string kCreateInsertTrigger =
    "CREATE TEMP TRIGGER IF NOT EXISTS history_changes_insert AFTER INSERT ON history BEGIN\n"
    "    DELETE FROM history_changes WHERE seq <= quarn_history_changes_applied();\n"
    "    INSERT INTO history_changes(op, row_id, url, title, visited_at)\n"
    "        VALUES(1, new.id, new.url, new.title, new.visited_at);\n"
    "END";
const std::string kCreateUpdateTrigger =
    "CREATE TEMP TRIGGER IF NOT EXISTS history_changes_update AFTER UPDATE ON history BEGIN\n"
    "    DELETE FROM history_changes WHERE seq <= quarn_history_changes_applied();\n"
    "    INSERT INTO history_changes(op, row_id) VALUES(2, old.id);\n"
    "    INSERT INTO history_changes(op, row_id, url, title, visited_at)\n"
    "        VALUES(1, new.id, new.url, new.title, new.visited_at);\n"
    "END";
const std::string kCreateDeleteTrigger =
    "CREATE TEMP TRIGGER IF NOT EXISTS history_changes_delete AFTER DELETE ON history BEGIN\n"
    "    DELETE FROM history_changes WHERE seq <= quarn_history_changes_applied();\n"
    "    INSERT INTO history_changes(op, row_id) VALUES(2, old.id);\n"
    "END";

constexpr int64_t kAllRows = std::numeric_limits<int64_t>::max();

// Connections that have a mirror; a second mirror on one of them stays unavailable.
std::mutex registryMutex;
std::set<sqlite3*> mirroredConnections;

int64_t intOf(const SQLiteDatabase::Row& row, const char* column) {
    auto it = row.find(column);
    return it == row.end() ? 0 : it->second.asTruncatedInt().value_or(0);
}

// A text cell as the index stores it (other kinds read as the empty text).
std::string_view columnText(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return {};
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return {text, static_cast<size_t>(sqlite3_column_bytes(statement, column))};
}

}  // namespace

// The last change the mirror applied, read by the triggers through an SQL function.
struct HistoryMirror::Trim {
    std::atomic<int64_t> applied{0};

    static void read(sqlite3_context* context, int, sqlite3_value**) {
        auto* trim = static_cast<std::shared_ptr<Trim>*>(sqlite3_user_data(context));
        sqlite3_result_int64(context, (*trim)->applied.load());
    }
    static void release(void* data) { delete static_cast<std::shared_ptr<Trim>*>(data); }
};

HistoryMirror::HistoryMirror(std::shared_ptr<SQLiteDatabase> db)
    : db_(std::move(db)), trim_(std::make_shared<Trim>()), loader_(*db_, [this] { return readNext(); }) {
    std::lock_guard guard(db_->lock());
    // Objects made inside someone's transaction would vanish with its rollback.
    if (sqlite3_get_autocommit(db_->handle())) available_ = setUp();
    if (!available_) {
        loader_.giveUp();
        return;
    }
    try {
        Chunk first = readChunk();
        putChunk(first);
        if (!first.last) loader_.start();
    } catch (const SQLiteError&) {
        becomeUnavailable();
    }
}

HistoryMirror::~HistoryMirror() {
    loader_.stop();
    std::lock_guard guard(db_->lock());
    if (available_) tearDown();
}

bool HistoryMirror::setUp() {
    sqlite3* handle = db_->handle();
    {
        std::lock_guard guard(registryMutex);
        if (!mirroredConnections.insert(handle).second) return false;
    }
    auto* data = new std::shared_ptr<Trim>(trim_);
    int rc = sqlite3_create_function_v2(handle, "quarn_history_changes_applied", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                                        data, &Trim::read, nullptr, nullptr, &Trim::release);
    if (rc != SQLITE_OK) {
        std::lock_guard guard(registryMutex);
        mirroredConnections.erase(handle);
        return false;
    }
    try {
        db_->execute(kCreateChanges);
        db_->execute(kCreateInsertTrigger);
        db_->execute(kCreateUpdateTrigger);
        db_->execute(kCreateDeleteTrigger);
        auto rows = db_->query("SELECT COALESCE(MAX(seq), 0) AS seq FROM temp.history_changes");
        consumed_ = rows.empty() ? 0 : intOf(rows.front(), "seq");
    } catch (const SQLiteError&) {
        tearDown();
        return false;
    }
    trim_->applied = consumed_;
    seenChanges_ = -1;
    return true;
}

void HistoryMirror::tearDown() {
    // The triggers call the function, so they go first.
    for (const char* sql : {"DROP TRIGGER IF EXISTS temp.history_changes_insert",
                            "DROP TRIGGER IF EXISTS temp.history_changes_update",
                            "DROP TRIGGER IF EXISTS temp.history_changes_delete",
                            "DROP TABLE IF EXISTS temp.history_changes"}) {
        try {
            db_->execute(sql);
        } catch (const SQLiteError&) {
        }
    }
    sqlite3_create_function_v2(db_->handle(), "quarn_history_changes_applied", 0, SQLITE_UTF8, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
    std::lock_guard guard(registryMutex);
    mirroredConnections.erase(db_->handle());
}

void HistoryMirror::becomeUnavailable() {
    tearDown();
    available_ = false;
    loader_.giveUp();
}

void HistoryMirror::catchUp() {
    sqlite3* handle = db_->handle();
    int64_t total = sqlite3_total_changes64(handle);
    if (total == seenChanges_) return;
    auto statement = db_->prepare(
        "SELECT seq, op, row_id, url, title, visited_at FROM temp.history_changes WHERE seq > ? ORDER BY seq",
        {consumed_});
    std::unique_lock indexGuard(indexMutex_);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        int64_t seq = sqlite3_column_int64(statement.get(), 0);
        if (seq != consumed_ + 1) {
            // Changes were trimmed before this mirror read them.
            statement.reset();
            indexGuard.unlock();
            restartLoad();
            return;
        }
        consumed_ = seq;
        int64_t id = sqlite3_column_int64(statement.get(), 2);
        if (id > cursor_) continue;  // not loaded yet; its chunk reads the table as it is then
        if (sqlite3_column_int64(statement.get(), 1) == 1)
            index_.put(id, columnText(statement.get(), 3), columnText(statement.get(), 4),
                       sqlite3_column_double(statement.get(), 5));
        else
            index_.remove(id);
    }
    if (rc != SQLITE_DONE) throw db_->error(rc);
    trim_->applied = consumed_;
    seenChanges_ = sqlite3_total_changes64(handle);
}

HistoryMirror::Chunk HistoryMirror::readChunk() {
    catchUp();
    auto statement = db_->prepare("SELECT id, url, title, visited_at FROM history WHERE id > ? ORDER BY id LIMIT ?",
                                  {cursor_, kChunkRows});
    Chunk chunk;
    chunk.generation = loadGeneration_;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        chunk.rows.push_back({sqlite3_column_int64(statement.get(), 0), std::string(columnText(statement.get(), 1)),
                              std::string(columnText(statement.get(), 2)), sqlite3_column_double(statement.get(), 3)});
        cursor_ = chunk.rows.back().id;
    }
    if (rc != SQLITE_DONE) throw db_->error(rc);
    chunk.last = static_cast<int64_t>(chunk.rows.size()) < kChunkRows;
    if (chunk.last) cursor_ = kAllRows;
    return chunk;
}

void HistoryMirror::putChunk(const Chunk& chunk) {
    std::lock_guard guard(indexMutex_);
    // A load restarted or the table emptied since the chunk was read: it is stale.
    if (chunk.generation != loadGeneration_) return;
    for (const auto& row : chunk.rows) index_.put(row.id, row.url, row.title, row.visitedAt);
    if (chunk.last) loader_.setLoaded(true);
}

void HistoryMirror::restartLoad() {
    {
        std::lock_guard guard(indexMutex_);
        index_.clear();
        ++loadGeneration_;
        loader_.setLoaded(false);
    }
    cursor_ = 0;
    auto rows = db_->query("SELECT COALESCE(MAX(seq), 0) AS seq FROM temp.history_changes");
    consumed_ = rows.empty() ? 0 : intOf(rows.front(), "seq");
    trim_->applied = consumed_;
    seenChanges_ = sqlite3_total_changes64(db_->handle());
    loader_.start();
}

std::optional<std::function<void()>> HistoryMirror::readNext() {
    if (!available_ || loader_.isLoaded()) return std::nullopt;
    try {
        auto chunk = std::make_shared<Chunk>(readChunk());
        // Building the index does not need the connection.
        return [this, chunk] { putChunk(*chunk); };
    } catch (const SQLiteError&) {
        becomeUnavailable();
        return std::nullopt;
    }
}

HistoryMirror::Answer HistoryMirror::withIndex(const std::function<void(HistoryIndex&)>& fn) {
    std::lock_guard guard(db_->lock());
    if (!available_) return Answer::unavailable;
    if (!sqlite3_get_autocommit(db_->handle())) {
        // Changes of an open transaction may yet roll back, so the index takes none of
        // them; it can still answer while the connection has changed nothing since the
        // index last caught up (a sync slice that has only begun its transaction).
        if (!loader_.isLoaded() || sqlite3_total_changes64(db_->handle()) != seenChanges_) return Answer::unavailable;
        std::lock_guard indexGuard(indexMutex_);
        fn(index_);
        return Answer::answered;
    }
    if (!loader_.isLoaded()) return Answer::loading;
    try {
        catchUp();
    } catch (const SQLiteError&) {
        becomeUnavailable();
        return Answer::unavailable;
    }
    if (!loader_.isLoaded()) return Answer::loading;
    std::lock_guard indexGuard(indexMutex_);
    fn(index_);
    return Answer::answered;
}

int64_t HistoryMirror::emptyTable(const std::function<int64_t()>& deleteAll) {
    std::lock_guard guard(db_->lock());
    if (!available_ || !sqlite3_get_autocommit(db_->handle())) return deleteAll();
    // Without the triggers SQLite empties the table in one step instead of row by row.
    for (const char* sql : {"DROP TRIGGER IF EXISTS temp.history_changes_insert",
                            "DROP TRIGGER IF EXISTS temp.history_changes_update",
                            "DROP TRIGGER IF EXISTS temp.history_changes_delete"}) {
        try {
            db_->execute(sql);
        } catch (const SQLiteError&) {
            becomeUnavailable();
            return deleteAll();
        }
    }
    std::optional<int64_t> deleted;
    std::exception_ptr failure;
    try {
        deleted = deleteAll();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        db_->execute(kCreateInsertTrigger);
        db_->execute(kCreateUpdateTrigger);
        db_->execute(kCreateDeleteTrigger);
        if (deleted) {
            // Changes logged before the table was emptied name rows that are gone:
            // replayed later, they would bring cleared visits back into the index.
            auto rows = db_->query("SELECT COALESCE(MAX(seq), 0) AS seq FROM temp.history_changes");
            std::lock_guard indexGuard(indexMutex_);
            consumed_ = rows.empty() ? consumed_ : intOf(rows.front(), "seq");
            trim_->applied = consumed_;
            index_.clear();
            ++loadGeneration_;
            cursor_ = kAllRows;
            seenChanges_ = sqlite3_total_changes64(db_->handle());
            loader_.setLoaded(true);
        }
    } catch (const SQLiteError&) {
        becomeUnavailable();
    }
    if (failure) std::rethrow_exception(failure);
    return *deleted;
}

}  // namespace quarn
