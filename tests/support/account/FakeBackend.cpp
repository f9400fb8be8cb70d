/*
 * Answers HTTP requests on a loopback server from account state held in memory. handle() takes
 * each request, picks a queued script or else the matching route, and run() checks headers, body
 * and session before it calls the route's handler. Handlers read their input through Call and fail
 * by throwing a Refusal, which run() turns into an error reply. The reply is logged first and then
 * sent by write() after mutex_ is released, so a delay or hold doesn't keep the backend locked.
 * Routes, scripts, holds, clock, log and state share that mutex, while Gate and Scripted have
 * their own for tests to wait on.
 */
#include "support/account/FakeBackend.hpp"

#include "support/account/FakeAccountRoutes.hpp"
#include "support/search/FakeSearchRoutes.hpp"
#include "sync/Crypto.hpp"

#include <algorithm>

namespace quarn::test {

namespace {

using Reply = FakeBackend::Reply;
using Refusal = FakeBackend::Refusal;

double realClock() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Empty segments are kept, so a trailing slash matters: "/a/b" gives "a", "b", but "/a/b/" gives
// "a", "b", "". A bare "/" gives one empty segment and an empty path gives none.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> segments;
    size_t start = 1;  // after the leading slash
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        segments.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return segments;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in one pass, so "%2541" becomes "%41" and not "A". A "+" stays as it is, and a cut-off
// or non-hex escape such as "%4" or "%zz" gives nullopt.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return std::nullopt;
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    return out;
}

// 32 random bytes make 44 base64 characters; without the one "=" of padding, 43 remain. Swapping
// "+" and "/" keeps the token free of characters that need escaping in a URL.
std::string randomToken() {
    Bytes bytes(32);
    crypto::randomBytes(bytes);
    std::string text = base64::encode(bytes);
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    text.erase(std::remove(text.begin(), text.end(), '='), text.end());
    return text;
}

// httplib adds these to the request's headers; they never came over the wire.
bool isAddedHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

bool acceptsJson(const HttpHeaders& headers) {
    const auto accept = headers.get("Accept");
    return accept && accept->find("application/json") != std::string::npos;
}

// Parameters after ";" are ignored, so "application/json; charset=utf-8" passes. With no ";"
// find() returns npos and substr() keeps the whole value. The comparison is exact, case included.
bool isJsonContentType(const std::optional<std::string>& value) {
    if (!value) return false;
    const std::string_view type = std::string_view(*value).substr(0, value->find(';'));
    return type == "application/json";
}

Refusal badRequest(std::string message) { return {400, "invalid_request", std::move(message)}; }

// 30 days in milliseconds, 2,592,000,000. Starting from a double matters, as the product would
// overflow a 32-bit int.
constexpr double kSessionLifetime = 30.0 * 24 * 3600 * 1000;

}  // namespace

// ---------------------------------------------------------------------------
// Reply

Reply Reply::ok(Json body) {
    Reply reply;
    reply.json = std::move(body);
    return reply;
}

// retryAfter goes into the JSON body, and only when given; no header is set for it here.
Reply Reply::error(int status, std::string code, std::string message, std::optional<double> retryAfter) {
    Json detail = {{"code", std::move(code)}, {"message", std::move(message)}};
    if (retryAfter) detail["retryAfter"] = *retryAfter;
    Reply reply;
    reply.status = status;
    reply.json = Json{{"error", std::move(detail)}};
    return reply;
}

Reply Reply::raw(int status, std::string body, std::string contentType) {
    Reply reply;
    reply.status = status;
    reply.rawBody = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

// With no JSON and an empty raw body, write() sets no content at all, so the reply carries no
// content type from here.
Reply Reply::noContent() {
    Reply reply;
    reply.status = 204;
    reply.rawBody = "";
    return reply;
}

Reply& Reply::header(std::string name, std::string value) {
    headers.set(std::move(name), std::move(value));
    return *this;
}

// ---------------------------------------------------------------------------
// Gate

bool FakeBackend::Gate::waitUntilReached(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return reached_; });
}

// The flag stays set, so a pass() that comes after the release returns at once instead of waiting.
void FakeBackend::Gate::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

