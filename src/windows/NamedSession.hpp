#pragma once

#include "base/Dates.hpp"

#include <cstdint>
#include <string>

namespace quarn {

// One entry of the saved-session list; made by the session store, never stored.
struct NamedSession {
    std::string name;
    // "<UUID>.json" inside the store's Saved folder; the entry's identity.
    std::string fileName;
    // The stored snapshot's savedAt (not the file's modification time).
    Date savedAt;
    int64_t tabCount = 0;

    bool operator==(const NamedSession&) const = default;
};

}  // namespace quarn
