/*
 * Picks a model provider, tests endpoints and sends chat requests, reporting through callbacks.
 * Each request starts by reading the provider's key on a serial queue; the callback then builds
 * the request, tightens its timeouts, applies the rule for local endpoints and hands it to a
 * lazily created HTTP client. The state lives in a shared Core that waiting key reads and provider
 * choices reference weakly: once the session is gone, they end without calling their completion.
 * The SecretStore is captured by reference and must outlive the work that uses it.
 */
#include "assistant/AssistantSession.hpp"

#include "app/AppSettings.hpp"
#include "app/SecretStore.hpp"
#include "assistant/AIMessage.hpp"
#include "base/I18n.hpp"
#include "base/SerialQueue.hpp"
#include "base/Url.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace quarn {

namespace {

// Answers false for a missing address, for a family other than IPv4 and IPv6, and for a length too
// short for its family, so a peer that cannot be identified does not pass.
bool isLoopbackPeer(const HttpRequest::Peer& peer) {
    const sockaddr* address = peer.address;
    if (!address) return false;
    if (address->sa_family == AF_INET && peer.addressLength >= sizeof(sockaddr_in)) {
        sockaddr_in v4;
        // Copied out because the bytes behind a sockaddr pointer need not be aligned or typed as
        // sockaddr_in.
        std::memcpy(&v4, address, sizeof v4);
        // Any address whose first byte is 127 counts: 0x7F000001 shifted right by 24 leaves 0x7F,
        // which is 127.
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6 && peer.addressLength >= sizeof(sockaddr_in6)) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        const uint8_t* b = v6.sin6_addr.s6_addr;
        static constexpr uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        static constexpr uint8_t mappedV4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        // Accepts the IPv6 loopback address, or an IPv4 address mapped into IPv6 whose first IPv4
        // byte, b[12], is 127.
        return std::memcmp(b, loopback, 16) == 0 || (std::memcmp(b, mappedV4, 12) == 0 && b[12] == 127);
    }
    return false;
}

template <typename Duration>
Duration shorter(Duration current, std::chrono::milliseconds limit) {
    // The limit acts only as a cap: a timeout already set to 5 s stays at 5 s under a limit of 10
    // s.
    return std::min(current, std::chrono::duration_cast<Duration>(limit));
}

}  // namespace

struct AssistantSession::Core : std::enable_shared_from_this<Core> {
    Core(Scheduler& mainThread, HttpClient::Config config, Limits limits)
        : scheduler(mainThread), config(std::move(config)), limits(limits) {}

    Scheduler& scheduler;
    const HttpClient::Config config;
    const Limits limits;
    // Declared before the client: the client goes first, then the key thread is joined.
    std::unique_ptr<SerialQueue> keyQueue;
    std::unique_ptr<HttpClient> httpClient;

    // Creates the client at the first send, so a session that sends nothing has none. There is no
    // lock: calls must stay on the main thread, where the key callbacks run.
    HttpClient& client() {
        if (!httpClient) httpClient = std::make_unique<HttpClient>(scheduler, config);
        return *httpClient;
    }

    // Reads the key stored for `provider` off the main thread; `done` runs on the
    // main thread while the session lives.
    void readKey(SecretStore& secrets, const std::string& providerID,
                 std::function<void(std::optional<std::string>)> done) {
        if (!keyQueue) keyQueue = std::make_unique<SerialQueue>(scheduler);
        std::weak_ptr<Core> weak = weak_from_this();
        keyQueue->async([&secrets, providerID] { return secrets.read(providerID); },
                        [weak, done = std::move(done)](std::optional<std::string> key) {
                            if (weak.lock()) done(std::move(key));
                        });
    }

    // A plain-http endpoint is one on this computer: whatever the name resolves
    // to, only a loopback address is connected to, and never through a proxy.
    static void keepLocal(HttpRequest& request, const AIProviderConfig& provider) {
        if (!provider.isLocalEndpoint()) return;
        // Applies to any local endpoint, https included; only the peer check below depends on the
        // scheme.
        request.useProxy = false;
        auto url = Url::parse(request.url);
        // A request address that does not parse gets the check as well, so doubt ends on the
        // stricter side.
        if (!url || url->scheme() != "https") request.allowPeer = isLoopbackPeer;
    }