// Announces the arrival before it waits, so a test can see the request stopped here, act, and then
// call release(). The result is false when the limit ran out first; the caller goes on either way.
bool FakeBackend::Gate::pass(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, limit, [&] { return released_; });
}

// ---------------------------------------------------------------------------
// Call

const std::string& FakeBackend::Call::text(std::string_view key) const {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) throw badRequest("\"" + std::string(key) + "\" must be text");
    return it->get_ref<const std::string&>();
}

// Absent and null both mean "not given"; any other non-text value is still refused.
std::optional<std::string> FakeBackend::Call::optionalText(std::string_view key) const {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw badRequest("\"" + std::string(key) + "\" must be text");
    return it->get<std::string>();
}

const Json& FakeBackend::Call::object(std::string_view key) const {
    auto it = json.find(key);
    if (it == json.end() || !it->is_object()) throw badRequest("\"" + std::string(key) + "\" must be an object");
    return *it;
}

// Rejects unknown members but doesn't require the listed ones; text() and object() do that when
// they read them.
void FakeBackend::Call::allowOnly(std::initializer_list<std::string_view> keys) const {
    for (const auto& [key, value] : json.items()) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            throw badRequest("unexpected member \"" + key + "\"");
        }
    }
}

// Valid only in signedIn routes, where run() has set session; for other routes it is still the
// null pointer that handle() passed in. The reference points into the shared state, so changes
// through it last beyond the request.
FakeBackendState::User& FakeBackend::Call::user() const { return state.users.at(session->userId); }

FakeBackendState::Device& FakeBackend::Call::device() const { return state.devices.at(session->deviceId); }

// ---------------------------------------------------------------------------
// Scripted

bool FakeBackend::Scripted::waitUntilServed(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return served_; });
}

// Returns null if no stream was started within the limit, so callers must check the result.
std::shared_ptr<LoopbackServer::StreamProbe> FakeBackend::Scripted::waitForStream(
    std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return stream_ != nullptr; });
    return stream_;
}

// ---------------------------------------------------------------------------
// FakeBackend

FakeBackend::FakeBackend(Options options)
    : options_(std::move(options)), clock_(realClock), server_(options_.scheme) {
    // The callback keeps a pointer to this object, so the backend must stay at one address while
    // the server can call it.
    server_.otherwise([this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    });
    FakeAccountRoutes::install(*this);
    FakeSearchRoutes::install(*this);
}

FakeBackend::~FakeBackend() = default;

BackendConfiguration FakeBackend::configuration() const {
    return BackendConfiguration{*Url::parse(server_.origin()), options_.relyingParty};
}

BackendClient::Options FakeBackend::clientOptions() const {
    BackendClient::Options options;
    // Left at its default when the server has no certificate.
    if (!server_.certificatePem().empty()) options.http.trustedCertificatesPem = server_.certificatePem();
    return options;
}

void FakeBackend::route(std::string method, std::string pattern, Access access, Body body, Handler handler) {
    std::lock_guard lock(mutex_);
    // method and pattern are copied, not moved, because the search below still compares against
    // them.
    Route route{method, pattern, splitPath(pattern), access, body, std::move(handler)};
    auto it = std::find_if(routes_.begin(), routes_.end(),
                           [&](const Route& r) { return r.method == method && r.pattern == pattern; });
    // Registering the same method and pattern again replaces the handler in place. The route keeps
    // its position, which counts because findRoute() takes the first match.
    if (it != routes_.end()) {
        *it = std::move(route);
    } else {
        routes_.push_back(std::move(route));
    }
}

// Queues a reply for one request only. The path may be a concrete path or a route's pattern, and
// several scripts for the same path are used up in the order they were added. The returned handle
// lets a test wait for that request.
std::shared_ptr<FakeBackend::Scripted> FakeBackend::script(std::string method, std::string path, Reply reply) {
    auto handle = std::make_shared<Scripted>();
    std::lock_guard lock(mutex_);
    scripts_.push_back({std::move(method), std::move(path), std::move(reply), handle});
    return handle;
}

