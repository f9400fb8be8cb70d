/*
 * Pins down how the SQLite wrapper behaves: opening, errors, reading and binding values,
 * migrations, use from several threads and reuse of cached statements. Most tests open their own
 * in-memory database, run SQL through execute() or query() and compare cells as SQLValue; a file
 * is used where the journal mode or the opening itself matters. SQLite failures surface as
 * SQLiteError with SQLite's own code and text. Migrations take the stored user_version as the
 * index of the first version still to run, and each version commits together with its new number.
 */
#include "app/SQLiteDatabase.hpp"
#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <thread>

using namespace quarn;
using quarn::test::ScratchFolder;

namespace {

// For columns known to hold an integer: at() throws for an unknown column, and the optional from
// asInt() is dereferenced unchecked.
int64_t intAt(const SQLiteDatabase::Row& row, const std::string& column) { return *row.at(column).asInt(); }

}  // namespace

TEST(SQLiteDatabase, InMemoryDatabasesAreSeparateAndStartAtVersionZero) {
    SQLiteDatabase a, b;
    EXPECT_EQ(a.userVersion(), 0);
    a.execute("CREATE TABLE t (x INTEGER)");
    a.execute("INSERT INTO t VALUES (1)");
    EXPECT_EQ(a.query("SELECT x FROM t").size(), 1u);
    EXPECT_THROW(b.query("SELECT x FROM t"), SQLiteError);
}

TEST(SQLiteDatabase, FileDatabaseRunsTheConnectionSettings) {
    ScratchFolder dir;
    SQLiteDatabase db(dir.path() / "x.sqlite");
    // Needs a database on disk, since an in-memory one cannot use the write-ahead log.
    EXPECT_EQ(*db.query("PRAGMA journal_mode").front().at("journal_mode").asText(), "wal");
    // SQLite keeps this setting per connection and not in the file, so it has to be made on each
    // open.
    EXPECT_EQ(intAt(db.query("PRAGMA foreign_keys").front(), "foreign_keys"), 1);
    EXPECT_EQ(intAt(db.query("PRAGMA synchronous").front(), "synchronous"), 1);  // NORMAL
}

TEST(SQLiteDatabase, OpenFailureCarriesCodeAndMessage) {
    ScratchFolder dir;
    try {
        // SQLite creates a missing file but not a missing folder, so opening fails with code 14,
        // SQLITE_CANTOPEN.
        SQLiteDatabase db(dir.path() / "missing-folder" / "x.sqlite");
        FAIL() << "opened";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.code(), 14);
        EXPECT_EQ(error.message(), "unable to open database file");
    }
}

TEST(SQLiteDatabase, ErrorDescription) {
    SQLiteError error(14, "cannot open database");
    EXPECT_EQ(error.description(), "SQLite error 14: cannot open database");
    EXPECT_STREQ(error.what(), "SQLite error 14: cannot open database");
    EXPECT_EQ(error, SQLiteError(14, "cannot open database"));
    EXPECT_NE(error, SQLiteError(14, "other"));
}

TEST(SQLiteDatabase, StatementErrorsCarrySQLiteCodeAndMessage) {
    SQLiteDatabase db;
    db.execute("CREATE TABLE t (x INTEGER NOT NULL)");
    try {
        db.execute("INSERT INTO t VALUES (NULL)");
        FAIL();
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.code(), 19);  // constraint
        EXPECT_EQ(error.message(), "NOT NULL constraint failed: t.x");
    }
    try {
        db.query("SELEC 1");
        FAIL();
    } catch (const SQLiteError& error) {
        // Code 1 is SQLite's general error, so only the message tells a syntax error from others
        // such as a missing table.
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.message(), "near \"SELEC\": syntax error");
    }
    // The lock was released: another thread can use the connection.
    std::thread([&] { EXPECT_EQ(db.query("SELECT 1 AS one").size(), 1u); }).join();
}

TEST(SQLiteDatabase, ReadsCellsByStorageClass) {
    SQLiteDatabase db;
    auto rows = db.query("SELECT 7 AS i, 2.5 AS d, 'täxt' AS t, NULL AS n, x'00ff' AS b");
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows.front();
    EXPECT_EQ(row.at("i"), SQLValue(7));
    EXPECT_EQ(row.at("d"), SQLValue(2.5));
    EXPECT_EQ(row.at("t"), SQLValue("täxt"));
    EXPECT_TRUE(row.at("n").isNull());
    EXPECT_TRUE(row.at("b").isNull());  // BLOBs are not read
}

