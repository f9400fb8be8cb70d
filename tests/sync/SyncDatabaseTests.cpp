/*
 * Checks the SQLite mirror of synced records: its schema, what each write does to a row, and the
 * reads that choose rows for pushing. Many tests insert rows, run one operation and compare whole
 * rows, so a wrong time, sequence or flag shows as clearly as wrong text. A dirty row waits in
 * pendingRecords until acknowledge finds it unchanged since it was read, and one test holds that
 * rule while two threads write. The last tests measure the write-ahead log on disk. Where a file
 * is needed, the scratch folder is declared before the database, so the connection closes first.
 */
#include "sync/SyncDatabase.hpp"

#include "sync/LiveItemsReader.hpp"

#include "app/SQLiteDates.hpp"
#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace quarn {
namespace {

using test::ScratchFolder;

// The schema objects that carry SQL text, in creation order.
std::vector<std::pair<std::string, std::string>> schemaOf(SQLiteDatabase& db) {
    // The automatic indexes behind the PRIMARY KEY clauses have no SQL text, so the WHERE leaves
    // them out and both columns can be read as text without a check.
    std::vector<std::pair<std::string, std::string>> objects;
    for (const auto& row : db.query("SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"))
        objects.emplace_back(*row.at("name").asText(), *row.at("sql").asText());
    return objects;
}

// SQLite keeps the text of a CREATE statement with its line breaks and spaces, so even a change of
// layout in a migration fails the comparison.
const std::vector<std::pair<std::string, std::string>> kSchema = {
    {"records",
     "CREATE TABLE records (\n    collection TEXT NOT NULL,\n    key TEXT NOT NULL,\n    json TEXT NOT NULL DEFAULT "
     "'',\n    modified_at REAL NOT NULL,\n    deleted INTEGER NOT NULL DEFAULT 0,\n    server_seq INTEGER NOT NULL "
     "DEFAULT 0,\n    dirty INTEGER NOT NULL DEFAULT 0,\n    remote_id TEXT,\n    PRIMARY KEY (collection, key)\n)"},
    {"records_dirty", "CREATE INDEX records_dirty ON records(dirty) WHERE dirty = 1"},
    {"records_remote", "CREATE INDEX records_remote ON records(collection, remote_id)"},
    {"meta", "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"},
};

// Outside the versioned schema: the push order over the dirty rows, added on every open.
const std::pair<std::string, std::string> kPendingIndex = {
    "records_pending", "CREATE INDEX records_pending ON records(dirty, modified_at) WHERE dirty = 1"};

// Takes the schema by value and extends the copy, leaving kSchema as it is. The index comes last
// because it is created after the versioned objects.
std::vector<std::pair<std::string, std::string>> withPendingIndex(
    std::vector<std::pair<std::string, std::string>> schema) {
    schema.push_back(kPendingIndex);
    return schema;
}

// A row in test form (collection and key given apart).
struct Row {
    std::string json;
    double modifiedAt = 0;
    bool deleted = false;
    // Sequence 0 together with no remoteID marks a row that was never sent. Either of the two
    // being set counts as sent, which decides whether a deletion leaves a tombstone.
    int64_t serverSeq = 0;
    bool dirty = false;
    std::optional<std::string> remoteID;

    // The defaulted comparison takes the doubles exactly, so a time that is off in its last bit
    // makes two rows differ.
    friend bool operator==(const Row&, const Row&) = default;
};

// googletest finds this operator by argument-dependent lookup and prints rows with it when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{json '" << r.json << "', at " << r.modifiedAt << (r.deleted ? ", tombstone" : ", live") << ", seq "
               << r.serverSeq << (r.dirty ? ", dirty" : ", clean") << ", remote " << r.remoteID.value_or("NULL") << "}";
}

// Writes by plain SQL, so a test can start from any combination of flags without going through the
// operations it is about to check.
void insertRow(SyncDatabase& mirror, const std::string& collection, const std::string& key, const Row& r) {
    mirror.db().execute(
        "INSERT INTO records(collection, key, json, modified_at, deleted, server_seq, dirty, remote_id) "
        "VALUES(?,?,?,?,?,?,?,?)",
        {collection, key, r.json, r.modifiedAt, r.deleted ? 1 : 0, r.serverSeq, r.dirty ? 1 : 0,
         SQLValue::optionalText(r.remoteID)});
}

// Gives nullopt for a missing row, so a test can state that a row is gone in the same comparison
// that otherwise states its contents. Collection and key are checked here because Row has no place
// for them.
std::optional<Row> rowOf(SyncDatabase& mirror, const std::string& collection, const std::string& key) {
    auto record = mirror.record(collection, key);
    if (!record) return std::nullopt;
    EXPECT_EQ(record->collection, collection);
    EXPECT_EQ(record->key, key);
    return Row{record->json, record->modifiedAt, record->deleted, record->serverSeq, record->dirty, record->remoteID};
}

// The version a push read earlier, as acknowledge receives it. The values follow the order of
// SyncRecord's fields, with the collection and key that the lifecycle cases use.
SyncRecord pushedRecord(const Row& r) {
    return {"c", "k", r.json, r.modifiedAt, r.deleted, r.serverSeq, r.dirty, r.remoteID};
}

TEST(SyncDatabase, OpeningCreatesTheSchemaOnceAtVersionOne) {
    ScratchFolder dir;
    const auto file = dir / "root" / "nested" / "sync.sqlite";  // missing folders are created
    {
        // The inner block closes this connection, so the checks below read what reached the file
        // and not what one connection remembers.
        SyncDatabase mirror(file);
        EXPECT_EQ(schemaOf(mirror.db()), withPendingIndex(kSchema));
        EXPECT_EQ(mirror.db().userVersion(), 1);
        // The journal mode is stored in the file, while foreign_keys and synchronous belong to the
        // connection and have to be set on every open. Synchronous 1 is NORMAL, under which a
        // commit in WAL mode does not wait for the disk.
        EXPECT_EQ(*mirror.db().query("PRAGMA journal_mode").front().at("journal_mode").asText(), "wal");
        EXPECT_EQ(*mirror.db().query("PRAGMA foreign_keys").front().at("foreign_keys").asInt(), 1);
        EXPECT_EQ(*mirror.db().query("PRAGMA synchronous").front().at("synchronous").asInt(), 1);
        mirror.upsertLocal("history", "https://a.example/", "{}", 10);
        mirror.setMetaValue("cursor", "42");
    }
    // Migrating again would fail on the existing tables; the data stays.
    SyncDatabase reopened(file);
    EXPECT_EQ(schemaOf(reopened.db()), withPendingIndex(kSchema));
    EXPECT_EQ(reopened.db().userVersion(), 1);
    EXPECT_EQ(reopened.dirtyCount(), 1);
    EXPECT_EQ(reopened.cursor(), 42);

    // A mirror without a path lives in memory and goes through the same migration.
    SyncDatabase inMemory;
    EXPECT_EQ(schemaOf(inMemory.db()), withPendingIndex(kSchema));
    EXPECT_EQ(inMemory.db().userVersion(), 1);
    EXPECT_EQ(inMemory.dirtyCount(), 0);
}

