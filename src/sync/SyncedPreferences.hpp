#pragma once

#include "base/Json.hpp"
#include "search/SearchPreferences.hpp"

namespace quarn {

// Payload of the one "prefs" record: the synchronised settings of the search service.
struct SyncedPreferences {
    SearchPreferences search;

    static SyncedPreferences fromJson(const Json& j);
    Json toJson() const;

    friend bool operator==(const SyncedPreferences&, const SyncedPreferences&) = default;
};

}  // namespace quarn
