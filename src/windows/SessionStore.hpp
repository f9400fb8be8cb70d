#pragma once

// The last session with its backup, and the named sessions, in one folder:
//
//   session.json            the last session
//   session.backup.json     the last session before the latest save that found
//                           a readable session.json
//   <name>.corrupt-<secs>   a damaged file, set aside (never deleted)
//   Saved/<UUID>.json       one named session each
//
// Nothing is cached: every call reads or writes the disk anew. Main thread.

#include "windows/NamedSession.hpp"
#include "windows/SessionLoadOutcome.hpp"
#include "windows/SessionSnapshot.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class SessionStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SessionStore {
public:
    // The content of one file of the Saved folder.
    struct NamedFile {
        std::string name;
        SessionSnapshot snapshot;

        bool operator==(const NamedFile&) const = default;

        static NamedFile fromJson(const Json& j);
        Json toJson() const;
    };

    // Creates the folder (and missing parents); a failure is left to the
    // first save to report. Removes temporary files that killed saves left in
    // the folder and in Saved.
    explicit SessionStore(std::filesystem::path directory);

    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

    // Keeps a readable session.json as the backup, then replaces session.json
    // atomically. Throws SessionStoreError when the new file cannot be made,
    // and without writing anything when session.json exists but cannot be read
    // now, or could not be read by load (its session was never restored, so it
    // is kept until it is gone or a later start reads it); the previous
    // session.json is then untouched. A backup that load needed but could not
    // read is not replaced either.
    void save(const SessionSnapshot& snapshot);

    // Never fails; damaged files are set aside. A file that exists but cannot
    // be read is left as it is (outcome unreadable).
    SessionLoadOutcome load();

    // Stores a new named session (names need not be unique). A blank name
    // becomes "Untitled session". Throws SessionStoreError.
    NamedSession saveNamed(std::string_view name, const SessionSnapshot& snapshot);

    // The readable named sessions, newest first; equal times keep the folder
    // listing's order. Unreadable files are skipped and left alone.
    std::vector<NamedSession> namedSessions() const;

    std::optional<SessionSnapshot> loadNamed(const NamedSession& session) const;

    // A failure (the file already gone) is ignored.
    void deleteNamed(const NamedSession& session);

private:
    std::filesystem::path sessionFile() const;
    std::filesystem::path backupFile() const;
    std::filesystem::path savedFolder() const;
    std::optional<std::filesystem::path> namedFile(const NamedSession& session) const;
    // Moves a damaged file to "<name>.corrupt-<seconds since 1970>" in the
    // store's folder without replacing anything.
    void setAside(const std::filesystem::path& file);

    std::filesystem::path directory_;
    // Files that load could not read and that saves must leave alone.
    bool keepsUnreadSession_ = false;
    bool keepsUnreadBackup_ = false;
};

}  // namespace quarn
