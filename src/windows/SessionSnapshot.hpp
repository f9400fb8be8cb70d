#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "windows/WindowSnapshot.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

namespace quarn {

// The saved windows: the last session, its backup, or a named session.
struct SessionSnapshot {
    // Written as 1; any integer is read and not acted on.
    int64_t version = 1;
    // Stored to the whole second.
    Date savedAt = std::chrono::system_clock::now();
    // In the order of the application's window list.
    std::vector<WindowSnapshot> windows;

    // All tabs of all windows.
    int64_t tabCount() const;

    // The windows that restoring opens: those with at least one tab, in order.
    std::vector<WindowSnapshot> windowsToRestore() const;

    bool operator==(const SessionSnapshot&) const = default;

    // Dates are always ISO 8601 text in whole seconds; one with a fraction
    // fails the whole record.
    static SessionSnapshot fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace quarn
