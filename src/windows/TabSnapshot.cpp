#include "windows/TabSnapshot.hpp"

namespace quarn {

std::optional<Bytes> TabSnapshot::keepableInteractionState(std::optional<Bytes> state) {
    if (state && state->size() > kMaxInteractionStateBytes) return std::nullopt;
    return state;
}

TabSnapshot TabSnapshot::fromJson(const Json& j) {
    json::expectObject(j);
    TabSnapshot t;
    t.id = json::required<Uuid>(j, "id");
    t.url = json::optional<std::string>(j, "url");
    t.title = json::required<std::string>(j, "title");
    t.isPinned = json::required<bool>(j, "isPinned");
    t.groupID = json::optional<Uuid>(j, "groupID");
    t.workspaceID = json::optional<Uuid>(j, "workspaceID");
    t.interactionState = json::optional<Bytes, Base64Codec>(j, "interactionState");
    t.openerID = json::optional<Uuid>(j, "openerID");
    return t;
}

Json TabSnapshot::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "url", url);
    json::put(j, "title", title);
    json::put(j, "isPinned", isPinned);
    json::put(j, "groupID", groupID);
    json::put(j, "workspaceID", workspaceID);
    if (interactionState && interactionState->size() <= kMaxInteractionStateBytes)
        json::put<Bytes, Base64Codec>(j, "interactionState", *interactionState);
    json::put(j, "openerID", openerID);
    return j;
}

}  // namespace quarn
