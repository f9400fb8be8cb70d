#pragma once

#include "windows/SessionSnapshot.hpp"

#include <optional>
#include <string>

namespace quarn {

// What reading the last session found.
struct SessionLoadOutcome {
    enum class Kind {
        loaded,               // session.json was read
        recoveredFromBackup,  // session.json was missing or damaged; the backup was read
        empty,                // neither file exists
        corrupt,              // no readable file; what existed was set aside
        unreadable,           // a file that was needed could not be read and was left as it is;
                              // the backup's session when that could be read
    };

    Kind kind = Kind::empty;
    // For loaded and recoveredFromBackup, and for unreadable when the backup was read.
    std::optional<SessionSnapshot> snapshot;
    // For recoveredFromBackup: session.json was not there at all (rather than
    // damaged), as after a launch that used the backup and ended before the
    // next save.
    bool sessionFileWasMissing = false;

    static SessionLoadOutcome loaded(SessionSnapshot snapshot);
    static SessionLoadOutcome recoveredFromBackup(SessionSnapshot snapshot, bool sessionFileWasMissing);
    static SessionLoadOutcome empty();
    static SessionLoadOutcome corrupt();
    static SessionLoadOutcome unreadable(std::optional<SessionSnapshot> fromBackup);

    bool operator==(const SessionLoadOutcome&) const = default;
};

// The note shown once after start-up, or nothing.
std::optional<std::string> sessionRecoveryNote(const SessionLoadOutcome& outcome);

}  // namespace quarn