TEST(SyncDatabase, OpeningAVersionOneFileWithoutThePendingIndexAddsOnlyTheIndex) {
    ScratchFolder dir;
    const auto file = dir / "sync.sqlite";
    {
        // The migrations alone, run on a plain connection, leave a file at version 1 without the
        // extra index.
        SQLiteDatabase plain(file);
        plain.migrate(SyncDatabase::migrations());
        plain.execute("INSERT INTO records(collection, key, json, modified_at, dirty) VALUES('history', 'a', '{}', 5, 1)");
        ASSERT_EQ(schemaOf(plain), kSchema);
    }
    SyncDatabase mirror(file);
    EXPECT_EQ(schemaOf(mirror.db()), withPendingIndex(kSchema));
    EXPECT_EQ(mirror.db().userVersion(), 1);
    // CREATE INDEX takes in the rows already present, so the row inserted before the index existed
    // is found.
    EXPECT_EQ(mirror.pendingRecords(10).size(), 1u);
}

TEST(SyncDatabase, PushBatchesAndCountsReadOnlyTheDirtyRowsInIndexOrder) {
    SyncDatabase mirror;
    // EXPLAIN QUERY PLAN returns one row per step, joined here with line breaks. A separate sort
    // would appear as a further line about a temporary b-tree, so comparing the whole text rules
    // it out.
    auto plan = [&](const std::string& sql) {
        std::string steps;
        for (const auto& row : mirror.db().query("EXPLAIN QUERY PLAN " + sql, {200}))
            steps += *row.at("detail").asText() + "\n";
        return steps;
    };
    // The batch is read in the push order and stops at the limit: no sort of every dirty row.
    EXPECT_EQ(plan("SELECT * FROM records WHERE dirty = 1 ORDER BY modified_at ASC LIMIT ?"),
              "SEARCH records USING INDEX records_pending (dirty=?)\n");
    // The planner may count over either of the partial indexes, so no exact plan is asked for. A
    // scan of the full table would be the bare line searched for here, with no index named after
    // it.
    EXPECT_EQ(plan("SELECT COUNT(*) AS n FROM records WHERE dirty = 1").find("SCAN records\n"), std::string::npos);
    EXPECT_EQ(plan("SELECT * FROM records WHERE collection = ? AND key = ?"),
              "SEARCH records USING INDEX sqlite_autoindex_records_1 (collection=? AND key=?)\n");

    // The order is the push order, whatever the order of writing; clean rows stay out.
    const double times[] = {30, 10, 50, 20, 40};
    for (size_t i = 0; i < std::size(times); ++i)
        mirror.upsertLocal("history", "k" + std::to_string(i), "{}", times[i]);
    // Time 1 would put this row first in the batch if the dirty flag were not checked.
    mirror.storeRemote("history", "clean", "{}", 1, 1, false, "r");
    std::vector<double> pushed;
    for (const auto& record : mirror.pendingRecords(4)) pushed.push_back(record.modifiedAt);
    EXPECT_EQ(pushed, (std::vector<double>{10, 20, 30, 40}));
    // The first pending record is the one with time 10. Acknowledged unchanged, it becomes clean,
    // so 20 moves to the front and four of the five dirty rows remain.
    mirror.acknowledge(mirror.pendingRecords(1).front(), "r1", 2);
    EXPECT_EQ(mirror.pendingRecords(1).front().modifiedAt, 20);
    EXPECT_EQ(mirror.dirtyCount(), 4);
}

TEST(SyncDatabase, RecordsReadFromAnySelectAsFromItsRows) {
    // The mirror reads records straight from the statement; a row of named cells
    // must give the same record, whatever columns the SELECT names.
    SyncDatabase mirror;
    // SQLite converts a value to its column's type only where that loses nothing, so the words,
    // 2.75, 1.5 and the blob are stored as they are. Both ways of reading must then treat the
    // unexpected types alike. The bound text contains a zero byte and is given with its length.
    mirror.db().execute(
        "INSERT INTO records(collection, key, json, modified_at, deleted, server_seq, dirty, remote_id) "
        "VALUES('c', 'k', 'J', 'soon', 'yes', 2.75, 1.5, x'3432'), ('c', 'n', ?, 7, 1, -4, 0, 'r')",
        {std::string("a\0b", 3)});
    // These leave columns out, give one column the name of another, return NULL for the text, and
    // name key or server_seq twice. For a doubled name both readers have to settle on the same
    // cell.
    const char* selects[] = {
        "SELECT * FROM records ORDER BY key",
        "SELECT key, json FROM records ORDER BY key",
        "SELECT key AS collection, 'x' AS key, NULL AS json, 3 AS modified_at, 2.5 AS dirty FROM records",
        "SELECT *, 'later' AS key, 9 AS server_seq FROM records ORDER BY json",
        "SELECT 1 AS unrelated",
    };
    for (const char* sql : selects) {
        std::vector<SyncRecord> fromRows;
        // No expected record is written down; the test only demands that reading by cell name and
        // reading from the statement agree.
        for (const auto& row : mirror.db().query(sql)) fromRows.push_back(SyncRecord::fromRow(row));
        EXPECT_EQ(mirror.fetchRecords(sql), fromRows) << sql;
    }
}