    // Sends the provider's models request and answers whether it answered.
    void testEndpoint(const AIProviderConfig& provider, SecretStore& secrets, std::function<void(bool)> done) {
        std::weak_ptr<Core> weak = weak_from_this();
        readKey(secrets, provider.id, [weak, provider, done = std::move(done)](std::optional<std::string> key) mutable {
            auto core = weak.lock();
            if (!core) return;
            auto request = makeModelsRequest(provider, key);
            key.reset();
            if (!request) return done(false);
            request->connectTimeout = shorter(request->connectTimeout, core->limits.models);
            request->idleTimeout = shorter(request->idleTimeout, core->limits.models);
            // The tighter of the two caps wins: with models at 5 s and transfer at 60 s, the total
            // is at most 5 s.
            request->totalTimeout = shorter(shorter(request->totalTimeout, core->limits.models), core->limits.transfer);
            keepLocal(*request, provider);
            // The status is the whole answer: the body is never read.
            request->onResponseHead = [](int, const HttpHeaders&) { return false; };
            core->client().send(std::move(*request), [done = std::move(done)](HttpResult result) {
                done(result && isReachableStatus(result->status));
            });
        });
    }

    // The provider choice after the local tests: the active one, the first
    // remote one, the first one.
    static std::optional<AIProviderConfig> chooseWithoutTest(const std::vector<AIProviderConfig>& usable,
                                                             const std::optional<std::string>& activeID) {
        // An ID that is not in usable, for example because that provider failed validation, is
        // passed over. The active provider wins even if it is a local one whose test just failed.
        if (activeID) {
            auto active = std::find_if(usable.begin(), usable.end(), [&](const auto& p) { return p.id == *activeID; });
            if (active != usable.end()) return *active;
        }
        // With a local A before a remote B and no active ID, B is chosen; the first entry is the
        // fallback when all are local.
        auto remote = std::find_if(usable.begin(), usable.end(), [](const auto& p) { return !p.isLocalEndpoint(); });
        if (remote != usable.end()) return *remote;
        if (!usable.empty()) return usable.front();
        return std::nullopt;
    }

    // Shared by the steps of one chooseProvider run and kept alive by their callbacks. The
    // providers are copies, so a settings change during the tests does not affect the run.
    struct Choice {
        std::vector<AIProviderConfig> usable;
        std::vector<AIProviderConfig> locals;  // still to test, in order
        size_t next = 0;
        std::optional<std::string> activeID;
        std::function<void(std::optional<AIProviderConfig>)> completion;
    };

    // Tests the remaining local providers strictly one after another.
    void testNextLocal(std::shared_ptr<Choice> choice, SecretStore& secrets) {
        if (choice->next >= choice->locals.size()) {
            return choice->completion(chooseWithoutTest(choice->usable, choice->activeID));
        }
        const AIProviderConfig& candidate = choice->locals[choice->next++];
        std::weak_ptr<Core> weak = weak_from_this();
        // Copies candidate, which is a reference into choice->locals, and keeps secrets by
        // reference for the whole chain of tests.
        testEndpoint(candidate, secrets, [weak, choice, &secrets, candidate](bool answered) {
            auto core = weak.lock();
            if (!core) return;
            if (answered) return choice->completion(candidate);
            core->testNextLocal(choice, secrets);
        });
    }
};

AssistantSession::AssistantSession(Scheduler& mainThread, HttpClient::Config config, Limits limits)
    : core_(std::make_shared<Core>(mainThread, std::move(config), limits)) {}

AssistantSession::AssistantSession(Scheduler& mainThread, HttpClient::Config config)
    : AssistantSession(mainThread, std::move(config), Limits{}) {}

AssistantSession::~AssistantSession() = default;

