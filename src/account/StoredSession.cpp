/*
 * Converts a session to JSON text and back through one shared set of four keys. fromJson lets its
 * errors out to the caller, while decode, which parses first and then calls it, turns JSON errors
 * into an empty result.
 */
#include "account/StoredSession.hpp"

namespace quarn {

StoredSession StoredSession::fromJson(const Json& j) {
    json::expectObject(j);
    StoredSession session;
    session.token = json::required<std::string>(j, "token");
    session.user = json::required<AccountUser>(j, "user");
    session.deviceID = json::required<std::string>(j, "deviceID");
    session.expiresAt = json::required<double>(j, "expiresAt");
    return session;
}

Json StoredSession::toJson() const {
    Json j = Json::object();
    json::put(j, "token", token);
    json::put(j, "user", user);
    json::put(j, "deviceID", deviceID);
    json::put(j, "expiresAt", expiresAt);
    return j;
}

std::string StoredSession::encode() const { return json::write(toJson()); }

std::optional<StoredSession> StoredSession::decode(std::string_view text) {
    try {
        return fromJson(json::parse(text));
    } catch (const JsonError&) {
        // The text parsed, but a member did not fit the record.
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace quarn