// Also used up by a single request, but it leaves the reply itself alone, so it works with a
// route's own answer as well as with a scripted one.
void FakeBackend::holdNext(std::string method, std::string path, std::function<void()> hold) {
    std::lock_guard lock(mutex_);
    holds_.push_back({std::move(method), std::move(path), std::move(hold)});
}

// The function is called while mutex_ is held, so it should be quick and must not call back into
// this backend.
void FakeBackend::setClock(std::function<double()> nowMillis) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(nowMillis);
}

double FakeBackend::now() const {
    std::lock_guard lock(mutex_);
    return nowLocked();
}

// For code that already holds mutex_; now() takes the lock itself.
double FakeBackend::nowLocked() const { return clock_(); }

void FakeBackend::setOmitKeyCheck(bool omit) {
    std::lock_guard lock(mutex_);
    state_.omitKeyCheck = omit;
}

void FakeBackend::setTamperEnvelopes(bool tamper) {
    std::lock_guard lock(mutex_);
    state_.tamperEnvelopes = tamper;
}

std::vector<FakeBackend::LoggedRequest> FakeBackend::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<FakeBackend::LoggedRequest> FakeBackend::requestsTo(std::string_view method, std::string_view path) const {
    std::vector<LoggedRequest> out;
    // requests() returns a copy, so moving entries out of it leaves the log intact.
    for (auto& logged : requests()) {
        if (logged.method == method && logged.path == path) out.push_back(std::move(logged));
    }
    return out;
}

// Counts the whole log since the start, scripted and unrouted requests included, not just those
// that arrive after the call.
bool FakeBackend::waitForRequests(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, limit, [&] { return log_.size() >= count; });
}

FakeBackend::MintedSession FakeBackend::mintSession(const std::string& displayName) {
    std::string userId;
    {
        std::lock_guard lock(mutex_);
        FakeBackendState::User user;
        user.id = state_.newId("u");
        user.displayName = displayName;
        user.handle.resize(16);
        crypto::randomBytes(user.handle);
        user.createdAt = nowLocked();
        userId = user.id;
        state_.users.emplace(user.id, std::move(user));
    }
    return mintSession(userId, "Test Computer");
}

// Puts a device and a session straight into the state, with no sign-in request. The user must
// exist, or std::invalid_argument is thrown.
FakeBackend::MintedSession FakeBackend::mintSession(const std::string& userId, const std::string& deviceName) {
    std::lock_guard lock(mutex_);
    if (!state_.users.contains(userId)) throw std::invalid_argument("no user " + userId);
    const double now = nowLocked();
    FakeBackendState::Device device;
    device.id = state_.newId("d");
    device.userId = userId;
    device.name = deviceName;
    device.platform = "linux";
    device.model = "Test Model";
    device.appVersion = "1.0";
    // Random bytes stand in for the key; no matching private key is kept.
    Bytes publicKey(32);
    crypto::randomBytes(publicKey);
    device.encPublicKey = base64::encode(publicKey);
    device.createdAt = device.lastSeenAt = now;
    // Times come from the backend's clock, so moving it 30 days ahead with setClock() makes this
    // session expire.
    FakeBackendState::Session session{randomToken(), userId, device.id, now, now, now + kSessionLifetime, {}};
    // Filled in before the device and session are moved into the state, because it reads their ids
    // and token.
    MintedSession minted{session.token, userId, device.id};
    state_.devices.emplace(device.id, std::move(device));
    state_.sessions.emplace(session.token, std::move(session));
    return minted;
}

// Like the three getters below, returns copies made under the lock, so later requests don't change
// what the test holds.
std::vector<FakeBackendState::User> FakeBackend::users() const {
    std::lock_guard lock(mutex_);
    std::vector<FakeBackendState::User> out;
    for (const auto& [id, user] : state_.users) out.push_back(user);
    return out;
}

std::vector<FakeBackendState::Device> FakeBackend::devices() const {
    std::lock_guard lock(mutex_);
    std::vector<FakeBackendState::Device> out;
    for (const auto& [id, device] : state_.devices) out.push_back(device);
    return out;
}

