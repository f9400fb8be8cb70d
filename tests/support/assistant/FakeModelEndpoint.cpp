/*
 * Serves scripted chat and model-list answers from a loopback server, in one of two JSON formats
 * chosen by kind_. The constructor gives both routes a default answer, and script() registers a
 * handler that sends a reply whole or piece by piece. Handlers for piecewise bodies record their
 * progress under mutex_, where pieceProgress() and waitForPieces() read it from the test's side.
 * The body builders produce text for the same format, to be passed back in through script().
 */
#include "support/assistant/FakeModelEndpoint.hpp"

#include "base/Json.hpp"

#include <algorithm>

namespace quarn::test {

FakeModelEndpoint::FakeModelEndpoint(AIProviderKind kind, std::string basePath, LoopbackServer::Scheme scheme)
    : kind_(kind), basePath_(std::move(basePath)), server_(scheme) {
    // Both routes answer with status 200 from the start. The calls read kind_ and basePath_
    // through path() and successBody(), so those must already be set.
    script(Route::chat, Reply{200, successBody("Fake answer.")});
    script(Route::models, Reply{200, R"({"data":[]})"});
}

std::string FakeModelEndpoint::baseURL(const std::string& host) const {
    const std::string origin = server_.origin();
    const std::string scheme = origin.substr(0, origin.find("://"));
    return scheme + "://" + host + ":" + std::to_string(server_.port()) + basePath_;
}

AIProviderConfig FakeModelEndpoint::provider(const std::string& host, bool requiresKey) const {
    AIProviderConfig config;
    config.name = "Fake " + host;
    config.kind = kind_;
    config.baseURL = baseURL(host);
    config.model = "fake-model";
    config.requiresKey = requiresKey;
    return config;
}

HttpClient::Config FakeModelEndpoint::clientConfig() const {
    HttpClient::Config config;
    config.trustedCertificatesPem = server_.certificatePem();
    config.resolveOverrides = {std::string(remoteHost) + ":" + std::to_string(server_.port()) + ":127.0.0.1"};
    return config;
}

// The Anthropic suffixes carry their own "/v1" and the others do not: chat is "/v1/messages" under
// an empty base path, and "/v1/chat/completions" under the base path "/v1" for the other kind.
std::string FakeModelEndpoint::path(Route route) const {
    const bool anthropic = kind_ == AIProviderKind::anthropic;
    if (route == Route::chat) return basePath_ + (anthropic ? "/v1/messages" : "/chat/completions");
    return basePath_ + (anthropic ? "/v1/models" : "/models");
}

void FakeModelEndpoint::script(Route route, Reply reply) {
    const std::string method = route == Route::chat ? "POST" : "GET";
    // The handler keeps its own copy of the reply, because it runs long after this call has
    // returned.
    server_.on(method, path(route), [this, reply](const httplib::Request&, httplib::Response& response) {
        if (reply.stall) {
            server_.waitForShutdown(std::chrono::minutes(5));
            return;
        }
        // A shutdown during the delay ends the handler before any of the scripted answer is set.
        if (reply.delayBeforeHeaders.count() > 0 && server_.waitForShutdown(reply.delayBeforeHeaders)) return;
        response.status = reply.status;
        if (reply.location) response.set_header("Location", *reply.location);
        if (reply.pieceBytes == 0 && reply.dropAfterBytes == SIZE_MAX) {
            response.set_content(reply.body, reply.contentType);
            return;
        }
        // With a drop but no piece size, the whole body counts as one piece; the minimum of 1
        // keeps the size above zero for an empty body.
        const size_t pieceBytes = reply.pieceBytes == 0 ? std::max<size_t>(reply.body.size(), 1) : reply.pieceBytes;
        // Cleared when a request is answered, not when the reply is scripted; until then the
        // figures of the previous body stand.
        updateProgress([](PieceProgress& p) { p = PieceProgress{}; });
        // The full body size is announced up front and httplib calls the provider again with a
        // growing offset. Returning false breaks off with bytes still owed, so the client sees a
        // cut connection and not a shorter body.
        response.set_content_provider(
            reply.body.size(), reply.contentType,
            [this, reply, pieceBytes](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset >= reply.dropAfterBytes) return false;
                if (offset > 0 && reply.pause.count() > 0 && server_.waitForShutdown(reply.pause)) return false;
                // For a 10-byte body with pieces of 4 and a drop after 6, this sends 4 bytes, then
                // 2, and the call at offset 6 stops. The check above keeps the last subtraction
                // from wrapping round.
                const size_t n = std::min({pieceBytes, reply.body.size() - offset, reply.dropAfterBytes - offset});
                if (!sink.write(reply.body.data() + offset, n)) {
                    updateProgress([](PieceProgress& p) { p.writeFailed = true; });
                    return false;
                }
                updateProgress([](PieceProgress& p) { ++p.piecesSent; });
                return true;
            },
            [this](bool) { updateProgress([](PieceProgress& p) { p.finished = true; }); });
    });
}

