/*
 * Converts the user record to and from JSON; both directions must keep using the same key names.
 */
#include "account/AccountUser.hpp"

namespace quarn {

AccountUser AccountUser::fromJson(const Json& j) {
    json::expectObject(j);
    AccountUser user;
    user.id = json::required<std::string>(j, "id");
    user.displayName = json::required<std::string>(j, "displayName");
    // Unlike the id and name, the creation time may be absent.
    user.createdAt = json::optional<double>(j, "createdAt");
    return user;
}

Json AccountUser::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "displayName", displayName);
    json::put(j, "createdAt", createdAt);
    return j;
}

}  // namespace quarn