std::vector<FakeBackendState::Passkey> FakeBackend::passkeys() const {
    std::lock_guard lock(mutex_);
    std::vector<FakeBackendState::Passkey> out;
    for (const auto& [id, passkey] : state_.passkeys) out.push_back(passkey);
    return out;
}

std::vector<FakeBackendState::Session> FakeBackend::sessions() const {
    std::lock_guard lock(mutex_);
    std::vector<FakeBackendState::Session> out;
    for (const auto& [token, session] : state_.sessions) out.push_back(session);
    return out;
}

// Works on the raw path, so an encoded slash stays inside its segment: "/items/a%2Fb" matches
// "/items/{id}" with id "a/b". The pointer leads into routes_ and is good only while mutex_ stays
// held, as adding a route may move the elements.
const FakeBackend::Route* FakeBackend::findRoute(const std::string& method, const std::string& rawPath,
                                                 std::map<std::string, std::string>& params) const {
    if (rawPath.empty() || rawPath.front() != '/') return nullptr;
    const auto segments = splitPath(rawPath);
    for (const Route& route : routes_) {
        if (route.method != method || route.segments.size() != segments.size()) continue;
        std::map<std::string, std::string> found;
        bool matches = true;
        for (size_t i = 0; i < segments.size() && matches; ++i) {
            const std::string& want = route.segments[i];
            // "{id}" captures under the name "id", while "{}" is too short and counts as literal
            // text. A parameter that is empty or badly escaped makes the route not match.
            if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
                auto value = percentDecoded(segments[i]);
                matches = value && !value->empty();
                if (matches) found[want.substr(1, want.size() - 2)] = std::move(*value);
            } else {
                matches = want == segments[i];
            }
        }
        if (matches) {
            params = std::move(found);
            return &route;
        }
    }
    return nullptr;
}

// The checks run in a fixed order: Accept (406), body (415 or 400), session (401), then the
// handler. A request with several faults therefore reports the first of these. Called with mutex_
// held.
Reply FakeBackend::run(const Route& route, Call& call) {
    try {
        if (!acceptsJson(call.headers)) throw Refusal{406, "not_acceptable", "Accept must name application/json"};
        if (route.body == Body::json) {
            if (!isJsonContentType(call.headers.get("Content-Type"))) {
                throw Refusal{415, "unsupported_media_type", "the body must be application/json"};
            }
            try {
                call.json = json::parse(call.body);
            } catch (const JsonError& e) {
                // Thrown inside the outer try, so it ends up as a 400 reply like other refusals.
                throw badRequest(std::string("the body is not JSON: ") + e.what());
            }
            if (!call.json.is_object()) throw badRequest("the body must be a JSON object");
        } else if (!call.body.empty() || call.headers.contains("Content-Type")) {
            throw badRequest("this request takes no body");
        }
        if (route.access == Access::signedIn) {
            const auto authorization = call.headers.get("Authorization");
            static constexpr std::string_view kBearer = "Bearer ";
            auto it = authorization && authorization->starts_with(kBearer)
                          ? state_.sessions.find(authorization->substr(kBearer.size()))
                          : state_.sessions.end();
            // A missing header, an unknown token and an expired session all get the same answer. A
            // session is already expired at the exact moment of expiresAt.
            if (it == state_.sessions.end() || it->second.expiresAt <= call.now) {
                throw Refusal{401, "unauthenticated", "Sign in again."};
            }
            call.session = &it->second;
            // Records the use only; expiresAt isn't extended.
            call.session->lastUsedAt = call.now;
            if (auto device = state_.devices.find(call.session->deviceId); device != state_.devices.end()) {
                device->second.lastSeenAt = call.now;
            }
        }
        Reply reply = route.handler(call);
        if (reply.status < 200 || reply.status > 299) {
            // A route that fails says why in an envelope; never an empty error.
            if (!reply.json && !reply.rawBody) return Reply::error(reply.status, "error", "failed");
        }
        return reply;
    } catch (const Refusal& refusal) {
        // Nothing is rolled back, so state that a handler changed before it threw stays changed.
        return Reply::error(refusal.status, refusal.code, refusal.message);
    }
}

