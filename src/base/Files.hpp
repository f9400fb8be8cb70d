#pragma once

// Whole-file operations for stores: reading that tells "missing" from
// "unreadable", atomic replacement, and moving a file aside without ever
// overwriting another.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quarn::files {

enum class ReadStatus {
    ok,          // `bytes` holds the whole file
    missing,     // nothing at the path (or a parent folder is missing)
    unreadable,  // something is there but could not be read
};

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string bytes;
    std::error_code error;  // the reason when not ok
};

ReadResult readWholeFile(const std::filesystem::path& path);

// Creates `folder` and any missing parents; an existing folder is fine.
std::error_code createFolders(const std::filesystem::path& folder);

// Creates the folder that holds `file`, with any missing parents.
std::error_code createParentFolders(const std::filesystem::path& file);

// Replaces `path` as a whole with `bytes`: writes a temporary file in the same
// folder, flushes it to disk, renames it over `path` and flushes the folder. A
// reader sees either the old file or the new one, never a mix. The parent
// folder must exist. On failure the old file is untouched.
std::error_code writeAtomically(const std::filesystem::path& path, std::string_view bytes);

// Moves `from` to `to` within one file system, never replacing anything: when
// `to` exists, tries "<to>-1", "<to>-2", … Returns the name used, or nothing
// when the move failed (then `from` stays where it was).
std::optional<std::filesystem::path> moveAsideWithoutOverwriting(const std::filesystem::path& from,
                                                                 const std::filesystem::path& to);

}  // namespace quarn::files