TEST(SyncDatabase, OpeningThrowsAndTouchesNothingWhenThePathIsTaken) {
    ScratchFolder dir;
    // A folder where the file should be.
    std::filesystem::create_directory(dir / "sync.sqlite");
    test::writeText(dir / "sync.sqlite" / "keep.txt", "kept");
    // Here SQLite itself refuses, since a folder cannot be opened as a database. The listings
    // after it show that no file was left behind.
    EXPECT_THROW(SyncDatabase(dir / "sync.sqlite"), SQLiteError);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"sync.sqlite"});
    EXPECT_EQ(dir.entries(dir / "sync.sqlite"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(test::readText(dir / "sync.sqlite" / "keep.txt"), "kept");

    // A file where the folder should be.
    test::writeText(dir / "root", "a file");
    // The error type differs because the failure comes earlier: the parent folder cannot be
    // created where a file has its name.
    EXPECT_THROW(SyncDatabase(dir / "root" / "sync.sqlite"), std::filesystem::filesystem_error);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"root", "sync.sqlite"}));
    EXPECT_EQ(test::readText(dir / "root"), "a file");
}

TEST(SyncDatabase, RowLifecycle) {
    using Op = std::function<void(SyncDatabase&)>;
    // Never sent: sequence 0 and no remote id. Deleting such a row removes it outright, with no
    // tombstone left to push.
    const Row liveUnsent{"A", 3, false, 0, true, std::nullopt};
    // Sent and clean. A local edit or deletion makes it dirty but keeps sequence 7 and id r1, so
    // the row still refers to the same server record.
    const Row liveClean{"A", 3, false, 7, false, "r1"};
    // The version that most acknowledge cases pushed: live, at time 3. A row that has since moved
    // to time 4, or stands at time 3 with another deletion state, takes sequence 8 and id r2 but
    // stays dirty, so the newer change is still pushed.
    const Row liveDirtySent{"A", 3, false, 7, true, "r1"};
    // A tombstone has an empty text and its time of deletion. Deleting again at time 9 keeps time
    // 3, and acknowledging it unchanged removes the row, since nothing remains to be told.
    const Row tombstoneSent{"", 3, true, 7, true, "r1"};
    const Row tombstoneUnsent{"", 3, true, 0, true, std::nullopt};
    // In start and end alike, nullopt means that there is no row. The operations capture the rows
    // above by reference, so those must outlive the table.
    struct Case {
        const char* name;
        std::optional<Row> start;
        Op op;
        std::optional<Row> end;
    } cases[] = {
        {"upsert creates a dirty live row", std::nullopt, [](auto& m) { m.upsertLocal("c", "k", "J", 5); },
         Row{"J", 5, false, 0, true, std::nullopt}},
        {"upsert on a clean row keeps seq and id", liveClean, [](auto& m) { m.upsertLocal("c", "k", "J", 5); },
         Row{"J", 5, false, 7, true, "r1"}},
        {"upsert on a tombstone revives it, keeping seq and id", tombstoneSent,
         [](auto& m) { m.upsertLocal("c", "k", "J", 5); }, Row{"J", 5, false, 7, true, "r1"}},

        {"delete of a never-sent row removes it", liveUnsent, [](auto& m) { m.deleteLocal("c", "k", 9); },
         std::nullopt},
        {"delete of a sent row leaves a dirty tombstone", liveClean, [](auto& m) { m.deleteLocal("c", "k", 9); },
         Row{"", 9, true, 7, true, "r1"}},
        {"a remote id alone counts as sent", Row{"A", 3, false, 0, true, "r1"},
         [](auto& m) { m.deleteLocal("c", "k", 9); }, Row{"", 9, true, 0, true, "r1"}},
        {"a server sequence alone counts as sent", Row{"A", 3, false, 4, false, std::nullopt},
         [](auto& m) { m.deleteLocal("c", "k", 9); }, Row{"", 9, true, 4, true, std::nullopt}},
        {"delete of a sent tombstone keeps its time", tombstoneSent, [](auto& m) { m.deleteLocal("c", "k", 9); },
         tombstoneSent},
        {"delete of a never-sent tombstone removes it", tombstoneUnsent,
         [](auto& m) { m.deleteLocal("c", "k", 9); }, std::nullopt},
        {"delete of a missing key does nothing", std::nullopt, [](auto& m) { m.deleteLocal("c", "k", 9); },
         std::nullopt},

        {"acknowledge of the unchanged row makes it clean", liveDirtySent,
         [&](auto& m) { m.acknowledge(pushedRecord(liveDirtySent), "r2", 8); }, Row{"A", 3, false, 8, false, "r2"}},
        {"acknowledge after a local change keeps the row dirty", Row{"B", 4, false, 7, true, "r1"},
         [&](auto& m) { m.acknowledge(pushedRecord(liveDirtySent), "r2", 8); }, Row{"B", 4, false, 8, true, "r2"}},
        {"acknowledge after a local deletion keeps the tombstone", Row{"", 4, true, 7, true, "r1"},
         [&](auto& m) { m.acknowledge(pushedRecord(liveDirtySent), "r2", 8); }, Row{"", 4, true, 8, true, "r2"}},
        {"acknowledge of an unchanged tombstone removes it", tombstoneSent,
         [&](auto& m) { m.acknowledge(pushedRecord(tombstoneSent), "r2", 8); }, std::nullopt},
        {"acknowledge of a tombstone revived since keeps the row dirty", Row{"B", 4, false, 7, true, "r1"},
         [&](auto& m) { m.acknowledge(pushedRecord(tombstoneSent), "r2", 8); }, Row{"B", 4, false, 8, true, "r2"}},
        {"the same time with another deletion state is another version", Row{"A", 3, false, 7, true, "r1"},
         [&](auto& m) { m.acknowledge(pushedRecord(Row{"", 3, true, 7, true, "r1"}), "r2", 8); },
         Row{"A", 3, false, 8, true, "r2"}},
        {"acknowledge of a missing row changes nothing", std::nullopt,
         [&](auto& m) { m.acknowledge(pushedRecord(liveDirtySent), "r2", 8); }, std::nullopt},

        {"storeRemote creates a clean row", std::nullopt,
         [](auto& m) { m.storeRemote("c", "k", "R", 6, 9, false, "r9"); }, Row{"R", 6, false, 9, false, "r9"}},
        {"storeRemote over a tombstone makes it live", tombstoneSent,
         [](auto& m) { m.storeRemote("c", "k", "R", 6, 9, false, "r9"); }, Row{"R", 6, false, 9, false, "r9"}},
        {"storeRemote keeps a merged row dirty when told", liveDirtySent,
         [](auto& m) { m.storeRemote("c", "k", "M", 6, 9, true, "r9"); }, Row{"M", 6, false, 9, true, "r9"}},
        {"rebasePending keeps the local change pending", liveClean,
         [](auto& m) { m.rebasePending("c", "k", 9, "r9"); }, Row{"A", 3, false, 9, true, "r9"}},
        {"rebasePending of a missing row creates nothing", std::nullopt,
         [](auto& m) { m.rebasePending("c", "k", 9, "r9"); }, std::nullopt},
        {"deleteRecord removes a dirty tombstone", tombstoneSent, [](auto& m) { m.deleteRecord("c", "k"); },
         std::nullopt},
        {"deleteRecord removes a dirty live row", liveDirtySent, [](auto& m) { m.deleteRecord("c", "k"); },
         std::nullopt},
        {"resetForNewKey removes a tombstone", tombstoneSent, [](auto& m) { m.resetForNewKey(); }, std::nullopt},
        {"resetForNewKey makes a live row pending as new", liveClean, [](auto& m) { m.resetForNewKey(); },
         Row{"A", 3, false, 0, true, std::nullopt}},
    };
    for (const auto& c : cases) {
        // Every case gets a new database in memory, so no case depends on an earlier one.
        SyncDatabase mirror;
        if (c.start) insertRow(mirror, "c", "k", *c.start);
        // A neighbour that no operation may touch (resetForNewKey leaves a never-sent row as it is).
        insertRow(mirror, "c", "other", liveUnsent);
        c.op(mirror);
        EXPECT_EQ(rowOf(mirror, "c", "k"), c.end) << c.name;
        EXPECT_EQ(rowOf(mirror, "c", "other"), liveUnsent) << c.name;
    }
}

