/*
 * Pins the schema of a profile database and the ways of reaching it: from nothing, from version 1,
 * by reopening, and after a migration that fails. The older state is made by running the first
 * migration alone on a plain SQLiteDatabase, which is closed before openProfileDatabase gets the
 * same file.
 */
#include "app/ProfileDatabase.hpp"
#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace quarn;
using quarn::test::ScratchFolder;

namespace {

// Maps each object to the SQL text SQLite keeps for it. Indexes that SQLite makes by itself, such
// as the one behind a TEXT PRIMARY KEY, have a null sql and are left out by the query.
std::map<std::string, std::string> schema(SQLiteDatabase& db) {
    std::map<std::string, std::string> statements;
    for (const auto& row : db.query("SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL")) {
        auto name = *row.at("name").asText();
        // SQLite adds sqlite_sequence on its own because history uses AUTOINCREMENT, so it is not
        // part of the expected schema.
        if (name != "sqlite_sequence") statements[name] = *row.at("sql").asText();
    }
    return statements;
}

}  // namespace

TEST(ProfileDatabase, NewDatabaseHoldsTheSchemaWordForWord) {
    auto db = openProfileDatabase(std::nullopt);
    EXPECT_EQ(db->userVersion(), 2);
    std::map<std::string, std::string> expected = {
        {"history",
         "CREATE TABLE history (\n    id INTEGER PRIMARY KEY AUTOINCREMENT,\n    url TEXT NOT NULL,\n"
         "    title TEXT NOT NULL DEFAULT '',\n    visited_at REAL NOT NULL\n)"},
        {"history_url", "CREATE INDEX history_url ON history(url)"},
        {"history_time", "CREATE INDEX history_time ON history(visited_at DESC)"},
        // SQLite appends the column of the version-2 ALTER TABLE to the stored text.
        {"bookmarks",
         "CREATE TABLE bookmarks (\n    id TEXT PRIMARY KEY,\n"
         "    parent_id TEXT REFERENCES bookmarks(id) ON DELETE CASCADE,\n"
         "    is_folder INTEGER NOT NULL DEFAULT 0,\n    title TEXT NOT NULL DEFAULT '',\n    url TEXT,\n"
         "    position INTEGER NOT NULL DEFAULT 0,\n    created_at REAL NOT NULL\n"
         ", tags TEXT NOT NULL DEFAULT '')"},
        {"bookmarks_parent", "CREATE INDEX bookmarks_parent ON bookmarks(parent_id, position)"},
        {"notes", "CREATE TABLE notes (\n    url TEXT PRIMARY KEY,\n    body TEXT NOT NULL,\n    updated_at REAL NOT NULL\n)"},
    };
    // This compares text, not meaning: a changed space or line break in a CREATE statement is
    // enough to fail.
    EXPECT_EQ(schema(*db), expected);
}

TEST(ProfileDatabase, VersionOneDatabaseGainsTagsAndNotes) {
    ScratchFolder dir;
    auto file = dir.path() / "Profiles" / "A" / "profile.sqlite";
    std::filesystem::create_directories(file.parent_path());
    {
        SQLiteDatabase db(file);
        db.migrate({profileMigrations().front()});
        db.execute("INSERT INTO bookmarks(id, title, url, created_at) VALUES('B1', 'Old', 'https://a.example/', 1)");
        ASSERT_EQ(db.userVersion(), 1);
    }
    auto db = openProfileDatabase(file);
    EXPECT_EQ(db->userVersion(), 2);
    auto rows = db->query("SELECT tags FROM bookmarks WHERE id = 'B1'");
    ASSERT_EQ(rows.size(), 1u);
    // The row was inserted before the column existed, so it reads back the default of the ALTER
    // TABLE.
    EXPECT_EQ(rows.front().at("tags"), SQLValue(""));
    EXPECT_NO_THROW(db->query("SELECT url, body, updated_at FROM notes"));
}

TEST(ProfileDatabase, CreatesTheFolderAndReopensWithoutMigrating) {
    ScratchFolder dir;
    auto file = dir.path() / "a" / "b" / "profile.sqlite";
    // The returned pointer is a temporary, so this connection is released at the end of the
    // statement, before the file is opened again.
    openProfileDatabase(file)->execute("INSERT INTO notes VALUES('k', 'v', 1)");
    EXPECT_TRUE(std::filesystem::exists(file));
    // Running version 2 again would fail on the existing notes table, so a clean open with the row
    // still there shows that it was skipped.
    auto db = openProfileDatabase(file);
    EXPECT_EQ(db->userVersion(), 2);
    EXPECT_EQ(db->query("SELECT * FROM notes").size(), 1u);
}

TEST(ProfileDatabase, FolderPathTakenByAFileFails) {
    ScratchFolder dir;
    std::ofstream(dir.path() / "taken") << "x";
    EXPECT_THROW(openProfileDatabase(dir.path() / "taken" / "profile.sqlite"), std::filesystem::filesystem_error);
}

TEST(ProfileDatabase, FailedMigrationRaisesAndKeepsEarlierVersions) {
    ScratchFolder dir;
    auto file = dir.path() / "profile.sqlite";
    {
        // A version-1 database that already has a table named notes: version 2 fails.
        SQLiteDatabase db(file);
        db.migrate({profileMigrations().front()});
        db.execute("CREATE TABLE notes (x)");
    }
    EXPECT_THROW(openProfileDatabase(file), SQLiteError);
    // Opened directly, because openProfileDatabase would try version 2 again and throw.
    SQLiteDatabase db(file);
    EXPECT_EQ(db.userVersion(), 1);
    // The ALTER TABLE of the failed version was rolled back with it.
    EXPECT_THROW(db.query("SELECT tags FROM bookmarks"), SQLiteError);
}
