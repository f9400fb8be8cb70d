#pragma once

#include "assistant/AIChatRequests.hpp"
#include "assistant/AIError.hpp"
#include "assistant/AIPreparedRequest.hpp"
#include "assistant/AIProviderConfig.hpp"
#include "base/HttpCall.hpp"
#include "base/HttpClient.hpp"
#include "base/Scheduler.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

struct AppSettings;
class SecretStore;
class SerialQueue;

// Whole transfer limit of every assistant exchange.
inline constexpr std::chrono::seconds kAssistantTransferTimeout{600};

// All network traffic of the reading assistant: choosing a provider, sending a
// confirmed request and testing an endpoint. One per process; its HTTP client
// (no cookies, no cache) is made on first use and kept.
//
// Keys are read from the secret store on a thread of the session's own (the
// store may have to unlock, which must never wait on the main thread), at every
// use, and go nowhere but the request's key header: no error text, no log.
// Everything is called and answers on the main thread; nothing answers once the
// session is gone. The secret store must outlive the session.
class AssistantSession {
public:
    // Each request keeps the limits its builder gave it unless these are shorter.
    struct Limits {
        std::chrono::milliseconds transfer{kAssistantTransferTimeout};  // any exchange, in all
        std::chrono::milliseconds models{kModelsTimeout};              // endpoint tests
        std::chrono::milliseconds chatIdle{kChatIdleTimeout};          // a chat without progress
    };

    explicit AssistantSession(Scheduler& mainThread, HttpClient::Config config = {});
    AssistantSession(Scheduler& mainThread, HttpClient::Config config, Limits limits);
    ~AssistantSession();

    AssistantSession(const AssistantSession&) = delete;
    AssistantSession& operator=(const AssistantSession&) = delete;

    // The provider that serves the next action, or nothing without a usable one.
    // With aiPreferLocal, the usable local providers are tested one after another
    // first; otherwise nothing is sent.
    void chooseProvider(const AppSettings& settings, SecretStore& secrets,
                        std::function<void(std::optional<AIProviderConfig>)> completion);

    // Sends the confirmed request to the provider and answers with the text or
    // the error. Cancelling the handle on the main thread aborts the transfer;
    // the completion then never runs.
    using AnswerCompletion = std::function<void(std::expected<std::string, AIError>)>;
    HttpCall sendChatRequest(const AIPreparedRequest& prepared, const AIProviderConfig& provider, SecretStore& secrets,
                             AnswerCompletion completion);

    // Whether something that looks like the provider's interface answers at its
    // address (a refused key counts as an answer). Never fails: every failure is
    // false. Several probes may run at once.
    void probeAIEndpoint(const AIProviderConfig& config, SecretStore& secrets, std::function<void(bool)> completion);

    // The reachability rule of an endpoint test's final status.
    static bool isReachableStatus(int status) { return status >= 200 && status <= 499 && status != 404; }

    // The text shown for a transfer that gave no HTTP answer.
    static std::string unreachableDescription(const HttpError& error);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace quarn
