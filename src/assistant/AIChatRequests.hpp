#pragma once

#include "assistant/AIError.hpp"
#include "assistant/AIMessage.hpp"
#include "assistant/AIProviderConfig.hpp"
#include "base/HttpRequest.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The wire format of the assistant's model endpoints. Pure: nothing here
// touches the network, and every function may run on any thread.
namespace quarn {

inline constexpr std::string_view kAnthropicVersion = "2026-10-21";
inline constexpr int kAnthropicMaxTokens = 16000;
inline constexpr std::chrono::seconds kChatIdleTimeout{300};
inline constexpr std::chrono::seconds kChatTotalTimeout{600};
inline constexpr std::chrono::seconds kModelsTimeout{3};
// Longest provider error message shown, in user-perceived characters.
inline constexpr size_t kMaxProviderMessageCharacters = 300;

// The POST of one assistant turn. Fails with invalidConfiguration when the
// record is not usable and with missingKey when it needs a key and `apiKey`
// is empty once trimmed.
std::expected<HttpRequest, AIError> makeChatRequest(const AIProviderConfig& config, const std::optional<std::string>& apiKey,
                                                    std::string_view system, const std::vector<AIMessage>& messages);

// The GET of the model list that tells whether an endpoint answers; nothing
// when the record is unusable for any reason but an empty model name.
std::optional<HttpRequest> makeModelsRequest(const AIProviderConfig& config, const std::optional<std::string>& apiKey);

// The answer text of an exchange's status and body, or why there is none.
// `status` 0 stands for an answer that was not an HTTP answer.
std::expected<std::string, AIError> parseAnswer(std::string_view body, int status, AIProviderKind kind);

}  // namespace quarn