TEST(SyncDatabase, ResetForNewKeyForgetsServerStateButKeepsBridgeMeta) {
    SyncDatabase mirror;
    // One row of each kind: sent and clean, sent and dirty, a sent tombstone, and one never sent.
    insertRow(mirror, "history", "a", {"A", 1, false, 4, false, "r1"});
    insertRow(mirror, "history", "b", {"B", 2, false, 5, true, "r2"});
    insertRow(mirror, "bookmarks", "c", {"", 3, true, 6, true, "r3"});
    insertRow(mirror, "reading", "d", {"D", 4, false, 0, true, std::nullopt});
    for (const char* key : {"cursor", "keyCheck", "lastSync", "history.capturedAt", "history.known", "bookmarks.known"})
        mirror.setMetaValue(key, std::string("value of ") + key);

    // The reset turns each live row into one that was never sent and drops tombstones, so the new
    // key starts from local contents alone.
    mirror.resetForNewKey();

    auto rows = mirror.fetchRecords("SELECT * FROM records ORDER BY key");
    // Four rows went in and the tombstone is gone. Sorted by key, a, b and d remain, so rows[0] is
    // a.
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& r : rows) {
        EXPECT_FALSE(r.deleted) << r.key;
        EXPECT_TRUE(r.dirty) << r.key;
        EXPECT_EQ(r.serverSeq, 0) << r.key;
        EXPECT_EQ(r.remoteID, std::nullopt) << r.key;
    }
    EXPECT_EQ(rows[0].json, "A");
    // Only the cursor and the key check go from the meta table. Without its stored value the
    // cursor reads as 0.
    EXPECT_EQ(mirror.metaValue("cursor"), std::nullopt);
    EXPECT_EQ(mirror.metaValue("keyCheck"), std::nullopt);
    EXPECT_EQ(mirror.cursor(), 0);
    for (const char* key : {"lastSync", "history.capturedAt", "history.known", "bookmarks.known"})
        EXPECT_EQ(mirror.metaValue(key), std::string("value of ") + key);
}

TEST(SyncDatabase, RemoveAllRecordsTombstonesOnlySentRowsOfItsCollection) {
    SyncDatabase mirror;
    // Both sent rows become tombstones that keep their sequence and id; the unsent row disappears.
    // The rows in favorites cover the same two kinds and must come through untouched.
    insertRow(mirror, "reading", "sent-clean", {"A", 1, false, 4, false, "r1"});
    insertRow(mirror, "reading", "sent-dirty", {"B", 2, false, 5, true, "r2"});
    insertRow(mirror, "reading", "unsent", {"C", 3, false, 0, true, std::nullopt});
    insertRow(mirror, "reading", "old-tombstone", {"", 1.5, true, 6, true, "r3"});
    insertRow(mirror, "favorites", "other", {"F", 2, false, 7, false, "r4"});
    insertRow(mirror, "favorites", "other-unsent", {"G", 2, false, 0, true, std::nullopt});

    // Time 50 goes only to the rows this call turns into tombstones. The older one keeps 1.5, so
    // its deletion does not look newer than it was.
    mirror.removeAllRecords("reading", 50);

    EXPECT_EQ(rowOf(mirror, "reading", "sent-clean"), (Row{"", 50, true, 4, true, "r1"}));
    EXPECT_EQ(rowOf(mirror, "reading", "sent-dirty"), (Row{"", 50, true, 5, true, "r2"}));
    EXPECT_EQ(rowOf(mirror, "reading", "unsent"), std::nullopt);
    EXPECT_EQ(rowOf(mirror, "reading", "old-tombstone"), (Row{"", 1.5, true, 6, true, "r3"}));
    EXPECT_EQ(rowOf(mirror, "favorites", "other"), (Row{"F", 2, false, 7, false, "r4"}));
    EXPECT_EQ(rowOf(mirror, "favorites", "other-unsent"), (Row{"G", 2, false, 0, true, std::nullopt}));
    EXPECT_EQ(mirror.liveRecordCount("reading"), 0);
    EXPECT_EQ(mirror.liveRecordCount("favorites"), 2);
}