TEST(SQLiteDatabase, DuplicateColumnNamesKeepTheLaterValue) {
    SQLiteDatabase db;
    auto rows = db.query("SELECT 1 AS v, 2 AS v");
    ASSERT_EQ(rows.size(), 1u);
    // A row is keyed by column name, so two columns called v leave one entry.
    EXPECT_EQ(rows.front().size(), 1u);
    EXPECT_EQ(rows.front().at("v"), SQLValue(2));
}

TEST(SQLiteDatabase, OnlyTheFirstOfTwoStatementsRuns) {
    SQLiteDatabase db;
    // SQLite compiles up to the end of the first statement and hands back the rest unread. The
    // second CREATE is dropped without an error, which shows only when b is queried.
    db.execute("CREATE TABLE a (x); CREATE TABLE b (x)");
    EXPECT_NO_THROW(db.query("SELECT * FROM a"));
    EXPECT_THROW(db.query("SELECT * FROM b"), SQLiteError);
}

TEST(SQLiteDatabase, ExecuteReturnsTheConnectionsChangeCount) {
    SQLiteDatabase db;
    db.execute("CREATE TABLE t (x)");
    EXPECT_EQ(db.execute("INSERT INTO t VALUES (1), (2), (3)"), 3);
    // The rows hold 1, 2 and 3, and the condition matches two of them.
    EXPECT_EQ(db.execute("UPDATE t SET x = x + 1 WHERE x > 1"), 2);
    // A SELECT changes nothing: the count is still that of the UPDATE, not a row count.
    EXPECT_EQ(db.execute("SELECT * FROM t"), 2);
    EXPECT_TRUE(db.query("SELECT * FROM t WHERE x > 100").empty());
}

TEST(SQLiteDatabase, BindsValuesInOrder) {
    SQLiteDatabase db;
    db.execute("CREATE TABLE t (a, b, c, d)");
    // The columns have no declared type, so SQLite stores each value in the class it was bound
    // with. The first value is too large for 32 bits, so a narrowing bind would show.
    db.execute("INSERT INTO t VALUES (?, ?, ?, ?)", {int64_t(1) << 40, 0.25, "x", SQLValue::null()});
    // typeof() is needed because a BLOB also reads as null; only the storage class proves that a
    // real NULL was stored.
    auto row = db.query("SELECT a, b, c, d, typeof(d) AS k FROM t").front();
    EXPECT_EQ(row.at("a"), SQLValue(int64_t(1) << 40));
    EXPECT_EQ(row.at("b"), SQLValue(0.25));
    EXPECT_EQ(row.at("c"), SQLValue("x"));
    EXPECT_EQ(row.at("k"), SQLValue("null"));

    // Extra values are ignored; missing ones leave the parameter NULL.
    EXPECT_EQ(db.query("SELECT ? AS v", {1, 2}).front().at("v"), SQLValue(1));
    EXPECT_TRUE(db.query("SELECT ? AS v, ? AS w", {1}).front().at("w").isNull());
}

TEST(SQLiteDatabase, TextWithAZeroByteIsKeptWhole) {
    SQLiteDatabase db;
    db.execute("CREATE TABLE t (s TEXT)");
    // 6 + 1 + 5 = 12 bytes. The length is given because a string built from the pointer alone
    // would end at the zero byte.
    const std::string text("before\0after", 12);
    db.execute("INSERT INTO t VALUES (?)", {text});
    // length() of a text counts only up to the first zero byte, which would give 6; as a BLOB all
    // 12 bytes count.
    auto row = db.query("SELECT s, length(CAST(s AS BLOB)) AS n FROM t").front();
    EXPECT_EQ(row.at("s"), SQLValue(text));
    EXPECT_EQ(row.at("n"), SQLValue(12));
    EXPECT_EQ(db.query("SELECT s FROM t WHERE s = ?", {text}).size(), 1u);
}

TEST(SQLiteDatabase, PrepareOfNothingIsAnError) {
    SQLiteDatabase db;
    // SQLite reports success for a text without a statement but gives back no statement, so the
    // wrapper has to turn this case into an error itself.
    EXPECT_THROW(db.execute(""), SQLiteError);
    EXPECT_THROW(db.execute("-- only a comment"), SQLiteError);
}

TEST(SQLiteDatabase, UserVersionReadsThePragma) {
    SQLiteDatabase db;
    db.execute("PRAGMA user_version = 12");
    EXPECT_EQ(db.userVersion(), 12);
}

