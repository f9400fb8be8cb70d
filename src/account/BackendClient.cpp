/*
 * Turns a backend request into an HTTP exchange and its outcome into a raw answer or a failure.
 * prepare() resolves the path against the configured origin and adds headers, body, time limits
 * and the redirect rule; interpret() sorts the result by transport error and status. sendRaw() and
 * performRaw() share both steps and differ only in whether they complete later or block. The typed
 * decoding happens afterwards in the header's templates, so nothing here looks into a successful
 * body.
 */
#include "account/BackendClient.hpp"

#include "base/Url.hpp"

#include <algorithm>

namespace quarn {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters of an RFC 3986 reference; anything else (blanks, quotes,
// backslashes, non-ASCII) means the caller did not escape a value.
bool isReferenceChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$&'()*+,;=:@/?#%").find(c) != std::string_view::npos;
}

bool isWellFormedReference(std::string_view path) {
    for (size_t i = 0; i < path.size(); ++i) {
        if (!isReferenceChar(path[i])) return false;
        // The length is tested first, so the two digits are read only when they exist. In "/a%2"
        // the sign is at index 2 and the size is 4, so 2 + 2 >= 4 rejects it; "/a%2F" has size 5
        // and passes.
        if (path[i] == '%' && (i + 2 >= path.size() || !isHexDigit(path[i + 1]) || !isHexDigit(path[i + 2]))) {
            return false;
        }
    }
    return true;
}

// Scheme, host and, when the address has one, the port, with no trailing slash. Both resolve() and
// the redirect rule build on this form, so two origins can be compared as text.
std::string originOf(const Url& url) {
    return url.scheme() + "://" + url.host() + (url.port() ? ":" + std::to_string(*url.port()) : std::string());
}

// The path on the base address's scheme, host and port; the base's own path and
// query are replaced. Only absolute paths: a reference that could name another
// host ("//host/x", "https://…") never gets the bearer token.
std::optional<Url> resolve(const Url& base, std::string_view path) {
    if (path.empty() || path.front() != '/' || path.starts_with("//")) return std::nullopt;
    if (!isWellFormedReference(path) || base.host().empty()) return std::nullopt;
    auto url = Url::parse(originOf(base) + std::string(path));
    if (!url) return std::nullopt;
    // A '#' passes the character check, but a fragment is not part of an HTTP request.
    return url->withoutFragment();
}

}  // namespace

// No member is read, so this also serves for answers whose content does not matter to the caller.
BackendClient::Empty BackendClient::Empty::fromJson(const Json& j) {
    json::expectObject(j);
    return {};
}

BackendClient::ErrorEnvelope::Detail BackendClient::ErrorEnvelope::Detail::fromJson(const Json& j) {
    Detail detail;
    detail.code = json::required<std::string>(j, "code");
    detail.message = json::required<std::string>(j, "message");
    detail.retryAfter = json::optional<double>(j, "retryAfter");
    return detail;
}

// Throws when "error" is missing, so a body in another form is not taken for an envelope with
// empty fields.
BackendClient::ErrorEnvelope BackendClient::ErrorEnvelope::fromJson(const Json& j) {
    const Json* detail = json::member(j, "error");
    if (!detail) throw JsonError("missing", "error");
    return {Detail::fromJson(*detail)};
}

BackendClient::BackendClient(Scheduler& mainThread, BackendConfiguration configuration, TokenProvider token)
    : BackendClient(mainThread, std::move(configuration), std::move(token), Options{}) {}

// http_ is built from the options_ member, not from the parameter, which has been moved from by
// then. This depends on options_ being declared before http_.
BackendClient::BackendClient(Scheduler& mainThread, BackendConfiguration configuration, TokenProvider token,
                             Options options)
    : scheduler_(mainThread),
      configuration_(std::move(configuration)),
      token_(std::move(token)),
      options_(std::move(options)),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      http_(std::make_unique<HttpClient>(mainThread, options_.http)) {}

BackendClient::~BackendClient() {
    // Lowered first, so that failures posted by sendRaw() but not yet run are dropped. Those tasks
    // share ownership of the flag and can read it after the client is gone.
    alive_->store(false);
    http_.reset();
}