void FakeBackend::handle(const httplib::Request& request, httplib::Response& response) {
    const std::string target = request.target;
    // Without a "?" this is npos, and substr() below then takes the whole target as the path.
    const size_t question = target.find('?');
    LoggedRequest logged;
    logged.method = request.method;
    logged.rawPath = target.substr(0, question);
    logged.path = request.path;
    logged.query = question == std::string::npos ? std::string() : target.substr(question + 1);
    for (const auto& [name, value] : request.headers) {
        if (!isAddedHeader(name)) logged.headers.add(name, value);
    }
    logged.body = request.body;

    Reply reply;
    std::shared_ptr<Scripted> scripted;
    {
        // Held through the handler as well, so requests change the state one at a time and
        // handlers need no lock of their own.
        std::lock_guard lock(mutex_);
        std::map<std::string, std::string> params;
        const Route* route = findRoute(logged.method, logged.rawPath, params);
        if (route) logged.route = route->pattern;
        // Scripts come before routes and skip the checks in run(), so a script can also answer a
        // path that has no route.
        auto script = std::find_if(scripts_.begin(), scripts_.end(), [&](const ScriptEntry& s) {
            return s.method == logged.method && (s.path == logged.path || (route && s.path == route->pattern));
        });
        if (script != scripts_.end()) {
            reply = std::move(script->reply);
            scripted = std::move(script->handle);
            scripts_.erase(script);
            logged.scripted = true;
        } else if (!route) {
            reply = Reply::error(404, "not_found", "no route for " + logged.method + " " + logged.rawPath);
        } else {
            Call call{logged.method, logged.path, logged.rawPath, logged.query, std::move(params),
                      logged.headers, logged.body, Json(), nowLocked(), state_, nullptr};
            reply = run(*route, call);
        }
        // Looked up after the reply is made, so a held request has already had its effect on the
        // state while the client still waits.
        auto hold = std::find_if(holds_.begin(), holds_.end(), [&](const HoldEntry& h) {
            return h.method == logged.method && (h.path == logged.path || (route && h.path == route->pattern));
        });
        if (hold != holds_.end()) {
            reply.hold = std::move(hold->hold);
            holds_.erase(hold);
        }
        logged.status = reply.status;
        // Logged before anything is sent, so held, delayed and dropped replies show up in the log
        // too.
        log_.push_back(logged);
    }
    logged_.notify_all();
    if (scripted) {
        {
            std::lock_guard lock(scripted->mutex_);
            scripted->served_ = true;
        }
        scripted->changed_.notify_all();
    }
    write(reply, response, scripted);
}

void FakeBackend::write(const Reply& reply, httplib::Response& response, const std::shared_ptr<Scripted>& scripted) {
    // A true result means the server is shutting down, so the wait ends early and the reply is
    // abandoned.
    if (reply.delay.count() > 0 && server_.waitForShutdown(reply.delay)) return;
    // Runs without mutex_, so the test can query the backend or send other requests while this one
    // is stopped.
    if (reply.hold) reply.hold();
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers.fields()) response.set_header(name, value);
    // JSON wins when both bodies are set.
    const std::string body = reply.json ? json::write(*reply.json) : reply.rawBody.value_or("");
    if (reply.dropConnection) {
        // The provider gives up at once: headers went out, the body never comes.
        response.set_content_provider(
            std::max<size_t>(body.size(), 16), reply.contentType,
            [](size_t, size_t, httplib::DataSink&) { return false; });
    } else if (reply.stream) {
        auto probe = server_.streamBody(response, *reply.stream);
        // Only scripted replies have a handle to pass the probe to; a stream from a route runs
        // without one.
        if (scripted) {
            {
                std::lock_guard lock(scripted->mutex_);
                scripted->stream_ = std::move(probe);
            }
            scripted->changed_.notify_all();
        }
    } else if (reply.json || !body.empty()) {
        // Unless compressJson is on, a charset is added so that the type is no longer the bare
        // "application/json" that httplib looks for when it chooses what to compress.
        const bool plainJson = !options_.compressJson && reply.contentType == "application/json";
        response.set_content(body, plainJson ? "application/json; charset=utf-8" : reply.contentType);
    }
}

}  // namespace quarn::test
