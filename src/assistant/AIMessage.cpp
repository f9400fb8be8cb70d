/*
 * Converts one conversation turn to and from a JSON object with two keys, the role and the
 * content, both required when reading.
 */
#include "assistant/AIMessage.hpp"

namespace quarn {

AIMessage AIMessage::fromJson(const Json& j) {
    AIMessage message;
    message.role = json::required<Role>(j, "role");
    message.content = json::required<std::string>(j, "content");
    return message;
}

Json AIMessage::toJson() const {
    Json j = Json::object();
    json::put(j, "role", role);
    json::put(j, "content", content);
    return j;
}

}  // namespace quarn
