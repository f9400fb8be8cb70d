/*
 * Keeps the SQLite mirror of the synchronised records, with a mark on each row that still has to
 * be pushed. Local changes set the mark, pendingRecords hands out marked rows, and acknowledge
 * clears it once the pushed version is still the current one; backend versions arrive through
 * storeRemote. The `try` readers report an SQLite error, while their plain counterparts turn it
 * into an empty or zero result. Most writes go through runCounted, whose counters feed the stamps
 * by which a reader can tell that a collection is unchanged. For a file database, a commit hook
 * follows the size of the write-ahead log.
 */
#include "sync/SyncDatabase.hpp"

#include "app/LockedTransaction.hpp"
#include "base/Text.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace quarn {

namespace {

// A conflict leaves server_seq and remote_id alone, so an edited row keeps its link to the
// backend's version. A new row starts with 0 and NULL there, and writing over a tombstone brings
// the record back to life.
constexpr const char* kUpsertLocal =
    "INSERT INTO records(collection, key, json, modified_at, deleted, dirty) VALUES(?,?,?,?,0,1)\n"
    "ON CONFLICT(collection, key) DO UPDATE SET json = excluded.json, modified_at = excluded.modified_at, "
    "deleted = 0, dirty = 1";
// The row stays as an emptied tombstone so that the deletion can be pushed. The `deleted = 0`
// condition keeps a repeated deletion from changing the time and marking the row again.
constexpr const char* kMarkDeleted =
    "UPDATE records SET deleted = 1, json = '', modified_at = ?, dirty = 1 WHERE collection = ? AND key = ? AND "
    "deleted = 0";
// Without a server sequence and a remote id the mirror knows of no backend copy, so there is no
// deletion to push.
constexpr const char* kDropUnsentTombstone =
    "DELETE FROM records WHERE collection = ? AND key = ? AND deleted = 1 AND server_seq = 0 AND remote_id IS NULL";
constexpr const char* kRecord = "SELECT * FROM records WHERE collection = ? AND key = ?";
constexpr const char* kRecordByRemoteID = "SELECT * FROM records WHERE collection = ? AND remote_id = ?";
constexpr const char* kLiveRecords =
    "SELECT * FROM records WHERE collection = ? AND deleted = 0 ORDER BY modified_at DESC, key";
// Along the primary key: each piece costs its own rows, not a sort of the collection.
constexpr const char* kLiveRecordsFirst =
    "SELECT * FROM records WHERE collection = ? AND deleted = 0 ORDER BY key LIMIT ?";
// Continues from the last key instead of counting an offset, so rows added or removed between two
// pieces do not shift the rest.
constexpr const char* kLiveRecordsAfter =
    "SELECT * FROM records WHERE collection = ? AND key > ? AND deleted = 0 ORDER BY key LIMIT ?";
constexpr const char* kLiveRecordCount = "SELECT COUNT(*) AS n FROM records WHERE collection = ? AND deleted = 0";
constexpr const char* kDirtyCount = "SELECT COUNT(*) AS n FROM records WHERE dirty = 1";
constexpr const char* kPendingRecords = "SELECT * FROM records WHERE dirty = 1 ORDER BY modified_at ASC LIMIT ?";
// The sequence and remote id are stored in either case; only the mark depends on the comparison.
// If a version from time 100 was pushed and the row was edited at 105 meanwhile, it stays dirty
// and its next push already carries the new sequence.
constexpr const char* kAcknowledge =
    "UPDATE records SET server_seq = ?, remote_id = ?, dirty = CASE WHEN modified_at = ? AND deleted = ? THEN 0 "
    "ELSE 1 END\n"
    "WHERE collection = ? AND key = ?";
constexpr const char* kDropAcknowledgedTombstone =
    "DELETE FROM records WHERE collection = ? AND key = ? AND deleted = 1 AND dirty = 0";
// Overwrites whatever the row holds, including an unsent local change or a tombstone, so the
// caller must have settled which version wins.
constexpr const char* kStoreRemote =
    "INSERT INTO records(collection, key, json, modified_at, deleted, server_seq, dirty, remote_id) "
    "VALUES(?,?,?,?,0,?,?,?)\n"
    "ON CONFLICT(collection, key) DO UPDATE SET json = excluded.json, modified_at = excluded.modified_at, "
    "deleted = 0,\n"
    "    server_seq = excluded.server_seq, dirty = excluded.dirty, remote_id = excluded.remote_id";
// Leaves the content, time and deleted flag as they are: the local version stays and is pushed
// again on top of the backend's newer sequence.
constexpr const char* kRebasePending =
    "UPDATE records SET server_seq = ?, remote_id = ?, dirty = 1 WHERE collection = ? AND key = ?";
constexpr const char* kDeleteRecord = "DELETE FROM records WHERE collection = ? AND key = ?";
// The reset for a new key, run over one slice of rows at a time.
constexpr const char* kResetSliceStatements[] = {
    "DELETE FROM records WHERE deleted = 1 AND rowid > ? AND rowid <= ?",
    "UPDATE records SET server_seq = 0, remote_id = NULL, dirty = 1 WHERE rowid > ? AND rowid <= ? "
    "AND (server_seq != 0 OR remote_id IS NOT NULL OR dirty != 1)",
};
constexpr const char* kLastRowID = "SELECT max(rowid) AS n FROM records";
constexpr const char* kForgetCursorAndKeyCheck = "DELETE FROM meta WHERE key IN ('cursor', 'keyCheck')";
// Counts row ids, not rows: gaps left by deleted rows make a window smaller.
constexpr int64_t kResetWindowRows = 50;
constexpr std::chrono::milliseconds kResetSlice{4};
// SQLite uses a partial index only when the query implies its condition, so the `dirty = 1` here
// and in kPendingRecords belong together.
constexpr const char* kPendingOrderIndex =
    "CREATE INDEX IF NOT EXISTS records_pending ON records(dirty, modified_at) WHERE dirty = 1";
constexpr const char* kMetaValue = "SELECT value FROM meta WHERE key = ?";
constexpr const char* kSetMetaValue =
    "INSERT INTO meta(key, value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// Runs inside the initialiser of `db_`, because SQLite creates a missing file but not its folder.
// A folder that cannot be created throws and ends the construction.
std::optional<std::filesystem::path> withFolder(const std::optional<std::filesystem::path>& file) {
    if (file) {
        auto folder = file->parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
    }
    return file;
}

// Payload bytes as the json column holds them: valid UTF-8 text.
SQLValue payloadText(std::string_view json) { return SQLValue(text::toValidUtf8(json)); }

// Reads a whole decimal number, or 0 for anything else: "+42" gives 42, while "", "42x" and a
// number too large for 64 bits give 0. The plus sign is handled apart because from_chars accepts a
// minus but no plus.
int64_t parseCursor(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9') return 0;  // "+-5", "+"
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

}  // namespace

// The CREATE statements lack IF NOT EXISTS, so this step can succeed once per file; a schema
// change belongs in a further step. `records` must remain a table with row ids, because
// resetForNewKey walks it by them.
const SQLiteDatabase::Migrations& SyncDatabase::migrations() {
    static const SQLiteDatabase::Migrations list = {{
        "CREATE TABLE records (\n"
        "    collection TEXT NOT NULL,\n"
        "    key TEXT NOT NULL,\n"
        "    json TEXT NOT NULL DEFAULT '',\n"
        "    modified_at REAL NOT NULL,\n"
        "    deleted INTEGER NOT NULL DEFAULT 0,\n"
        "    server_seq INTEGER NOT NULL DEFAULT 0,\n"
        "    dirty INTEGER NOT NULL DEFAULT 0,\n"
        "    remote_id TEXT,\n"
        "    PRIMARY KEY (collection, key)\n"
        ")",
        "CREATE INDEX records_dirty ON records(dirty) WHERE dirty = 1",
        "CREATE INDEX records_remote ON records(collection, remote_id)",
        "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    }};
    return list;
}

namespace {

// The database whose checkpoints this thread leaves to checkpointAside.
thread_local const SyncDatabase* checkpointsAsideFor = nullptr;

}  // namespace

SyncDatabase::SyncDatabase(const std::optional<std::filesystem::path>& file)
    : db_(withFolder(file)), file_(file) {
    // Room for a large mirror's pages (at most 32 MiB, taken as pages are read): a
    // push batch reads dirty rows spread over the whole table, which the default
    // 2 MB cache would read from the file again on every call.
    db_.execute("PRAGMA cache_size = -32768");
    // Must precede the index below, which needs the records table.
    db_.migrate(migrations());
    createPerformanceIndexes();
    // Takes over from SQLite's automatic checkpoint, which is itself such a hook.
    if (file_) sqlite3_wal_hook(db_.handle(), &SyncDatabase::walCommitted, this);
    // Taken after the schema work, so that rows changed during setup do not count as writes by
    // others.
    countedChanges_ = sqlite3_total_changes64(db_.handle());
}

SyncDatabase::~SyncDatabase() = default;

// SQLite calls this after a commit in WAL mode with the number of pages now in the log. A thread
// inside a CheckpointsAside for this database makes no fold request, since the guard folds at its
// end. Any result but SQLITE_OK would make the statement report an error although its transaction
// is committed.
int SyncDatabase::walCommitted(void* self, sqlite3*, const char*, int pages) {
    auto* database = static_cast<SyncDatabase*>(self);
    database->walPages_.store(pages);
    if (pages >= SQLiteDatabase::kFoldLogPages && checkpointsAsideFor != database) database->db_.requestLogFold();
    return SQLITE_OK;
}

// Remembers the thread's previous setting, so guards can be nested, even for different databases.
// The setting is thread-local: a guard must end on the thread that created it, innermost first.
SyncDatabase::CheckpointsAside::CheckpointsAside(SyncDatabase& database)
    : database_(database), previous_(checkpointsAsideFor) {
    checkpointsAsideFor = &database;
}

SyncDatabase::CheckpointsAside::~CheckpointsAside() {
    checkpointsAsideFor = previous_;
    database_.checkpointAside();
}

void SyncDatabase::checkpointAside() {
    if (!file_ || walPages_.load() < SQLiteDatabase::kFoldLogPages) return;
    if (db_.foldLog(true)) {
        // The next commit starts the log over; until then there is nothing to fold.
        int expected = walPages_.load();
        // If a commit on another thread stores a different count after the load, the exchange
        // fails and that count survives; a plain store of 0 would lose it and put off the next
        // fold.
        walPages_.compare_exchange_strong(expected, 0);
    }
}

void SyncDatabase::createPerformanceIndexes() {
    // The push order over the dirty rows only: pendingRecords reads its batch in
    // index order and stops at the limit, instead of reading and sorting every
    // dirty row. Kept apart from the versioned schema, which it does not change
    // in meaning; a mirror that cannot take it (a read-only file) works without.
    try {
        // Repeated at each opening, so files created before this index existed get it too; IF NOT
        // EXISTS makes the repetition harmless.
        db_.execute(kPendingOrderIndex);
    } catch (const SQLiteError&) {
    }
}

void SyncDatabase::run(const char* sql, const std::vector<SQLValue>& values) {
    try {
        db_.executeCached(sql, values);
    } catch (const SQLiteError&) {
        // A failed statement changes nothing; the caller's next statement still runs.
    }
}

// Books changes made on this connection outside runCounted. One call adds one, however many rows
// changed: with 10 counted and a total of 13, otherWrites_ rises by 1 and the count moves to 13.
// The caller must hold the database lock.
void SyncDatabase::countOtherChanges() {
    const int64_t changes = sqlite3_total_changes64(db_.handle());
    if (changes == countedChanges_) return;
    countedChanges_ = changes;
    ++otherWrites_;
}

void SyncDatabase::runCounted(const std::string* collection, const char* sql, const std::vector<SQLValue>& values) {
    // Held across both readings of the total and the statement between them; otherwise another
    // thread's rows would be credited to this collection.
    std::lock_guard guard(db_.lock());
    countOtherChanges();
    run(sql, values);
    const int64_t changes = sqlite3_total_changes64(db_.handle());
    // A statement that failed or matched no row leaves the total as it was, and with it the
    // collection's stamp.
    if (changes == countedChanges_) return;
    countedChanges_ = changes;
    // Meta writes pass no collection: their change is taken into the count without raising any
    // counter, so storing a cursor does not make collection stamps look outdated.
    if (collection) ++collectionWrites_[*collection];
}

SyncDatabase::Result<int64_t> SyncDatabase::tryCount(const char* sql, const std::vector<SQLValue>& values) {
    try {
        auto rows = db_.queryCached(sql, values);
        if (rows.empty()) return 0;
        // The statements passed here must name their result `n`; a missing column would read as 0,
        // not as an error.
        auto it = rows.front().find("n");
        if (it == rows.front().end()) return 0;
        return it->second.asTruncatedInt().value_or(0);
    } catch (const SQLiteError& error) {
        return std::unexpected(error);
    }
}

SyncDatabase::Result<std::vector<SyncRecord>> SyncDatabase::tryReadRecords(const std::string& sql,
                                                                           const std::vector<SQLValue>& values,
                                                                           size_t maxRows, bool fixedText) {
    // Records are read straight from the statement: no intermediate row of named
    // cells, and one copy of each text.
    try {
        // Held from preparing to the last step, so no other user of this lock can disturb the
        // statement or the connection's error state in between.
        std::lock_guard guard(db_.lock());
        auto statement = fixedText ? db_.prepareCached(sql, values) : db_.prepare(sql, values);
        const SyncRecord::Columns columns(statement.get());
        std::vector<SyncRecord> records;
        while (records.size() < maxRows) {
            int rc = sqlite3_step(statement.get());
            if (rc == SQLITE_DONE) break;
            // An error midway discards the rows read so far: the caller gets the error, not a
            // shortened list that looks complete.
            if (rc != SQLITE_ROW) throw db_.error(rc);
            records.push_back(SyncRecord::fromStatement(statement.get(), columns));
        }
        return records;
    } catch (const SQLiteError& error) {
        return std::unexpected(error);
    }
}

// Reads one row at most. A failure comes back as an error and a missing row as an empty optional,
// so the two stay distinct.
SyncDatabase::Result<std::optional<SyncRecord>> SyncDatabase::tryFirstRecord(const char* sql,
                                                                              const std::vector<SQLValue>& values) {
    auto records = tryReadRecords(sql, values, 1, true);
    if (!records) return std::unexpected(records.error());
    if (records->empty()) return std::optional<SyncRecord>();
    return std::move(records->front());
}

// ---------------------------------------------------------------------------
// Local changes

void SyncDatabase::upsertLocal(const std::string& collection, const std::string& key, std::string_view json,
                               double modifiedAt) {
    // Every call marks the row dirty, even with unchanged content. A change needs a new
    // modifiedAt, because acknowledge recognises an edit made during a push by its time.
    runCounted(&collection, kUpsertLocal, {collection, key, payloadText(json), modifiedAt});
}

// Marks first, then drops, since the second statement matches tombstones only. A row with sequence
// 12 stays as a dirty tombstone until its deletion is acknowledged; one that has neither sequence
// nor remote id is gone at once.
void SyncDatabase::deleteLocal(const std::string& collection, const std::string& key, double modifiedAt) {
    runCounted(&collection, kMarkDeleted, {modifiedAt, collection, key});
    runCounted(&collection, kDropUnsentTombstone, {collection, key});
}

void SyncDatabase::removeAllRecords(const std::string& collection, double modifiedAt) {
    // Works on a list read beforehand, so the deletions do not disturb the iteration. If that read
    // fails the list is empty and nothing is deleted.
    for (const auto& record : liveRecords(collection)) deleteLocal(collection, record.key, modifiedAt);
}

// ---------------------------------------------------------------------------
// Reading

std::vector<SyncRecord> SyncDatabase::fetchRecords(const std::string& sql, const std::vector<SQLValue>& values) {
    return tryFetchRecords(sql, values).value_or(std::vector<SyncRecord>());
}

SyncDatabase::Result<std::vector<SyncRecord>> SyncDatabase::tryFetchRecords(const std::string& sql,
                                                                            const std::vector<SQLValue>& values) {
    // Callers' own texts are not kept: the cache holds only this class's statements.
    return tryReadRecords(sql, values, SIZE_MAX, false);
}

std::optional<SyncRecord> SyncDatabase::record(const std::string& collection, const std::string& key) {
    return tryRecord(collection, key).value_or(std::nullopt);
}

SyncDatabase::Result<std::optional<SyncRecord>> SyncDatabase::tryRecord(const std::string& collection,
                                                                        const std::string& key) {
    return tryFirstRecord(kRecord, {collection, key});
}

std::optional<SyncRecord> SyncDatabase::recordByRemoteID(const std::string& collection, const std::string& remoteID) {
    return tryRecordByRemoteID(collection, remoteID).value_or(std::nullopt);
}

SyncDatabase::Result<std::optional<SyncRecord>> SyncDatabase::tryRecordByRemoteID(const std::string& collection,
                                                                                  const std::string& remoteID) {
    return tryFirstRecord(kRecordByRemoteID, {collection, remoteID});
}

std::vector<SyncRecord> SyncDatabase::liveRecords(const std::string& collection) {
    return tryLiveRecords(collection).value_or(std::vector<SyncRecord>());
}

SyncDatabase::Result<std::vector<SyncRecord>> SyncDatabase::tryLiveRecords(const std::string& collection) {
    return tryReadRecords(kLiveRecords, {collection}, SIZE_MAX, true);
}

// Pass the last key received to get the next piece: with a limit of 2, the keys a, b, c arrive as
// a, b and then, after b, as c. Pieces come in key order, so a caller wanting the order of
// liveRecords sorts the collected rows with sortNewestChangeFirst.
SyncDatabase::Result<std::vector<SyncRecord>> SyncDatabase::tryLiveRecordsAfter(
    const std::string& collection, const std::optional<std::string>& afterKey, int64_t limit) {
    if (!afterKey) return tryReadRecords(kLiveRecordsFirst, {collection, limit}, SIZE_MAX, true);
    return tryReadRecords(kLiveRecordsAfter, {collection, *afterKey, limit}, SIZE_MAX, true);
}

// Must agree with the ORDER BY of kLiveRecords. Comparing keys as std::string goes by bytes, as
// SQLite's default collation does.
void SyncDatabase::sortNewestChangeFirst(std::vector<SyncRecord>& records) {
    std::sort(records.begin(), records.end(), [](const SyncRecord& a, const SyncRecord& b) {
        if (a.modifiedAt != b.modifiedAt) return a.modifiedAt > b.modifiedAt;
        return a.key < b.key;
    });
}

int64_t SyncDatabase::liveRecordCount(const std::string& collection) {
    return tryLiveRecordCount(collection).value_or(0);
}

SyncDatabase::Result<int64_t> SyncDatabase::tryLiveRecordCount(const std::string& collection) {
    return tryCount(kLiveRecordCount, {collection});
}

std::optional<SyncDatabase::ChangeStamp> SyncDatabase::changeStamp() {
    std::lock_guard guard(db_.lock());
    // Inside an open transaction the changes could still be rolled back, so no stamp is given for
    // them.
    if (!sqlite3_get_autocommit(db_.handle())) return std::nullopt;
    try {
        // data_version moves when another connection commits, but not for this connection's own
        // writes; the total of changes covers those. A stamp needs both.
        const auto rows = db_.queryCached("PRAGMA data_version");
        if (rows.empty()) return std::nullopt;
        const auto version = rows.front().begin()->second.asTruncatedInt();
        if (!version) return std::nullopt;
        return ChangeStamp{sqlite3_total_changes64(db_.handle()), *version};
    } catch (const SQLiteError&) {
        return std::nullopt;
    }
}

std::optional<SyncDatabase::CollectionStamp> SyncDatabase::collectionStamp(const std::string& collection) {
    // changeStamp takes the same lock again, so it has to be a recursive one; holding it here
    // keeps the parts of the stamp consistent.
    std::lock_guard guard(db_.lock());
    const auto whole = changeStamp();
    if (!whole) return std::nullopt;
    // Brings in writes that bypassed runCounted before the counters are read; otherwise the stamp
    // would miss them until the next counted write.
    countOtherChanges();
    const auto written = collectionWrites_.find(collection);
    // The counters live in memory, so stamps can be compared only within the life of one
    // SyncDatabase.
    return CollectionStamp{written == collectionWrites_.end() ? 0 : written->second, otherWrites_,
                           whole->dataVersion};
}

int64_t SyncDatabase::dirtyCount() { return tryDirtyCount().value_or(0); }

SyncDatabase::Result<int64_t> SyncDatabase::tryDirtyCount() { return tryCount(kDirtyCount, {}); }

// ---------------------------------------------------------------------------
// Engine operations

std::vector<SyncRecord> SyncDatabase::pendingRecords(int64_t limit) {
    return tryPendingRecords(limit).value_or(std::vector<SyncRecord>());
}

SyncDatabase::Result<std::vector<SyncRecord>> SyncDatabase::tryPendingRecords(int64_t limit) {
    // Tombstones are included, because deletions have to be pushed as well. The oldest changes
    // come first, across all collections.
    return tryReadRecords(kPendingRecords, {limit}, SIZE_MAX, true);
}

// The update must run before the drop, which looks for a clean tombstone. If the record was
// created again during the push, its deleted flag no longer matches, so it stays dirty and is
// kept.
void SyncDatabase::acknowledge(const SyncRecord& pushed, const std::string& remoteID, int64_t serverSeq) {
    // The time is bound as the very double read from the row: any local change since
    // the read wrote another time, so such a row stays dirty.
    runCounted(&pushed.collection, kAcknowledge,
               {serverSeq, remoteID, pushed.modifiedAt, pushed.deleted ? 1 : 0, pushed.collection, pushed.key});
    // Only a pushed deletion can leave a clean tombstone: a row deleted since its
    // live version was read stays dirty.
    if (pushed.deleted) runCounted(&pushed.collection, kDropAcknowledgedTombstone, {pushed.collection, pushed.key});
}

void SyncDatabase::storeRemote(const std::string& collection, const std::string& key, std::string_view json,
                               double modifiedAt, int64_t serverSeq, bool dirty, const std::string& remoteID) {
    runCounted(&collection, kStoreRemote,
               {collection, key, payloadText(json), modifiedAt, serverSeq, dirty ? 1 : 0, remoteID});
}

// Changes an existing row only; for an unknown key nothing is written.
void SyncDatabase::rebasePending(const std::string& collection, const std::string& key, int64_t serverSeq,
                                 const std::string& remoteID) {
    runCounted(&collection, kRebasePending, {serverSeq, remoteID, collection, key});
}

// Leaves no tombstone, so nothing is pushed for this row; a deletion the backend must learn of
// goes through deleteLocal.
void SyncDatabase::deleteRecord(const std::string& collection, const std::string& key) {
    runCounted(&collection, kDeleteRecord, {collection, key});
}

void SyncDatabase::resetForNewKey() {
    // Rows already as the reset leaves them are not written again, and the rest
    // go a short slice per transaction, so a reader of the mirror waits for one
    // slice, not for every row. A reset cut short is whole again next time: the
    // caller stores the new key check only after it.
    const int64_t last = tryCount(kLastRowID, {}).value_or(0);
    // Each window covers the row ids above `from` up to `from` + 50: with a last id of 120 the
    // windows start at 0, 50 and 100.
    int64_t from = 0;
    while (from < last) {
        {
            LockedTransaction transaction(db_);
            // The time is checked after a window, so each transaction handles at least one and the
            // reset advances however slow the disk is.
            const auto sliceEnd = std::chrono::steady_clock::now() + kResetSlice;
            do {
                // Tombstones go first, so the update does not rewrite rows about to vanish. These
                // statements bypass runCounted; the next count books them as other writes, which
                // changes the stamp of every collection.
                for (const char* sql : kResetSliceStatements) run(sql, {from, from + kResetWindowRows});
                from += kResetWindowRows;
            } while (from < last && std::chrono::steady_clock::now() < sliceEnd);
        }
        db_.lock().letWaitersIn();
        checkpointAside();
    }
    // Comes last, so an interrupted reset still finds the old key check in place. Without a stored
    // cursor, tryCursor gives 0.
    run(kForgetCursorAndKeyCheck, {});
}

// ---------------------------------------------------------------------------
// Meta

std::optional<std::string> SyncDatabase::metaValue(std::string_view key) {
    return tryMetaValue(key).value_or(std::nullopt);
}

SyncDatabase::Result<std::optional<std::string>> SyncDatabase::tryMetaValue(std::string_view key) {
    try {
        auto rows = db_.queryCached(kMetaValue, {key});
        if (rows.empty()) return std::optional<std::string>();
        auto it = rows.front().find("value");
        // A value that is not text counts as absent, not as an error.
        if (it == rows.front().end() || !it->second.asText()) return std::optional<std::string>();
        return *it->second.asText();
    } catch (const SQLiteError& error) {
        return std::unexpected(error);
    }
}

void SyncDatabase::setMetaValue(std::string_view key, std::string_view value) {
    runCounted(nullptr, kSetMetaValue, {key, value});
}

int64_t SyncDatabase::cursor() { return tryCursor().value_or(0); }

// A missing or unreadable number gives 0, but a failed read stays an error. The plain cursor()
// merges the two, so a caller that must not mistake a failure for a fresh start needs this form.
SyncDatabase::Result<int64_t> SyncDatabase::tryCursor() {
    auto value = tryMetaValue(kCursorKey);
    if (!value) return std::unexpected(value.error());
    return *value ? parseCursor(**value) : 0;
}

}  // namespace quarn