TEST(SyncDatabase, ReadsSelectTheirRowsInOrder) {
    SyncDatabase mirror;
    // The times differ from row to row, so each order below has one right answer. The id r-mid
    // occurs in two collections, which lets the lookups show that the collection counts.
    insertRow(mirror, "history", "old", {"O", 10, false, 3, true, "r-old"});
    insertRow(mirror, "history", "new", {"N", 30, false, 0, true, std::nullopt});
    insertRow(mirror, "history", "mid", {"M", 20, false, 4, false, "r-mid"});
    insertRow(mirror, "history", "gone", {"", 40, true, 5, true, "r-gone"});
    insertRow(mirror, "searches", "s", {"S", 5, false, 6, true, "r-mid"});

    auto keys = [](const std::vector<SyncRecord>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.key);
        return out;
    };
    // Live records come newest first and without the tombstone, although that has the latest time.
    EXPECT_EQ(keys(mirror.liveRecords("history")), (std::vector<std::string>{"new", "mid", "old"}));
    EXPECT_EQ(mirror.liveRecordCount("history"), 3);
    EXPECT_EQ(mirror.liveRecordCount("nothing"), 0);
    EXPECT_EQ(mirror.dirtyCount(), 4);
    // Pending records run the other way, oldest first, across collections and with tombstones
    // included: times 5, 10, 30 and 40. The clean row at time 20 is left out.
    EXPECT_EQ(keys(mirror.pendingRecords(200)), (std::vector<std::string>{"s", "old", "new", "gone"}));
    EXPECT_EQ(keys(mirror.pendingRecords(2)), (std::vector<std::string>{"s", "old"}));
    EXPECT_EQ(mirror.recordByRemoteID("history", "r-mid")->key, "mid");
    EXPECT_EQ(mirror.recordByRemoteID("searches", "r-mid")->key, "s");
    EXPECT_EQ(mirror.recordByRemoteID("history", "r-none"), std::nullopt);
    // record returns tombstones too; callers that want live rows have to look at the deleted flag.
    EXPECT_EQ(mirror.record("history", "gone")->deleted, true);
    EXPECT_EQ(mirror.record("history", "absent"), std::nullopt);
    EXPECT_EQ(keys(mirror.fetchRecords("SELECT * FROM records WHERE collection = ? AND key > ? ORDER BY key",
                                       {"history", "mid"})),
              (std::vector<std::string>{"new", "old"}));
    // The try forms have two levels: a value holding nullopt says that the read worked and found
    // no row, while an absent value says that the read failed.
    EXPECT_EQ(mirror.tryRecord("history", "absent").value(), std::nullopt);
    EXPECT_EQ(mirror.tryLiveRecords("nothing").value().size(), 0u);
}

TEST(SyncDatabase, AcknowledgeComparesTheTimeBitForBit) {
    // A time whose trip through nanosecond ticks changes it: the record must carry
    // the double itself for the comparison to hold.
    const double t = 1797390911.1234577;
    // States the premise: this time does not survive the conversion and back. Doubles of this size
    // lie 2^-22 seconds apart, about 0.24 microseconds. If the premise failed, the test would
    // prove nothing, so it stops here.
    ASSERT_NE(secondsSince1970(dateFromSecondsSince1970(t)), t);

    SyncDatabase mirror;
    mirror.upsertLocal("history", "a", "A", t);
    mirror.upsertLocal("history", "b", "B", t);
    // The batch is read before "b" changes, as a push would hold it while its request is under
    // way.
    auto pushed = mirror.pendingRecords(200);
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0].modifiedAt, t);
    // "b" changes in the last bit of its time after it was read for pushing.
    mirror.upsertLocal("history", "b", "B", std::nextafter(t, INFINITY));
    // Both records carry the old time. "a" still matches and becomes clean; "b" is one step
    // further, so it takes sequence 1 and stays dirty. One dirty row remains.
    for (const auto& record : pushed) mirror.acknowledge(record, "r-" + record.key, 1);

    EXPECT_FALSE(mirror.record("history", "a")->dirty);
    EXPECT_TRUE(mirror.record("history", "b")->dirty);
    EXPECT_EQ(mirror.record("history", "b")->serverSeq, 1);
    EXPECT_EQ(mirror.dirtyCount(), 1);
}

TEST(SyncDatabase, AcknowledgingWhileTheMainThreadEditsNeverCleansAnEditedRow) {
    ScratchFolder dir;
    // The two threads below share this one mirror, so reads, edits and acknowledgements interleave
    // on the same object.
    SyncDatabase mirror(dir / "sync.sqlite");
    constexpr int kRows = 40;
    constexpr int kRounds = 60;
    auto keyOf = [](int i) { return "k" + std::to_string(i); };
    // Times with a fraction that a trip through coarser units would lose.
    auto timeOf = [](int round, int i) { return 1797390911.0 + round * 0.1 + i * 1e-7 + 1.0 / 3.0; };
    // Rounds are 0.1 seconds apart, so a key gets a new time in each one, and the time alone
    // identifies a version of its row.
    for (int i = 0; i < kRows; ++i) mirror.upsertLocal("history", keyOf(i), "v0", timeOf(0, i));

    // The versions the worker pushed, noted before each acknowledgement.
    std::mutex pushedLock;
    // Written by the worker and read by the main thread, both under pushedLock.
    std::map<std::string, std::set<double>> pushed;
    // A row may be clean only while it holds a version that was pushed.
    auto expectCleanRowsWerePushed = [&] {
        // The rows are read first and the notes looked up afterwards. As the worker notes a
        // version before it acknowledges it, any row seen clean here already has its note; noting
        // it later would make this check fail at random.
        for (const auto& record : mirror.liveRecords("history")) {
            std::lock_guard guard(pushedLock);
            if (!record.dirty) {
                // The subscript inserts an empty set for an unknown key, so even this lookup
                // changes the map and needs the lock.
                EXPECT_TRUE(pushed[record.key].contains(record.modifiedAt)) << record.key << " " << record.json;
            }
        }
    };

    std::atomic<bool> editing{true};
    std::atomic<int64_t> acknowledgements{0};
    std::thread worker([&] {
        // A batch already begun is finished after the flag drops, so the join can still wait for
        // some acknowledgements.
        while (editing.load()) {
            for (const auto& record : mirror.pendingRecords(200)) {
                {
                    std::lock_guard guard(pushedLock);
                    pushed[record.key].insert(record.modifiedAt);
                }
                // The main thread may have rewritten the row since the batch was read. The old
                // record is passed on purpose: its time no longer matches, and the row has to stay
                // dirty.
                mirror.acknowledge(record, "r-" + record.key, ++acknowledgements);
            }
        }
    });
    // Each round replaces all 40 rows while the worker runs, then checks them: 2400 edits in
    // total.
    for (int round = 1; round <= kRounds; ++round) {
        for (int i = 0; i < kRows; ++i)
            mirror.upsertLocal("history", keyOf(i), "v" + std::to_string(round), timeOf(round, i));
        expectCleanRowsWerePushed();
    }
    editing = false;
    worker.join();
    expectCleanRowsWerePushed();
    // Without a single acknowledgement no row would ever have been clean, and the checks above
    // would have passed without testing anything.
    EXPECT_GT(acknowledgements.load(), 0);

    // One more push acknowledges every final version.
    for (const auto& record : mirror.pendingRecords(200)) mirror.acknowledge(record, "r-" + record.key, 0);
    EXPECT_EQ(mirror.dirtyCount(), 0);
}

