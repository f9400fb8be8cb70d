#pragma once

#include "app/SQLiteDatabase.hpp"
#include "sync/SyncRecord.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <mutex>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace quarn {

// The sync mirror: this device's copy of every synchronised record (payloads in
// the clear) with its pending changes and deletions, and a small key/value table.
// Shared by the main thread and the sync engine; every statement runs under the
// connection's lock, but an operation of several statements is no transaction:
// each statement names in its WHERE clause the row state it depends on.
//
// Times are seconds since 1970 as doubles, the unit of the modified_at column.
// Writes absorb database errors; reads give their empty answer on an error. Each
// read also has a try form that reports the error: decisions to delete something
// must be taken only from those, never from an empty answer that may be a failure.
class SyncDatabase {
public:
    template <typename T>
    using Result = std::expected<T, SQLiteError>;

    // Meta keys.
    static constexpr std::string_view kCursorKey = "cursor";
    static constexpr std::string_view kKeyCheckKey = "keyCheck";
    static constexpr std::string_view kLastSyncKey = "lastSync";
    static constexpr std::string_view kHistoryCapturedAtKey = "history.capturedAt";
    static constexpr std::string_view kHistoryKnownKey = "history.known";
    static constexpr std::string_view kBookmarksKnownKey = "bookmarks.known";

    static const SQLiteDatabase::Migrations& migrations();

    // Opens the file (creating its folder first) or, without a path, a private
    // in-memory database, and brings the schema to version 1. Throws
    // std::filesystem::filesystem_error or SQLiteError; never deletes or moves a file.
    explicit SyncDatabase(const std::optional<std::filesystem::path>& file = std::nullopt);
    ~SyncDatabase();
    SyncDatabase(const SyncDatabase&) = delete;
    SyncDatabase& operator=(const SyncDatabase&) = delete;

    // Checkpoints of the engine's run. Commits past the log's limit ask the
    // connection's own thread to fold it (SQLiteDatabase::requestLogFold). While a
    // thread holds a CheckpointsAside, its commits leave that to checkpointAside
    // instead, which folds the log on the calling thread between its transactions,
    // still on a connection of its own: readers and writers of the shared
    // connection carry on meanwhile. Nothing happens for an in-memory mirror.
    class CheckpointsAside {
    public:
        explicit CheckpointsAside(SyncDatabase& database);
        ~CheckpointsAside();
        CheckpointsAside(const CheckpointsAside&) = delete;
        CheckpointsAside& operator=(const CheckpointsAside&) = delete;

    private:
        SyncDatabase& database_;
        const SyncDatabase* previous_;
    };
    // Folds the log into the file once it has reached the automatic limit. Call it
    // without the connection's lock held.
    void checkpointAside();

    // The connection, for the few callers that run a statement of their own.
    SQLiteDatabase& db() { return db_; }

    // Local changes.
    // A live, dirty row with this payload and time; server sequence and id are kept.
    void upsertLocal(const std::string& collection, const std::string& key, std::string_view json, double modifiedAt);
    // A dirty tombstone, or no row at all when the server never had the record.
    void deleteLocal(const std::string& collection, const std::string& key, double modifiedAt);
    // deleteLocal for every live row of the collection, newest change first.
    void removeAllRecords(const std::string& collection, double modifiedAt);

    // Reading.
    // Runs a SELECT over `records` and reads every row leniently.
    std::vector<SyncRecord> fetchRecords(const std::string& sql, const std::vector<SQLValue>& values = {});
    Result<std::vector<SyncRecord>> tryFetchRecords(const std::string& sql, const std::vector<SQLValue>& values = {});
    // The row of (collection, key), tombstones included.
    std::optional<SyncRecord> record(const std::string& collection, const std::string& key);
    Result<std::optional<SyncRecord>> tryRecord(const std::string& collection, const std::string& key);
    std::optional<SyncRecord> recordByRemoteID(const std::string& collection, const std::string& remoteID);
    Result<std::optional<SyncRecord>> tryRecordByRemoteID(const std::string& collection, const std::string& remoteID);
    // The live rows of a collection, newest change first.
    std::vector<SyncRecord> liveRecords(const std::string& collection);
    Result<std::vector<SyncRecord>> tryLiveRecords(const std::string& collection);
    // A piece of the live rows in key order: up to `limit` of them with keys after
    // `afterKey`, or from the first key when it is none. Read piece by piece, then
    // put newest change first (ties by key), they are what tryLiveRecords answers.
    Result<std::vector<SyncRecord>> tryLiveRecordsAfter(const std::string& collection,
                                                        const std::optional<std::string>& afterKey, int64_t limit);
    // Newest change first, equal times by key: the order of tryLiveRecords.
    static void sortNewestChangeFirst(std::vector<SyncRecord>& records);
    int64_t liveRecordCount(const std::string& collection);

