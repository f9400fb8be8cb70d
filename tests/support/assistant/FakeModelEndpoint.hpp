#pragma once

#include "assistant/AIProviderConfig.hpp"
#include "base/HttpClient.hpp"
#include "support/LoopbackServer.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn::test {

// A model endpoint of one interface kind on a loopback server: the chat route and
// the models route under a base path, each answering as scripted, every request
// recorded with its method, target, headers and exact body. Answers are whole
// bodies; some are sent slowly, stall or break off.
class FakeModelEndpoint {
public:
    enum class Route { chat, models };

    // How one route answers.
    struct Reply {
        int status = 200;
        std::string body{};
        std::string contentType = "application/json";
        std::chrono::milliseconds delayBeforeHeaders{0};
        bool stall = false;  // accepts the request and sends nothing until the server stops
        std::optional<std::string> location{};  // sent as Location (for a redirect status)
        // The body sent in pieces of this many bytes with a pause before each but the
        // first; 0 sends it at once.
        size_t pieceBytes = 0;
        std::chrono::milliseconds pause{0};
        size_t dropAfterBytes = SIZE_MAX;  // closes the connection there

        static Reply of(int status, std::string body, std::string contentType = "application/json") {
            Reply reply;
            reply.status = status;
            reply.body = std::move(body);
            reply.contentType = std::move(contentType);
            return reply;
        }
        static Reply redirect(int status, std::string location) {
            Reply reply;
            reply.status = status;
            reply.contentType = "text/plain";
            reply.location = std::move(location);
            return reply;
        }
    };

    static constexpr const char* remoteHost = "remote.test";

    // `basePath` is the path of the provider's base address ("" or "/v1", say).
    explicit FakeModelEndpoint(AIProviderKind kind, std::string basePath = "",
                               LoopbackServer::Scheme scheme = LoopbackServer::Scheme::Http);

    AIProviderKind kind() const { return kind_; }
    LoopbackServer& server() { return server_; }

    // The base address under `host` (127.0.0.1, localhost or remoteHost).
    std::string baseURL(const std::string& host = "127.0.0.1") const;
    // A usable provider record for this endpoint.
    AIProviderConfig provider(const std::string& host = "127.0.0.1", bool requiresKey = true) const;
    // What a client needs to reach remoteHost here over https.
    HttpClient::Config clientConfig() const;

    std::string path(Route route) const;
    void script(Route route, Reply reply);

    // What the server was sent on a route, or on any route.
    std::vector<RecordedRequest> requests(Route route) const { return server_.requestsTo(path(route)); }
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

    // The progress of the last body sent in pieces, as the server saw it.
    struct PieceProgress {
        size_t piecesSent = 0;
        bool writeFailed = false;  // the client had gone: the connection was closed on it
        bool finished = false;     // the server is done with the body, however it ended
    };
    PieceProgress pieceProgress() const;
    // Blocks (real time, at most `limit`) until `done` holds for the progress.
    bool waitForPieces(const std::function<bool(const PieceProgress&)>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Answer bodies in this interface's wire format.
    std::string successBody(const std::string& text) const;
    std::string refusalBody(const std::string& explanation) const;
    std::string lengthBody() const;  // cut off at the token limit with no text
    static std::string errorBody(const std::string& message);

private:
    void updateProgress(const std::function<void(PieceProgress&)>& change);

    AIProviderKind kind_;
    std::string basePath_;
    mutable std::mutex mutex_;
    mutable std::condition_variable progressChanged_;
    PieceProgress progress_;
    LoopbackServer server_;  // last: stopped before what its handlers use goes
};

}  // namespace quarn::test
