/*
 * Converts a profile to and from a JSON object under the same five keys. Reading requires each of
 * them, so a new key added as required would make profiles saved without it unreadable.
 */
#include "app/Profile.hpp"

namespace quarn {

Profile Profile::fromJson(const Json& j) {
    Profile profile;
    profile.id = json::required<Uuid>(j, "id");
    profile.name = json::required<std::string>(j, "name");
    profile.colorIndex = json::required<int>(j, "colorIndex");
    profile.symbol = json::required<std::string>(j, "symbol");
    profile.createdAt = json::required<Date>(j, "createdAt");
    return profile;
}

Json Profile::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "name", name);
    json::put(j, "colorIndex", colorIndex);
    json::put(j, "symbol", symbol);
    json::put(j, "createdAt", createdAt);
    return j;
}

}  // namespace quarn