namespace {

// Four versions, each adding a table t<i>; version `failing` fails on its second statement.
SQLiteDatabase::Migrations fourVersions(int failing = -1) {
    SQLiteDatabase::Migrations migrations;
    for (int i = 0; i < 4; ++i) {
        std::string table = "t" + std::to_string(i);
        // The failing version still creates its table first, so a test can see whether that table
        // is rolled back.
        migrations.push_back({"CREATE TABLE " + table + " (x)", i == failing ? "NOT SQL" : "INSERT INTO " + table + " VALUES (1)"});
    }
    return migrations;
}

bool hasTable(SQLiteDatabase& db, const std::string& name) {
    return !db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {name}).empty();
}

}  // namespace

TEST(SQLiteDatabase, MigratesFromEachStartVersion) {
    for (int start = 0; start <= 5; ++start) {
        SCOPED_TRACE(start);
        SQLiteDatabase db;
        db.execute("PRAGMA user_version = " + std::to_string(start));
        db.migrate(fourVersions());
        // From 2, the versions with index 2 and 3 run and the number ends at 4. From 5 nothing
        // runs, and the higher number is kept rather than lowered to 4.
        EXPECT_EQ(db.userVersion(), std::max(start, 4));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(hasTable(db, "t" + std::to_string(i)), i >= start);
    }
}

TEST(SQLiteDatabase, FailingVersionKeepsTheVersionsCommittedBeforeIt) {
    SQLiteDatabase db;
    db.execute("PRAGMA user_version = 2");
    EXPECT_THROW(db.migrate(fourVersions(3)), SQLiteError);
    // Version index 2 committed and moved the number from 2 to 3. Index 3 created t3 and then
    // failed, so both its table and its number were undone.
    EXPECT_EQ(db.userVersion(), 3);
    EXPECT_TRUE(hasTable(db, "t2"));
    EXPECT_FALSE(hasTable(db, "t3"));  // rolled back with its version

    // A later run resumes at the failed version.
    db.migrate(fourVersions());
    // Only index 3 runs now. Had t2 been created a second time, SQLite would have refused it and
    // migrate() would have thrown.
    EXPECT_EQ(db.userVersion(), 4);
    EXPECT_TRUE(hasTable(db, "t3"));
}

TEST(SQLiteDatabase, MigrationFailsWhenTheTransactionCannotBegin) {
    SQLiteDatabase db;
    db.execute("BEGIN");
    // SQLite does not nest BEGIN, so the first version cannot open its transaction.
    EXPECT_THROW(db.migrate(fourVersions()), SQLiteError);
    // This throws if no transaction is open, so it also shows that the failed migrate() left the
    // caller's transaction alone.
    db.execute("ROLLBACK");
    EXPECT_EQ(db.userVersion(), 0);
}

TEST(SQLiteDatabase, SerialisesStatementsFromSeveralThreads) {
    ScratchFolder dir;
    SQLiteDatabase db(dir.path() / "x.sqlite");
    db.execute("CREATE TABLE t (x)");
    std::vector<std::thread> threads;
    // Atomic because all four threads may count at once.
    std::atomic<int> wrongCounts{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                if (db.execute("INSERT INTO t VALUES (?)", {i}) != 1) ++wrongCounts;
        });
    // All threads have to end before the count, which expects 4 x 100 rows.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrongCounts, 0);
    EXPECT_EQ(db.query("SELECT COUNT(*) AS n FROM t").front().at("n"), SQLValue(400));
}

TEST(SQLValue, EqualityNeedsTheSameCase) {
    EXPECT_EQ(SQLValue(), SQLValue::null());
    EXPECT_NE(SQLValue(1), SQLValue(1.0));
    EXPECT_NE(SQLValue("1"), SQLValue(1));
    // NaN is unequal even to itself, so such a value never compares equal.
    EXPECT_NE(SQLValue(std::nan("")), SQLValue(std::nan("")));
    EXPECT_EQ(SQLValue(1.5).asTruncatedInt(), 1);
    EXPECT_EQ(SQLValue(-1.5).asTruncatedInt(), -1);
    // The value is far outside the range of int64_t, where a plain cast is undefined, so it is
    // held at the maximum.
    EXPECT_EQ(SQLValue(1e300).asTruncatedInt(), std::numeric_limits<int64_t>::max());
    // Text is not parsed as a number, it simply gives none.
    EXPECT_EQ(SQLValue("x").asNumber(), std::nullopt);
}

