/*
 * Converts the preferences payload to and from a JSON object; both directions must use the same
 * key.
 */
#include "sync/SyncedPreferences.hpp"

namespace quarn {

SyncedPreferences SyncedPreferences::fromJson(const Json& j) {
    return {json::required<SearchPreferences>(j, "search")};
}

Json SyncedPreferences::toJson() const {
    Json j = Json::object();
    json::put(j, "search", search);
    return j;
}

}  // namespace quarn
