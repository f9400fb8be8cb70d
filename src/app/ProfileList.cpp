/*
 * Converts the profile list to and from a JSON object, using the same two keys both ways so that
 * fromJson can read what toJson wrote.
 */
#include "app/ProfileList.hpp"

namespace quarn {

ProfileList ProfileList::fromJson(const Json& j) {
    ProfileList list;
    list.profiles = json::required<std::vector<Profile>>(j, "profiles");
    list.defaultID = json::required<Uuid>(j, "defaultID");
    return list;
}

Json ProfileList::toJson() const {
    Json j = Json::object();
    json::put(j, "profiles", profiles);
    json::put(j, "defaultID", defaultID);
    return j;
}

}  // namespace quarn