TEST(EscapeLikePattern, EscapesTheThreeSpecialCharacters) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"50%", "50\\%"},
        {"a%bcd", "a\\%bcd"},  // five characters become six
        {"snake_case", "snake\\_case"},
        {"C:\\dir", "C:\\\\dir"},
        {"%_\\", "\\%\\_\\\\"},
        {"", ""},
        {"ünï", "ünï"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeLikePattern(c.in), c.out) << c.in;

    // And LIKE then matches those characters literally.
    SQLiteDatabase db;
    // Looks for needle anywhere in text. The outer percent signs are added after escaping, so they
    // stay wildcards while those in the needle do not; SQLite sees a single backslash as the
    // escape character.
    auto like = [&](const std::string& text, const std::string& needle) {
        return *db.query("SELECT ? LIKE ? ESCAPE '\\' AS m", {text, "%" + escapeLikePattern(needle) + "%"})
                    .front()
                    .at("m")
                    .asInt() == 1;
    };
    EXPECT_TRUE(like("save 50% now", "50%"));
    // An unescaped 50% would match here, as the percent sign would stand for the second zero and
    // all that follows.
    EXPECT_FALSE(like("save 500 now", "50%"));
    EXPECT_FALSE(like("snakeXcase", "snake_case"));
    EXPECT_TRUE(like("C:\\dir\\x", "C:\\dir"));
}

TEST(SQLiteDatabase, CachedStatementsRunAgainWithTheirNewValuesOnly) {
    SQLiteDatabase db;
    db.execute("CREATE TABLE t (k TEXT, v)");
    const std::string insert = "INSERT INTO t VALUES (?, ?)";
    EXPECT_EQ(db.executeCached(insert, {"a", 1}), 1);
    // A value left out is NULL, not the one bound by the previous run.
    db.executeCached(insert, {"b"});
    const std::string select = "SELECT v FROM t WHERE k = ?";
    EXPECT_EQ(db.queryCached(select, {"a"}).front().at("v"), SQLValue(1));
    EXPECT_TRUE(db.queryCached(select, {"b"}).front().at("v").isNull());
    EXPECT_TRUE(db.queryCached(select, {"c"}).empty());
}

TEST(SQLiteDatabase, ACachedTextInUseGivesTheNestedCallItsOwnStatement) {
    SQLiteDatabase db;
    db.execute("CREATE TABLE t (x)");
    db.execute("INSERT INTO t VALUES (1), (2)");
    const std::string select = "SELECT x FROM t WHERE x >= ? ORDER BY x";
    // Stepping the raw statement needs the connection's lock for the whole sequence. The nested
    // queryCached() runs on this same thread while the lock is held. The guard comes before outer,
    // so the statement is released before the lock.
    std::lock_guard guard(db.lock());
    auto outer = db.prepareCached(select, {1});
    ASSERT_EQ(sqlite3_step(outer.get()), SQLITE_ROW);
    // The outer statement keeps its place while the same text runs again.
    EXPECT_EQ(db.queryCached(select, {2}).size(), 1u);
    // Were the statement shared, the nested run would have reset it and bound 2, and the place at
    // row 1 would be lost.
    EXPECT_EQ(sqlite3_column_int64(outer.get(), 0), 1);
    ASSERT_EQ(sqlite3_step(outer.get()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(outer.get(), 0), 2);
    EXPECT_EQ(sqlite3_step(outer.get()), SQLITE_DONE);
}

TEST(SQLiteDatabase, CachedStatementsFollowSchemaChangesAndSurviveErrors) {
    SQLiteDatabase db;
    db.execute("CREATE TABLE t (x)");
    const std::string count = "SELECT COUNT(*) AS n FROM t";
    EXPECT_EQ(intAt(db.queryCached(count).front(), "n"), 0);
    // A released statement holds no read open, so the table can go.
    db.execute("DROP TABLE t");
    // The statement was compiled while the table existed, so the error has to come from running it
    // against the changed schema.
    EXPECT_THROW(db.queryCached(count), SQLiteError);
    db.execute("CREATE TABLE t (x, y)");
    db.execute("INSERT INTO t VALUES (1, 2)");
    // The same text works again after it has failed, now against the new table with two columns.
    EXPECT_EQ(intAt(db.queryCached(count).front(), "n"), 1);
    EXPECT_THROW(db.executeCached("INSERT INTO t VALUES (?, ?, ?)", {1, 2, 3}), SQLiteError);
    EXPECT_THROW(db.prepareCached(""), SQLiteError);
}
