/*
 * Converts a user script to and from its JSON object. Both functions use the same seven keys, so a
 * key added to one must be added to the other, and a list saved before that lacks the key and
 * fails the required lookup.
 */
#include "windows/UserScript.hpp"

namespace quarn {

UserScript UserScript::fromJson(const Json& j) {
    UserScript script;
    script.id = json::required<Uuid>(j, "id");
    script.name = json::required<std::string>(j, "name");
    script.source = json::required<std::string>(j, "source");
    script.hosts = json::required<std::vector<std::string>>(j, "hosts");
    script.runAt = json::required<RunAt>(j, "runAt");
    script.mainFrameOnly = json::required<bool>(j, "mainFrameOnly");
    script.enabled = json::required<bool>(j, "enabled");
    return script;
}

Json UserScript::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "name", name);
    json::put(j, "source", source);
    json::put(j, "hosts", hosts);
    json::put(j, "runAt", runAt);
    json::put(j, "mainFrameOnly", mainFrameOnly);
    json::put(j, "enabled", enabled);
    return j;
}

}  // namespace quarn