void AssistantSession::chooseProvider(const AppSettings& settings, SecretStore& secrets,
                                      std::function<void(std::optional<AIProviderConfig>)> completion) {
    auto choice = std::make_shared<Core::Choice>();
    // Providers with a validation problem are dropped here, so they are neither tested nor chosen.
    for (const auto& provider : settings.aiProviders) {
        if (!provider.validationMessage()) choice->usable.push_back(provider);
    }
    if (settings.aiPreferLocal) {
        for (const auto& provider : choice->usable) {
            if (provider.isLocalEndpoint()) choice->locals.push_back(provider);
        }
    }
    choice->activeID = settings.aiActiveProviderID;
    choice->completion = std::move(completion);
    // With locals to try, the first that answers wins, ahead of the active provider; without them
    // no request is sent.
    if (!choice->locals.empty()) return core_->testNextLocal(choice, secrets);

    // Answers as the tests would: later, on the main thread.
    std::weak_ptr<Core> weak = core_;
    core_->scheduler.post([weak, choice] {
        if (weak.lock()) choice->completion(Core::chooseWithoutTest(choice->usable, choice->activeID));
    });
}

HttpCall AssistantSession::sendChatRequest(const AIPreparedRequest& prepared, const AIProviderConfig& provider,
                                           SecretStore& secrets, AnswerCompletion completion) {
    // Made before the key is read and returned at once, so a cancel can arrive while no request
    // exists yet.
    HttpCall call;
    std::weak_ptr<Core> weak = core_;
    // The key is read at every send: one changed after the consent sheet showed is the one used.
    core_->readKey(secrets, provider.id,
                   [weak, call, system = prepared.system, message = prepared.userMessage, provider,
                    completion = std::move(completion)](std::optional<std::string> key) mutable {
                       auto core = weak.lock();
                       // Returning here leaves completion uncalled: the session is gone, or the
                       // call was cancelled during the key read.
                       if (!core || call.isCancelled()) return;
                       auto request = makeChatRequest(provider, key, system, {AIMessage{AIMessage::Role::user, message}});
                       key.reset();
                       if (!request) return completion(std::unexpected(request.error()));
                       // Unlike in testEndpoint, the connect timeout is left as makeChatRequest
                       // set it.
                       request->idleTimeout = shorter(request->idleTimeout, core->limits.chatIdle);
                       request->totalTimeout = shorter(request->totalTimeout, core->limits.transfer);
                       Core::keepLocal(*request, provider);
                       core->client().send(std::move(*request), call,
                                           [kind = provider.kind, completion = std::move(completion)](HttpResult result) {
                                               if (!result) {
                                                   return completion(std::unexpected(
                                                       AIError::unreachable(unreachableDescription(result.error()))));
                                               }
                                               // Only a failed transfer becomes an error above. The
                                               // HTTP status goes to parseAnswer with the body,
                                               // along with the provider kind that tells the
                                               // response formats apart.
                                               completion(parseAnswer(result->body, result->status, kind));
                                           });
                   });
    return call;
}

void AssistantSession::probeAIEndpoint(const AIProviderConfig& config, SecretStore& secrets,
                                       std::function<void(bool)> completion) {
    core_->testEndpoint(config, secrets, std::move(completion));
}

std::string AssistantSession::unreachableDescription(const HttpError& error) {
    using Kind = HttpError::Kind;
    switch (error.kind) {
    case Kind::ConnectTimeout:
    case Kind::IdleTimeout:
    case Kind::TotalTimeout:
        return tr("The request timed out.");
    case Kind::Tls:
        return tr("A secure connection to the server could not be made.");
    case Kind::Cancelled:
        return tr("The request was cancelled.");
    case Kind::TooLarge:
        return tr("The answer was too large.");
    case Kind::RedirectRefused:
    case Kind::TooManyRedirects:
        return tr("The server sent the request on to another address.");
    case Kind::AddressRefused:
        // The wording speaks of the loopback check that keepLocal puts on plain http requests.
        return tr("The endpoint's address is not on this computer.");
    case Kind::InvalidUrl:
    case Kind::UnsupportedScheme:
    case Kind::InvalidRequest:
        return tr("The request could not be sent.");
    case Kind::Network:
        break;
    }
    // Serves Network, and stands in for a kind outside the enumerators.
    return tr("Could not connect to the server.");
}

}  // namespace quarn
