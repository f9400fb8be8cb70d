#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace quarn {

// What one synchronisation run changed.
struct SyncReport {
    int64_t pulled = 0;             // pulled changes that changed the mirror
    int64_t pushed = 0;             // pushed changes the server stored and the mirror acknowledged
    int64_t conflictsResolved = 0;  // local changes merged with a differing remote version
    std::set<std::string> changedCollections;

    friend bool operator==(const SyncReport&, const SyncReport&) = default;
};

}  // namespace quarn
