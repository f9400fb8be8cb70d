/*
 * Defines the profile database's tables as an ordered list of migration groups and opens a
 * database with them applied. openProfileDatabase prepares the folder, constructs the database and
 * migrates it before returning, so callers get a handle whose migration call has already
 * completed.
 */
#include "app/ProfileDatabase.hpp"

namespace quarn {

const SQLiteDatabase::Migrations& profileMigrations() {
    // Order matters: the second group alters the bookmarks table that the first one creates. The
    // list is built on the first call and lives until the process ends, so the returned reference
    // stays valid.
    static const SQLiteDatabase::Migrations migrations = {
        {
            "CREATE TABLE history (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    url TEXT NOT NULL,\n"
            "    title TEXT NOT NULL DEFAULT '',\n"
            "    visited_at REAL NOT NULL\n"
            ")",
            "CREATE INDEX history_url ON history(url)",
            "CREATE INDEX history_time ON history(visited_at DESC)",
            "CREATE TABLE bookmarks (\n"
            "    id TEXT PRIMARY KEY,\n"
            "    parent_id TEXT REFERENCES bookmarks(id) ON DELETE CASCADE,\n"
            "    is_folder INTEGER NOT NULL DEFAULT 0,\n"
            "    title TEXT NOT NULL DEFAULT '',\n"
            "    url TEXT,\n"
            "    position INTEGER NOT NULL DEFAULT 0,\n"
            "    created_at REAL NOT NULL\n"
            ")",
            "CREATE INDEX bookmarks_parent ON bookmarks(parent_id, position)",
        },
        {
            "ALTER TABLE bookmarks ADD COLUMN tags TEXT NOT NULL DEFAULT ''",
            "CREATE TABLE notes (\n"
            "    url TEXT PRIMARY KEY,\n"
            "    body TEXT NOT NULL,\n"
            "    updated_at REAL NOT NULL\n"
            ")",
        },
    };
    return migrations;
}

std::shared_ptr<SQLiteDatabase> openProfileDatabase(const std::optional<std::filesystem::path>& file) {
    if (file) {
        auto folder = file->parent_path();
        // A bare file name has an empty parent path and so no folder to create.
        if (!folder.empty()) std::filesystem::create_directories(folder);
    }
    auto db = std::make_shared<SQLiteDatabase>(file);
    db->migrate(profileMigrations());
    return db;
}

}  // namespace quarn
