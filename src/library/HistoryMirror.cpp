#include "library/HistoryMirror.hpp"

#include <sqlite3.h>

#include <limits>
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

std::string textOf(const SQLiteDatabase::Row& row, const char* column) {
    auto it = row.find(column);
    if (it == row.end()) return {};
    auto* text = it->second.asText();
    return text ? *text : std::string();
}

int64_t intOf(const SQLiteDatabase::Row& row, const char* column) {
    auto it = row.find(column);
    return it == row.end() ? 0 : it->second.asTruncatedInt().value_or(0);
}

double numberOf(const SQLiteDatabase::Row& row, const char* column) {
    auto it = row.find(column);
    return it == row.end() ? 0 : it->second.asNumber().value_or(0);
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

HistoryMirror::HistoryMirror(std::shared_ptr<SQLiteDatabase> db) : db_(std::move(db)), trim_(std::make_shared<Trim>()) {
    std::lock_guard guard(db_->lock());
    available_ = setUp();
    if (!available_) {
        markLoaded(false);
        return;
    }
    try {
        if (loadChunk()) {
            markLoaded(true);
            return;
        }
    } catch (const SQLiteError&) {
        becomeUnavailable();
        return;
    }
    startLoader();
}

HistoryMirror::~HistoryMirror() {
    stop_ = true;
    if (loader_.joinable()) loader_.join();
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

void HistoryMirror::markLoaded(bool loaded) {
    loaded_ = loaded;
    notifyWaiters();
}

void HistoryMirror::notifyWaiters() {
    { std::lock_guard guard(loadedMutex_); }
    loadedChanged_.notify_all();
}

void HistoryMirror::becomeUnavailable() {
    tearDown();
    available_ = false;
    notifyWaiters();
}

void HistoryMirror::waitUntilLoaded() {
    std::unique_lock guard(loadedMutex_);
    loadedChanged_.wait(guard, [this] { return loaded_.load() || !available_.load() || stop_.load(); });
}

void HistoryMirror::catchUp() {
    sqlite3* handle = db_->handle();
    int64_t total = sqlite3_total_changes64(handle);
    if (total == seenChanges_) return;
    auto rows = db_->query(
        "SELECT seq, op, row_id, url, title, visited_at FROM temp.history_changes WHERE seq > ? ORDER BY seq",
        {consumed_});
    for (const auto& row : rows) {
        int64_t seq = intOf(row, "seq");
        if (seq != consumed_ + 1) {
            // Changes were trimmed before this mirror read them.
            restartLoad();
            return;
        }
        consumed_ = seq;
        int64_t id = intOf(row, "row_id");
        if (id > cursor_) continue;  // not loaded yet; its chunk reads the table as it is then
        if (intOf(row, "op") == 1)
            index_.put(id, textOf(row, "url"), textOf(row, "title"), numberOf(row, "visited_at"));
        else
            index_.remove(id);
    }
    trim_->applied = consumed_;
    seenChanges_ = sqlite3_total_changes64(handle);
}

bool HistoryMirror::loadChunk() {
    catchUp();
    auto rows = db_->query("SELECT id, url, title, visited_at FROM history WHERE id > ? ORDER BY id LIMIT ?",
                           {cursor_, kChunkRows});
    for (const auto& row : rows) {
        int64_t id = intOf(row, "id");
        index_.put(id, textOf(row, "url"), textOf(row, "title"), numberOf(row, "visited_at"));
        cursor_ = id;
    }
    if (static_cast<int64_t>(rows.size()) < kChunkRows) {
        cursor_ = kAllRows;
        return true;
    }
    return false;
}

void HistoryMirror::restartLoad() {
    index_.clear();
    cursor_ = 0;
    auto rows = db_->query("SELECT COALESCE(MAX(seq), 0) AS seq FROM temp.history_changes");
    consumed_ = rows.empty() ? 0 : intOf(rows.front(), "seq");
    trim_->applied = consumed_;
    seenChanges_ = sqlite3_total_changes64(db_->handle());
    markLoaded(false);
    if (std::this_thread::get_id() != loader_.get_id()) startLoader();
}

void HistoryMirror::startLoader() {
    // Called with the connection's lock held. A loader that is still running picks
    // the restarted load up by itself.
    if (loaderRunning_) return;
    if (loader_.joinable()) loader_.join();  // finished: it only exits after clearing the flag
    loaderRunning_ = true;
    loader_ = std::thread([this] { runLoader(); });
}

void HistoryMirror::runLoader() {
    for (;;) {
        std::unique_lock guard(db_->lock());
        if (stop_ || !available_ || loaded_) {
            loaderRunning_ = false;
            return;
        }
        if (!sqlite3_get_autocommit(db_->handle())) {
            // Someone's transaction is open: its changes may still roll back.
            guard.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        try {
            if (loadChunk()) markLoaded(true);
        } catch (const SQLiteError&) {
            becomeUnavailable();
        }
        guard.unlock();
        std::this_thread::yield();
    }
}

HistoryMirror::Answer HistoryMirror::withIndex(const std::function<void(HistoryIndex&)>& fn) {
    std::lock_guard guard(db_->lock());
    if (!available_ || !sqlite3_get_autocommit(db_->handle())) return Answer::unavailable;
    if (!loaded_) return Answer::loading;
    try {
        catchUp();
    } catch (const SQLiteError&) {
        becomeUnavailable();
        return Answer::unavailable;
    }
    if (!loaded_) return Answer::loading;
    fn(index_);
    return Answer::answered;
}

void HistoryMirror::tableWasEmptied() {
    if (!available_) return;
    try {
        index_.clear();
        auto rows = db_->query("SELECT COALESCE(MAX(seq), 0) AS seq FROM temp.history_changes");
        consumed_ = rows.empty() ? 0 : intOf(rows.front(), "seq");
        trim_->applied = consumed_;
        seenChanges_ = sqlite3_total_changes64(db_->handle());
        cursor_ = kAllRows;
        markLoaded(true);
    } catch (const SQLiteError&) {
        becomeUnavailable();
    }
}

}  // namespace quarn
