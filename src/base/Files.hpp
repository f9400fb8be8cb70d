#pragma once

// Whole-file operations for stores: reading that tells "missing" from
// "unreadable", atomic replacement, and moving a file aside without ever
// overwriting another.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quarn::files {

enum class ReadStatus {
    ok,          // `bytes` holds the whole file
    missing,     // nothing at the path (or a parent folder is missing)
    unreadable,  // something is there but could not be read (or is no regular file)
};

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string bytes;
    std::error_code error;  // the reason when not ok
};

// Never blocks on a FIFO and never reads a device: anything but a regular
// file is unreadable.
ReadResult readWholeFile(const std::filesystem::path& path);

// While alive, readWholeFile asks `reader` first and returns its answer; an
// answer of nothing reads the file as usual. Lets tests make reads fail in ways
// that root cannot otherwise see (permissions, I/O errors, no descriptors
// left). One at a time.
class ReadOverride {
public:
    using Reader = std::function<std::optional<ReadResult>(const std::filesystem::path&)>;
    explicit ReadOverride(Reader reader);
    ~ReadOverride();
    ReadOverride(const ReadOverride&) = delete;
    ReadOverride& operator=(const ReadOverride&) = delete;
};

// Creates `folder` and any missing parents; an existing folder is fine.
std::error_code createFolders(const std::filesystem::path& folder);

// Creates the folder that holds `file`, with any missing parents.
std::error_code createParentFolders(const std::filesystem::path& file);

// Replaces `path` as a whole with `bytes`: writes a temporary file in the same
// folder, flushes it to disk, renames it over `path` and flushes the folder. A
// reader sees either the old file or the new one, never a mix. The parent
// folder must exist. On failure the old file is untouched.
std::error_code writeAtomically(const std::filesystem::path& path, std::string_view bytes);

// Temporary files of writeAtomically that were never renamed (the process died
// while writing) and are older than this are removed by
// removeStaleTemporaryFiles. A write in progress touches its file within
// milliseconds; the margin covers another process writing the same folder.
inline constexpr std::chrono::minutes kStaleTemporaryFileAge{10};

// Removes the temporary files that writeAtomically left in `folder` for the
// files whose names `isTarget` accepts, when they were last changed at least
// `age` ago. Anything else, and any failure, is left alone.
void removeStaleTemporaryFiles(const std::filesystem::path& folder,
                               const std::function<bool(std::string_view fileName)>& isTarget,
                               std::chrono::seconds age = kStaleTemporaryFileAge);

// Moves `from` to `to` within one file system, never replacing anything: when
// `to` exists, tries "<to>-1", "<to>-2", … Returns the name used, or nothing
// when the move failed (then `from` stays where it was).
std::optional<std::filesystem::path> moveAsideWithoutOverwriting(const std::filesystem::path& from,
                                                                 const std::filesystem::path& to);

}  // namespace quarn::files