// Builds the complete request without sending anything. The only failure reported through the
// result is a path that resolve() refuses, and the token provider is not asked in that case.
std::expected<HttpRequest, BackendError> BackendClient::prepare(Request request) const {
    const auto url = resolve(configuration_.baseURL, request.path);
    if (!url) return std::unexpected(BackendError::badURL());

    HttpRequest out;
    out.method = std::move(request.method);
    out.url = url->absoluteString();
    out.headers.set("Accept", "application/json");
    if (request.authorized && token_) {
        // Without a token the request still goes out, just without the header; the backend then
        // decides how to answer it.
        if (auto token = token_()) out.headers.set("Authorization", "Bearer " + *token);
    }
    // The order decides who wins: a caller's header replaces Accept or Authorization set above,
    // while Content-Type is set afterwards and replaces the caller's when there is a body.
    for (auto& [name, value] : request.headers) out.headers.set(name, std::move(value));
    if (request.body) {
        out.headers.set("Content-Type", "application/json");
        out.body = json::write(*request.body);
    }

    // The total limit also ends exchanges that never fall idle. With the defaults, an answer
    // trickling in every 10 seconds stays under the idle limit of 20 but is cut off at 40.
    out.connectTimeout = options_.idleTimeout;
    out.idleTimeout = options_.idleTimeout;
    out.totalTimeout = options_.totalTimeout;
    // The key proof header and bodies of key proofs and recovery values must not
    // follow a redirect to anybody else.
    out.redirects = HttpRequest::RedirectPolicy::followIf([origin = originOf(*url)](const HttpRequest::Redirect& hop) {
        const auto target = Url::parse(hop.to);
        // Another path on the same origin is followed. A change of scheme, host or port is not, so
        // a hop from https to http on the same host is refused, as is a target that does not
        // parse.
        return target && originOf(*target) == origin;
    });
    return out;
}

BackendClient::RawResult BackendClient::interpret(HttpResult result) {
    if (!result) {
        // Cancellation is kept apart from transport errors, so callers can tell a request that was
        // given up from one that failed.
        if (result.error().kind == HttpError::Kind::Cancelled) return std::unexpected(BackendCancelled{});
        return std::unexpected(backendErrorFromTransport(result.error()));
    }
    const int64_t status = result->status;
    if (status <= 0) return std::unexpected(BackendError::invalidResponse(0));
    // A redirect that was not followed ends up here as well: a final 302 is an error, not an
    // answer. Any status from 200 to 299 passes, and its body is judged later by decodeAnswer().
    if (status < 200 || status > 299) {
        return std::unexpected(backendErrorFromHTTP(status, result->body, result->headers));
    }
    return RawAnswer{status, std::move(result->body)};
}

HttpCall BackendClient::sendRaw(Request request, std::function<void(RawResult)> completion) {
    auto prepared = prepare(std::move(request));
    if (!prepared) {
        // Like every other outcome, delivered later on the main thread, and not after a cancel.
        HttpCall call;
        scheduler_.post([alive = alive_, state = call.state(), completion = std::move(completion),
                         error = std::move(prepared.error())]() mutable {
            // Both flags are read when the task runs, not when it is posted, so a cancel or the
            // client's end in between still suppresses the completion.
            if (alive->load() && !state->cancelled.load()) completion(std::unexpected(std::move(error)));
        });
        return call;
    }
    // The callback captures only the completion, and interpret() is static, so handling the result
    // needs nothing from the client object.
    return http_->send(std::move(*prepared), [completion = std::move(completion)](HttpResult result) {
        completion(interpret(std::move(result)));
    });
}

BackendClient::RawResult BackendClient::performRaw(Request request, const HttpCall& call) {
    // Checked before prepare(), so a call cancelled beforehand neither asks for the token nor
    // reports a bad path.
    if (call.isCancelled()) return std::unexpected(BackendCancelled{});
    auto prepared = prepare(std::move(request));
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    return interpret(http_->perform(std::move(*prepared), call));
}

}  // namespace quarn