// A collection's stamp moves with every change of its rows, however made, and
// with nothing written to other collections or to the meta table.
TEST(SyncDatabase, ACollectionsStampMovesWithItsOwnRowsOnly) {
    ScratchFolder dir;
    SyncDatabase db(dir / "sync.sqlite");
    // A second connection to the same file; its commits reach the first one only through the
    // database, not through its write methods.
    SyncDatabase otherConnection(dir / "sync.sqlite");
    // Says which stamps have to move: neither, that of tabs alone, or that of favorites as well.
    // No case writes a favorites row, so that stamp moves only where a change is not tied to one
    // collection.
    enum Moves { none, tabs, both };
    struct Case {
        const char* what;
        std::function<void()> write;
        Moves moves;
    };
    // The cases run in this order on one database and build on each other: A has to exist before
    // it is acknowledged, and B before it is rebased, deleted and dropped. Writing equal values
    // again still counts as a change, while deleting an absent key does not.
    const Case cases[] = {
        {"a local change", [&] { db.upsertLocal("tabs", "A", "{\"v\":1}", 10); }, tabs},
        {"the same local change again", [&] { db.upsertLocal("tabs", "A", "{\"v\":1}", 10); }, tabs},
        {"a pulled record", [&] { db.storeRemote("tabs", "B", "{}", 11, 1, false, "R1"); }, tabs},
        {"a pushed record acknowledged",
         [&] { db.acknowledge(*db.record("tabs", "A"), "R2", 2); }, tabs},
        {"a pending record rebased", [&] { db.rebasePending("tabs", "B", 3, "R1"); }, tabs},
        {"a local deletion", [&] { db.deleteLocal("tabs", "B", 12); }, tabs},
        {"a row dropped", [&] { db.deleteRecord("tabs", "B"); }, tabs},
        {"a deletion of nothing", [&] { db.deleteLocal("tabs", "absent", 13); }, none},
        {"a write to another collection", [&] { db.upsertLocal("searches", "q", "{}", 14); }, none},
        {"every record of another collection removed",
         [&] { db.removeAllRecords("searches", 15); }, none},
        {"a meta value", [&] { db.setMetaValue(SyncDatabase::kLastSyncKey, "16"); }, none},
        {"a statement of the caller's own",
         [&] { db.db().execute("UPDATE records SET json = '{\"v\":2}' WHERE key = 'A'"); }, both},
        {"another connection's commit", [&] { otherConnection.upsertLocal("searches", "r", "{}", 17); }, both},
        {"a reset for a new key", [&] { db.resetForNewKey(); }, both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both stamps are taken right before the write, so each case is judged by its own effect
        // and not by those before it.
        const auto tabsBefore = db.collectionStamp("tabs");
        const auto favoritesBefore = db.collectionStamp("favorites");
        ASSERT_TRUE(tabsBefore && favoritesBefore);
        c.write();
        // The two inequalities compare a change with the expectation, so a stamp that moves
        // without need fails as much as one that stays put.
        EXPECT_EQ(db.collectionStamp("tabs") != tabsBefore, c.moves != none);
        EXPECT_EQ(db.collectionStamp("favorites") != favoritesBefore, c.moves == both);
        // Reading changes nothing.
        EXPECT_EQ(db.collectionStamp("tabs"), db.collectionStamp("tabs"));
    }

    // None while a transaction is open: what it wrote may still go.
    db.db().execute("BEGIN");
    db.upsertLocal("tabs", "C", "{}", 20);
    EXPECT_FALSE(db.collectionStamp("tabs"));
    // The open transaction wrote only to tabs, yet no collection has a stamp while it lasts.
    EXPECT_FALSE(db.collectionStamp("favorites"));
    db.db().execute("ROLLBACK");
    EXPECT_TRUE(db.collectionStamp("tabs"));
}

TEST(SyncDatabase, CursorReadsOnlyDecimal64BitIntegers) {
    // The whole text has to be one number in range; anything else reads as 0, like a missing
    // value. So 12abc gives 0 and not 12, and one past the largest 64-bit value gives 0, not the
    // limit. A single plus sign is accepted, a leading space is not.
    struct Case {
        std::optional<std::string> stored;
        int64_t cursor;
    } cases[] = {
        {std::nullopt, 0},
        {"", 0},
        {"abc", 0},
        {"+5", 5},
        {"-3", -3},
        {"9223372036854775807", 9223372036854775807},
        {"9223372036854775808", 0},
        {"-9223372036854775808", INT64_MIN},
        {"12abc", 0},
        {" 12", 0},
        {"+", 0},
        {"+-5", 0},
        {"1e3", 0},
    };
    for (const auto& c : cases) {
        SyncDatabase mirror;
        if (c.stored) mirror.setMetaValue("cursor", *c.stored);
        EXPECT_EQ(mirror.cursor(), c.cursor) << c.stored.value_or("(absent)");
        // Unreadable text is no error for tryCursor either: it holds the same 0 and is empty only
        // when the read itself fails.
        EXPECT_EQ(mirror.tryCursor().value(), c.cursor) << c.stored.value_or("(absent)");
    }
}

TEST(SyncDatabase, MetaValuesAreTextOnly) {
    SyncDatabase mirror;
    EXPECT_EQ(mirror.metaValue("lastSync"), std::nullopt);
    mirror.setMetaValue("lastSync", "1797390911.25");
    // The second write replaces the first, since the key is the table's primary key.
    mirror.setMetaValue("lastSync", "1797390912.5");
    EXPECT_EQ(mirror.metaValue("lastSync"), "1797390912.5");
    // The blob holds the characters 1 and 2, but a TEXT column does not convert blobs. It reads as
    // missing, and the try form reports a successful read without a value.
    mirror.db().execute("INSERT INTO meta(key, value) VALUES('blob', x'3132')");
    EXPECT_EQ(mirror.metaValue("blob"), std::nullopt);
    EXPECT_EQ(mirror.tryMetaValue("blob").value(), std::nullopt);
}

TEST(SyncDatabase, PayloadTextIsValidUtf8BoundWithItsLength) {
    SyncDatabase mirror;
    // The length is given because a plain C string would end at the zero byte. The 11 bytes
    // include it, and a text bound without its length would come back shortened.
    const std::string withNul("{\"t\":\"a\0b\"}", 11);
    mirror.upsertLocal("reading", "nul", withNul, 1);
    mirror.storeRemote("reading", "nul-remote", withNul, 1, 3, false, "r");
    // The literal is split because the b would otherwise be read as another digit of the hex
    // escape.
    mirror.upsertLocal("reading", "bad", "{\"t\":\"a\xFF" "b\"}", 1);
    mirror.storeRemote("reading", "bad-remote", "{\"t\":\"\xE2\x82\"}", 1, 3, false, "r");

    EXPECT_EQ(mirror.record("reading", "nul")->json, withNul);
    EXPECT_EQ(mirror.record("reading", "nul-remote")->json, withNul);
    // The invalid byte is replaced by U+FFFD, which is EF BF BD in UTF-8, and the rest of the text
    // stays. The next line shows that a character cut off after two of its three bytes becomes one
    // replacement, not two.
    EXPECT_EQ(mirror.record("reading", "bad")->json, "{\"t\":\"a\xEF\xBF\xBD" "b\"}");
    EXPECT_EQ(mirror.record("reading", "bad-remote")->json, "{\"t\":\"\xEF\xBF\xBD\"}");
    // Stored as text, not as a blob.
    EXPECT_EQ(*mirror.db().query("SELECT typeof(json) AS t FROM records WHERE key = 'nul'").front().at("t").asText(),
              "text");
}

TEST(SyncDatabase, ADamagedTableReadsAsEmptyAndTheTryFormsReportIt) {
    SyncDatabase mirror;
    mirror.upsertLocal("history", "a", "A", 1);
    mirror.setMetaValue("cursor", "7");
    // From here on each statement on records fails, while meta is still intact.
    mirror.db().execute("DROP TABLE records");

    // The plain reads answer as if the table were empty, so a caller who has to tell damage from
    // absence needs the try forms below.
    EXPECT_EQ(mirror.dirtyCount(), 0);
    EXPECT_EQ(mirror.liveRecordCount("history"), 0);
    EXPECT_TRUE(mirror.fetchRecords("SELECT * FROM records").empty());
    EXPECT_TRUE(mirror.liveRecords("history").empty());
    EXPECT_TRUE(mirror.pendingRecords(200).empty());
    EXPECT_EQ(mirror.record("history", "a"), std::nullopt);
    EXPECT_EQ(mirror.recordByRemoteID("history", "r"), std::nullopt);

    EXPECT_FALSE(mirror.tryDirtyCount());
    EXPECT_FALSE(mirror.tryLiveRecordCount("history"));
    EXPECT_FALSE(mirror.tryFetchRecords("SELECT * FROM records"));
    EXPECT_FALSE(mirror.tryLiveRecords("history"));
    EXPECT_FALSE(mirror.tryPendingRecords(200));
    EXPECT_FALSE(mirror.tryRecord("history", "a"));
    EXPECT_FALSE(mirror.tryRecordByRemoteID("history", "r"));
    EXPECT_EQ(mirror.tryDirtyCount().error().message(), "no such table: records");

    // Writes absorb the error; every statement of an operation still runs.
    EXPECT_NO_THROW(mirror.upsertLocal("history", "a", "A", 2));
    // None of these operations reports the failure, so a caller cannot learn from them that
    // nothing was stored.
    EXPECT_NO_THROW(mirror.deleteLocal("history", "a", 2));
    EXPECT_NO_THROW(mirror.removeAllRecords("history", 2));
    EXPECT_NO_THROW(mirror.acknowledge(SyncRecord{"history", "a", "A", 1, false, 0, true, std::nullopt}, "r", 1));
    EXPECT_NO_THROW(mirror.storeRemote("history", "a", "A", 1, 1, false, "r"));
    EXPECT_NO_THROW(mirror.rebasePending("history", "a", 1, "r"));
    EXPECT_NO_THROW(mirror.deleteRecord("history", "a"));
    mirror.resetForNewKey();
    EXPECT_EQ(mirror.metaValue("cursor"), std::nullopt);  // the meta statement ran after the failing ones

    mirror.setMetaValue("cursor", "7");
    // Now meta is gone as well, and its readers behave in the same way: nothing or 0 from the
    // plain form, an empty result from the try form.
    mirror.db().execute("DROP TABLE meta");
    EXPECT_EQ(mirror.metaValue("cursor"), std::nullopt);
    EXPECT_EQ(mirror.cursor(), 0);
    EXPECT_FALSE(mirror.tryMetaValue("cursor"));
    EXPECT_FALSE(mirror.tryCursor());
    EXPECT_NO_THROW(mirror.setMetaValue("cursor", "8"));
}

TEST(SyncDatabase, LiveRecordsReadPieceByPieceComeInTheOrderOfTheWholeRead) {
    // More than two pieces, times shared by many rows (so order among equals
    // matters, also across the ends of pieces), tombstones, a key that sorts before
    // every other, and another collection around them.
    SyncDatabase mirror;
    // One transaction around all writes saves a commit for each of them.
    mirror.db().execute("BEGIN");
    for (int i = 0; i < 2 * LiveRecordsReader::kRecordsPerStep + 57; ++i) {
        // 37 and 1000 have no common factor, so the first 1000 values of i give 1000 different
        // keys, out of sorted order: 27 gives k999 and 28 gives k36. After that the keys repeat
        // and rows are overwritten.
        const std::string key = "k" + std::to_string((i * 37) % 1000);
        // Only seven different times occur, so each is shared by many rows and the order among
        // equals has to be settled by something else.
        mirror.upsertLocal("history", key, "{}", i % 7);
        mirror.upsertLocal("bookmarks", key, "{}", i);
        if (i % 11 == 0) mirror.storeRemote("history", key, "{}", i % 7, i, false, "r" + key);
        // What a deletion leaves depends on whether the row was stored from the remote side
        // before. At i = 0 and 143 the line above has just done so, and a tombstone stays; at i =
        // 13 the row is new and disappears.
        if (i % 13 == 0) mirror.deleteLocal("history", key, i % 7);
    }
    mirror.upsertLocal("history", "", "{}", 3);
    mirror.db().execute("COMMIT");

    LiveRecordsReader reader(mirror, "history");
    // Starts at 1 to count the last call, the one that returns false and ends the loop.
    int steps = 1;
    while (reader.step()) ++steps;
    // The end of the loop does not say whether the read was complete, so failed() is asked before
    // the records are used.
    ASSERT_FALSE(reader.failed());
    EXPECT_GT(steps, 2);
    auto keys = [](const std::vector<SyncRecord>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.key);
        return out;
    };
    const auto whole = mirror.liveRecords("history");
    EXPECT_EQ(whole.size(), static_cast<size_t>(mirror.liveRecordCount("history")));
    // The keys are compared first because a wrong order is easier to see in them than in whole
    // records, which the next line compares.
    EXPECT_EQ(keys(reader.records()), keys(whole));
    EXPECT_EQ(reader.records(), whole);
}

