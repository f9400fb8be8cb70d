/*
 * Writes session values to a test's failure message as JSON with ISO 8601 dates, through the
 * PrintTo overloads GoogleTest finds by argument type.
 */
#pragma once

// Readable test failure output for session records: their stored JSON.

#include "windows/SessionLoadOutcome.hpp"
#include "windows/SessionSnapshot.hpp"

#include <ostream>

namespace quarn {

inline void PrintTo(const SessionSnapshot& s, std::ostream* os) {
    *os << json::write(encodeJson(s, DateStyle::iso8601));
}

inline void PrintTo(const WindowSnapshot& w, std::ostream* os) {
    *os << json::write(encodeJson(w, DateStyle::iso8601));
}

inline void PrintTo(const SessionLoadOutcome& o, std::ostream* os) {
    // Indexed by the numeric value of `kind`, so the names must stay in the enum's order.
    static constexpr const char* kNames[] = {"loaded", "recoveredFromBackup", "empty", "corrupt"};
    *os << kNames[static_cast<int>(o.kind)];
    if (o.kind == SessionLoadOutcome::Kind::recoveredFromBackup)
        *os << (o.sessionFileWasMissing ? " (file missing)" : " (file damaged)");
    // An outcome without a snapshot prints its kind alone.
    if (o.snapshot) {
        *os << ' ';
        PrintTo(*o.snapshot, os);
    }
}

}  // namespace quarn
