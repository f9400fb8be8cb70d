#pragma once

#include "sync/SyncDatabase.hpp"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quarn {

// The keys a bridge last saw both live in the mirror and present in its local
// store, kept in the mirror's meta table, one per line. A key that is known but
// no longer local was deleted by the user; a live key neither known nor local
// has arrived from another device.

// The keys under the meta key; an absent entry (or one that cannot be read) gives none.
std::unordered_set<std::string> knownKeys(SyncDatabase& mirror, std::string_view metaKey);

// Writes the keys of `live` (the collection's live keys, newest change first) that
// are also in `local`. Only what exists here can later be taken for a local deletion.
void storeKnownKeys(SyncDatabase& mirror, std::string_view metaKey, const std::vector<std::string>& live,
                    const std::unordered_set<std::string>& local);

}  // namespace quarn