// The log's size on disk; it never shrinks, so it shows the most the log ever held.
uintmax_t logBytes(const std::filesystem::path& file) {
    // The form with an error code does not throw: a log that does not exist, as after a clean
    // close, counts as 0 bytes.
    std::error_code error;
    const auto size = std::filesystem::file_size(file.string() + "-wal", error);
    return error ? 0 : size;
}

// Commits `count` rows one by one, each with a payload of two pages or more.
void commitRows(SyncDatabase& mirror, int first, int count, const std::function<void()>& afterEach = {}) {
    // 9000 characters are more than two pages of 4096 bytes, so each commit adds several frames
    // and the log grows quickly.
    const std::string payload = "{\"text\":\"" + std::string(9000, 'x') + "\"}";
    for (int i = first; i < first + count; ++i) {
        // Key and time both come from i, so calls with separate ranges add new rows instead of
        // overwriting old ones.
        mirror.upsertLocal("history", "https://a.example/" + std::to_string(i), payload, i);
        if (afterEach) afterEach();
    }
}

TEST(SyncDatabase, ARunsCommitsLeaveFoldingTheLogToItsOwnConnection) {
    constexpr uintmax_t kLimitBytes = 1000 * 4096;  // the automatic checkpoint's limit in pages
    ScratchFolder dir;
    const auto file = dir / "sync.sqlite";

    // Commits of other threads have the connection's own thread fold the log, so
    // with each fold done before the next commit it stays near the limit.
    {
        SyncDatabase mirror(file);
        // Waiting after each commit keeps the fold from falling behind, which would let the log
        // outgrow the bound for reasons of timing alone. The bound leaves 40 pages of room above
        // the limit.
        commitRows(mirror, 0, 1500, [&] { mirror.db().waitForLogFolds(); });
        EXPECT_LT(logBytes(file), kLimitBytes + 40 * 4096);
    }
    // The block has closed the mirror, so the files can go and the second half starts with an
    // empty log. Removing a file that is already gone is no error here.
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file);

    SyncDatabase mirror(file);
    // The thread is joined at once, so nothing runs beside it. It is there because the commits
    // have to come from a thread other than the one that opened the mirror.
    std::thread([&] {
        // While this object lives, the commits of this thread leave the log alone, and folding it
        // is up to checkpointAside.
        SyncDatabase::CheckpointsAside aside(mirror);
        // Its own commits never fold the log, however long it grows...
        commitRows(mirror, 0, 1500);
        // 1500 payloads of 9000 characters are at least 13.5 million bytes, well above twice the
        // limit, which is 8,192,000. A fold on the way would have kept the file smaller.
        const auto grown = logBytes(file);
        EXPECT_GT(grown, 2 * kLimitBytes);
        // ...checkpointAside does, and the log starts over instead of growing further
        // (past the one commit made before the first call).
        commitRows(mirror, 1500, 1500, [&] { mirror.checkpointAside(); });
        // The file never shrinks, so its size shows the most it ever held: 1500 further commits
        // may add no more than 20 pages.
        EXPECT_LT(logBytes(file), grown + 20 * 4096);
    }).join();
    // The two runs of 1500 rows are all present, so starting the log over lost no commit.
    EXPECT_EQ(mirror.liveRecordCount("history"), 3000);
}

