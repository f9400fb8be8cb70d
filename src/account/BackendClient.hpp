#pragma once

#include "account/BackendConfiguration.hpp"
#include "account/BackendResult.hpp"
#include "base/HttpClient.hpp"
#include "base/Json.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

// The program's one client of its own backend: JSON over HTTPS against the
// configured base address, the session token as bearer credential where a call
// asks for it, one attempt per call, and a BackendError for every failure.
//
// send() runs the exchange on the HTTP client's transfer thread and completes on
// the main thread; perform() blocks, for code that lives on its own SerialQueue
// (never call it on the main thread). Both may be called from any thread, any
// number of times at once. The token provider runs on the calling thread, once
// per authorized request.
//
// Cancelling the HttpCall that send() returns means the completion is never
// called; a cancelled perform() returns BackendCancelled. Neither is a BackendError.
class BackendClient {
public:
    // The session token, or none while nobody is signed in. Called from any thread.
    using TokenProvider = std::function<std::optional<std::string>()>;

    // The body of a POST that carries no data: "{}".
    struct Empty {
        static Empty fromJson(const Json& j);
        Json toJson() const { return Json::object(); }
        friend bool operator==(const Empty&, const Empty&) = default;
    };

    // The body of the backend's error answers.
    struct ErrorEnvelope {
        struct Detail {
            std::string code;
            std::string message;
            std::optional<double> retryAfter;  // seconds
            static Detail fromJson(const Json& j);
        };
        Detail error;
        static ErrorEnvelope fromJson(const Json& j);
    };

    struct Request {
        std::string method = "GET";
        // An absolute path with an optional query; it replaces the base address's path.
        std::string path;
        // Absent: no body and no Content-Type. Make it with encode().
        std::optional<Json> body{};
        // Extra headers, each replacing a header of the same name set before.
        std::map<std::string, std::string> headers{};
        // Attach the bearer token when there is one.
        bool authorized = false;
    };

    struct Options {
        // Certificates to trust instead of the system's, for tests against a
        // loopback backend; the program leaves it unset.
        HttpClient::Config http;
        // Longest wait for data (the connection included) and for the whole exchange.
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(20)};
        std::chrono::milliseconds totalTimeout{std::chrono::seconds(40)};
    };

    template <typename Answer>
    using Completion = std::function<void(BackendResult<Answer>)>;

    BackendClient(Scheduler& mainThread, BackendConfiguration configuration, TokenProvider token);
    BackendClient(Scheduler& mainThread, BackendConfiguration configuration, TokenProvider token, Options options);
    // Aborts every exchange still running; their completions are never called.
    ~BackendClient();

    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    const BackendConfiguration& configuration() const { return configuration_; }

    // A record as a request body. Throws JsonError when it cannot be written.
    template <typename Body>
    static Json encode(const Body& body) {
        if constexpr (requires { body.toJson(); }) {
            return body.toJson();
        } else {
            return JsonCodec<Body>::encode(body);
        }
    }

    template <typename Answer>
    HttpCall send(Request request, Completion<Answer> completion) {
        return sendRaw(std::move(request), [completion = std::move(completion)](RawResult raw) {
            completion(decodeAnswer<Answer>(std::move(raw)));
        });
    }

    template <typename Answer>
    BackendResult<Answer> perform(Request request, const HttpCall& call = HttpCall()) {
        return decodeAnswer<Answer>(performRaw(std::move(request), call));
    }

private:
    struct RawAnswer {
        int64_t status = 0;
        std::string body;
    };
    using RawResult = std::expected<RawAnswer, BackendFailure>;

    HttpCall sendRaw(Request request, std::function<void(RawResult)> completion);
    RawResult performRaw(Request request, const HttpCall& call);
    std::expected<HttpRequest, BackendError> prepare(Request request) const;
    static RawResult interpret(HttpResult result);

    template <typename Answer>
    static BackendResult<Answer> decodeAnswer(RawResult raw) {
        if (!raw) return std::unexpected(std::move(raw.error()));
        try {
            const Json body = json::parse(raw->body);
            if constexpr (requires { Answer::fromJson(body); }) {
                return Answer::fromJson(body);
            } else {
                return JsonCodec<Answer>::decode(body);
            }
        } catch (const JsonError&) {
        } catch (const nlohmann::json::exception&) {
        }
        return std::unexpected(BackendError::invalidResponse(raw->status));
    }

    Scheduler& scheduler_;
    const BackendConfiguration configuration_;
    const TokenProvider token_;
    const Options options_;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::unique_ptr<HttpClient> http_;
};

}  // namespace quarn