// `change` runs with mutex_ held, so it must not call pieceProgress() or waitForPieces(). Waiters
// are notified after the lock is released, so they do not wake only to block on it.
void FakeModelEndpoint::updateProgress(const std::function<void(PieceProgress&)>& change) {
    {
        std::lock_guard lock(mutex_);
        change(progress_);
    }
    progressChanged_.notify_all();
}

FakeModelEndpoint::PieceProgress FakeModelEndpoint::pieceProgress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

bool FakeModelEndpoint::waitForPieces(const std::function<bool(const PieceProgress&)>& done,
                                      std::chrono::milliseconds limit) const {
    // `done` is tested under the lock before any waiting, so progress already reached returns at
    // once. It must use only its argument, as pieceProgress() would lock mutex_ again.
    std::unique_lock lock(mutex_);
    return progressChanged_.wait_for(lock, limit, [&] { return done(progress_); });
}

std::string FakeModelEndpoint::successBody(const std::string& text) const {
    Json body;
    if (kind_ == AIProviderKind::anthropic) {
        body = {{"id", "msg_1"},
                {"type", "message"},
                {"role", "assistant"},
                {"content", Json::array({{{"type", "text"}, {"text", text}}})},
                {"stop_reason", "end_turn"}};
    } else {
        body = {{"id", "chatcmpl-1"},
                {"choices", Json::array({{{"index", 0},
                                          {"message", {{"role", "assistant"}, {"content", text}}},
                                          {"finish_reason", "stop"}}})}};
    }
    return json::write(body);
}

// The first format marks a refusal by its stop reason. The second ends with an ordinary "stop", so
// only the refusal field beside the null content tells it from an answer.
std::string FakeModelEndpoint::refusalBody(const std::string& explanation) const {
    Json body;
    if (kind_ == AIProviderKind::anthropic) {
        body = {{"content", Json::array()},
                {"stop_reason", "refusal"},
                {"stop_details", {{"explanation", explanation}}}};
    } else {
        body = {{"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", nullptr}, {"refusal", explanation}}},
                                          {"finish_reason", "stop"}}})}};
    }
    return json::write(body);
}

// The content is empty in the first format, while the second carries the partial text "Cut off
// mid".
std::string FakeModelEndpoint::lengthBody() const {
    Json body;
    if (kind_ == AIProviderKind::anthropic) {
        body = {{"content", Json::array()}, {"stop_reason", "max_tokens"}};
    } else {
        body = {{"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", "Cut off mid"}}},
                                          {"finish_reason", "length"}}})}};
    }
    return json::write(body);
}

// The same error shape serves both kinds, so no endpoint is needed to build it.
std::string FakeModelEndpoint::errorBody(const std::string& message) {
    return json::write(Json{{"error", {{"type", "invalid_request_error"}, {"message", message}}}});
}

}  // namespace quarn::test