    // What the content was when read: the rows changed through this connection and
    // the commits of other connections. Equal stamps mean equal content. None while
    // a transaction is open, since it may still roll back, or when it cannot be read.
    struct ChangeStamp {
        int64_t changes = 0;
        int64_t dataVersion = 0;
        bool operator==(const ChangeStamp&) const = default;
    };
    std::optional<ChangeStamp> changeStamp();
    // The same for one collection's rows: equal stamps mean its rows are unchanged,
    // whatever was written to other collections or to the meta table in between.
    // Rows written other than through this class's writes (a statement of a caller's
    // own, another connection) change every collection's stamp.
    struct CollectionStamp {
        int64_t writes = 0;
        int64_t otherWrites = 0;
        int64_t dataVersion = 0;
        bool operator==(const CollectionStamp&) const = default;
    };
    std::optional<CollectionStamp> collectionStamp(const std::string& collection);
    Result<int64_t> tryLiveRecordCount(const std::string& collection);
    // The number of changes waiting to be sent.
    int64_t dirtyCount();
    Result<int64_t> tryDirtyCount();

    // Engine operations.
    // Up to `limit` dirty rows, oldest change first.
    std::vector<SyncRecord> pendingRecords(int64_t limit);
    Result<std::vector<SyncRecord>> tryPendingRecords(int64_t limit);
    // Stores the server's sequence and id for a pushed row; the row becomes clean (and
    // an acknowledged tombstone goes) only when it still holds exactly the pushed version.
    void acknowledge(const SyncRecord& pushed, const std::string& remoteID, int64_t serverSeq);
    // A live row as the server has it (or as merged with a local change).
    void storeRemote(const std::string& collection, const std::string& key, std::string_view json, double modifiedAt,
                     int64_t serverSeq, bool dirty, const std::string& remoteID);
    // The row adopts the server's version and stays pending.
    void rebasePending(const std::string& collection, const std::string& key, int64_t serverSeq,
                       const std::string& remoteID);
    void deleteRecord(const std::string& collection, const std::string& key);
    // Forgets every server state after the account key changed: tombstones go, every
    // live row is pending as new, and the pull starts over. Other meta keys stay.
    void resetForNewKey();

    // Meta.
    std::optional<std::string> metaValue(std::string_view key);
    Result<std::optional<std::string>> tryMetaValue(std::string_view key);
    void setMetaValue(std::string_view key, std::string_view value);
    // The pull position; 0 when absent or not a decimal 64-bit integer.
    int64_t cursor();
    Result<int64_t> tryCursor();

private:
    void createPerformanceIndexes();
    // Runs one write statement; a failure changes nothing and is dropped.
    void run(const char* sql, const std::vector<SQLValue>& values);
    // The same, counting the rows it changed against the collection's stamp; with no
    // collection, its changes touch no records (the meta table).
    void runCounted(const std::string* collection, const char* sql, const std::vector<SQLValue>& values);
    // Changes of the connection not counted by runCounted change every collection's
    // stamp. Called with the connection's lock held.
    void countOtherChanges();
    Result<int64_t> tryCount(const char* sql, const std::vector<SQLValue>& values);
    // The first `maxRows` rows of a SELECT as records; the statement of a fixed text
    // (one of this class's own) is kept for the next call.
    Result<std::vector<SyncRecord>> tryReadRecords(const std::string& sql, const std::vector<SQLValue>& values,
                                                   size_t maxRows, bool fixedText);
    Result<std::optional<SyncRecord>> tryFirstRecord(const char* sql, const std::vector<SQLValue>& values);

    static int walCommitted(void* self, sqlite3* db, const char* name, int pages);

    SQLiteDatabase db_;
    std::optional<std::filesystem::path> file_;
    std::atomic<int> walPages_{0};
    // Guarded by the connection's lock: rows changed per collection by runCounted,
    // the connection's change count already accounted for, and a count of the
    // changes seen that no collection was named for.
    std::unordered_map<std::string, int64_t> collectionWrites_;
    int64_t countedChanges_ = 0;
    int64_t otherWrites_ = 0;
};

}  // namespace quarn
