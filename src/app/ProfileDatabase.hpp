#pragma once

#include "app/SQLiteDatabase.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace quarn {

// The schema of profile.sqlite: history, bookmarks and notes.
const SQLiteDatabase::Migrations& profileMigrations();

// Opens and migrates a profile database; an in-memory one without a path. Creates the
// containing folder first. Throws std::filesystem::filesystem_error or SQLiteError.
std::shared_ptr<SQLiteDatabase> openProfileDatabase(const std::optional<std::filesystem::path>& file);

}  // namespace quarn
