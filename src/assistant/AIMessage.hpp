#pragma once

#include "base/Json.hpp"

#include <span>
#include <string>

namespace quarn {

// One turn of a conversation with a model. The system prompt is not one.
struct AIMessage {
    enum class Role { user, assistant };

    Role role = Role::user;
    std::string content;

    static AIMessage fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const AIMessage&) const = default;
};

inline constexpr EnumCase<AIMessage::Role> kAIMessageRoleCases[] = {
    {AIMessage::Role::user, "user"},
    {AIMessage::Role::assistant, "assistant"},
};
constexpr std::span<const EnumCase<AIMessage::Role>> enumCases(AIMessage::Role) { return kAIMessageRoleCases; }

}  // namespace quarn