// Frames in the log, as a checkpoint on a connection of the test's own reports them.
int logFrames(const std::filesystem::path& file) {
    // Measuring has an effect of its own: a passive checkpoint also copies the frames it can into
    // the database, without waiting for other connections. A missing row or value gives -1, which
    // would also pass an upper bound.
    SQLiteDatabase other(file);
    const auto rows = other.query("PRAGMA wal_checkpoint(PASSIVE)");
    return rows.empty() ? -1 : static_cast<int>(rows.front().at("log").asInt().value_or(-1));
}

TEST(SyncDatabase, AFoldAsideStartsTheLogOverSoTheRunsNextCommitDoesNotWaitForTheDisk) {
    ScratchFolder dir;
    const auto file = dir / "sync.sqlite";
    SyncDatabase mirror(file);
    std::thread([&] {
        SyncDatabase::CheckpointsAside aside(mirror);
        // At two pages or more each, 600 commits leave over 1200 frames as long as no fold starts
        // the log over.
        commitRows(mirror, 0, 600);
        // ASSERT leaves only the thread's lambda; the checks after the join still run.
        ASSERT_GT(logFrames(file), 1000);
        mirror.checkpointAside();
        // Only the fold's own commit is left in the log: the next commit here writes
        // after it instead of starting the log over itself.
        EXPECT_LE(logFrames(file), 2);
        commitRows(mirror, 600, 1);
    }).join();
    // 600 rows and the one written after the fold.
    EXPECT_EQ(mirror.liveRecordCount("history"), 601);
    // The fold makes a commit of its own, which has to leave the schema version and the rows as
    // they were.
    EXPECT_EQ(mirror.db().userVersion(), 1);
    EXPECT_EQ(mirror.record("history", "https://a.example/5")->modifiedAt, 5);
}

}  // namespace
}  // namespace quarn
