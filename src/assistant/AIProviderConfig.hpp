#pragma once

#include "base/Json.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"

#include <optional>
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

    // The base address with spaces and tabs trimmed at both ends, parsed;
    // nothing when it is not an address. Line breaks, other control
    // characters and inner blanks are not repaired: such text is no address.
    std::optional<Url> endpointURL() const;
    // The first problem of the base address alone (validity, scheme,
    // credentials or query), or nothing.
    std::optional<std::string> endpointProblem() const;
    // Nothing when the record can be sent requests, else the user-facing
    // text of the first problem: the address, its scheme, credentials or a
    // query in it, an empty model name, checked in that order.
    std::optional<std::string> validationMessage() const;
    // Whether the base address names this computer (scheme, port and path
    // play no part).
    bool isLocalEndpoint() const;

    bool operator==(const AIProviderConfig&) const = default;
};

}  // namespace quarn
