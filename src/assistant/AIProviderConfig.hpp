#pragma once

#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <span>
#include <string>

namespace quarn {

// The request format of a model endpoint.
enum class AIProviderKind { openAICompatible, anthropic };

inline constexpr EnumCase<AIProviderKind> kAIProviderKindCases[] = {
    {AIProviderKind::openAICompatible, "openAICompatible"},
    {AIProviderKind::anthropic, "anthropic"},
};
constexpr std::span<const EnumCase<AIProviderKind>> enumCases(AIProviderKind) {
    return kAIProviderKindCases;
}

// A model endpoint configured by the user. Its API key is not here: it lives
// in the secret store under the item name `id`.
struct AIProviderConfig {
    std::string id = Uuid::random().toString();
    std::string name;
    AIProviderKind kind = AIProviderKind::openAICompatible;
    std::string baseURL;  // as typed
    std::string model;
    bool requiresKey = true;

    // All six keys are required; other keys are ignored.
    static AIProviderConfig fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const AIProviderConfig&) const = default;
};

}  // namespace quarn
