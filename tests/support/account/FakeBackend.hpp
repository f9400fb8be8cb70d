#pragma once

#include "account/BackendClient.hpp"
#include "account/BackendConfiguration.hpp"
#include "base/Json.hpp"
#include "support/LoopbackServer.hpp"
#include "support/account/FakeBackendState.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::test {

// The product's backend, in process, on a loopback HTTPS server: answers the
// routes registered on it from one shared state, checks what clients send
// against the wire format (Accept, Content-Type, JSON bodies, bearer tokens),
// logs every request, and can be told to misbehave per route. The account
// routes are installed at construction; other subsystems add theirs with route().
//
// Failures are always answered with an error envelope and a status outside 2xx.
class FakeBackend {
public:
    struct Options {
        LoopbackServer::Scheme scheme = LoopbackServer::Scheme::Https;
        std::string relyingParty = "quarn.test";
        // Off: JSON answers name their charset, which the loopback server's
        // library does not compress (its slowest-setting brotli would dominate
        // a benchmark of the client).
        bool compressJson = true;
    };

    // Where held answers wait until the test releases them, so that a test can
    // act while a request is surely in flight. An answer gives up after `limit`.
    class Gate {
    public:
        // The test's side.
        bool waitUntilReached(std::chrono::milliseconds limit = std::chrono::seconds(10));
        void release();
        // The answer's side: notes that it got here, then waits for the release.
        bool pass(std::chrono::milliseconds limit = std::chrono::seconds(10));

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        bool reached_ = false;
        bool released_ = false;
    };

    // An answer. JSON unless a raw body is given.
    struct Reply {
        int status = 200;
        std::optional<Json> json{};
        std::optional<std::string> rawBody{};
        std::string contentType = "application/json";
        HttpHeaders headers{};
        // Wait this long before answering (cut short when the backend shuts down).
        std::chrono::milliseconds delay{0};
        // Send the status and headers with a Content-Length, then close the
        // connection without a body.
        bool dropConnection = false;
        // Write a body of filler piece by piece instead.
        std::optional<LoopbackServer::StreamOptions> stream{};
        // Runs before the answer is written, outside the backend's lock: a test
        // holds the answer back here until it lets it go.
        std::function<void()> hold{};

        static Reply ok(Json body);
        // {"error":{"code":…,"message":…[,"retryAfter":…]}}
        static Reply error(int status, std::string code, std::string message,
                           std::optional<double> retryAfter = std::nullopt);
        static Reply raw(int status, std::string body, std::string contentType = "text/plain");
        static Reply noContent();
        Reply& header(std::string name, std::string value);
    };

    // Thrown by a route: answered as an error envelope.
    struct Refusal {
        int status = 400;
        std::string code;
        std::string message;
    };

    // One request as a route sees it, under the backend's lock.
    struct Call {
        std::string method;
        std::string path;     // percent-decoded
        std::string rawPath;  // as sent
        std::string query;
        std::map<std::string, std::string> params;  // the route's {name} segments, decoded
        HttpHeaders headers;
        std::string body;
        Json json;  // the body of a route that takes one; null otherwise
        double now = 0;
        FakeBackendState& state;
        FakeBackendState::Session* session = nullptr;  // routes that need a signed-in caller

        // Members of the JSON body, read strictly: a missing member or another JSON
        // type is a 400 "invalid_request" refusal.
        const std::string& text(std::string_view key) const;
        std::optional<std::string> optionalText(std::string_view key) const;  // absent or null: none
        const Json& object(std::string_view key) const;
        // Refuses a body with any other member.
        void allowOnly(std::initializer_list<std::string_view> keys) const;

        FakeBackendState::User& user() const;
        FakeBackendState::Device& device() const;
    };

    using Handler = std::function<Reply(Call&)>;
    enum class Access { open, signedIn };  // signedIn: a live bearer token, else 401
    enum class Body { none, json };        // json: a JSON object with Content-Type application/json

    struct LoggedRequest {
        std::string method;
        std::string rawPath;  // as sent, without the query
        std::string path;     // percent-decoded
        std::string query;
        HttpHeaders headers;
        std::string body;
        int status = 0;       // what the backend answered
        std::string route;    // the pattern of the route that took it; empty when none did
        bool scripted = false;
    };

    // A scripted reply waiting for its request.
    class Scripted {
    public:
        bool waitUntilServed(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
        // The probe of a streamed body once the reply is being written; null before or without one.
        std::shared_ptr<LoopbackServer::StreamProbe> waitForStream(
            std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    private:
        friend class FakeBackend;
        mutable std::mutex mutex_;
        mutable std::condition_variable changed_;
        bool served_ = false;
        std::shared_ptr<LoopbackServer::StreamProbe> stream_;
    };

    struct MintedSession {
        std::string token;
        std::string userId;
        std::string deviceId;
    };

    FakeBackend() : FakeBackend(Options{}) {}
    explicit FakeBackend(Options options);
    ~FakeBackend();

    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    LoopbackServer& server() { return server_; }
    std::string origin() const { return server_.origin(); }
    const std::string& relyingParty() const { return options_.relyingParty; }
    // The client's configuration and options for this backend (its certificate trusted).
    BackendConfiguration configuration() const;
    BackendClient::Options clientOptions() const;

    // Routes. A pattern is a path whose "{name}" segments match one segment each.
    // A later registration of the same method and pattern replaces the earlier.
    void route(std::string method, std::string pattern, Access access, Body body, Handler handler);

    // The next request for this method and path (or route pattern) gets this reply
    // instead of the route's; several wait in order. Works for paths without a route.
    std::shared_ptr<Scripted> script(std::string method, std::string path, Reply reply);
    // The next answer for this method and path (or route pattern), scripted or
    // not, runs `hold` before it is written (see Reply::hold).
    void holdNext(std::string method, std::string path, std::function<void()> hold);

    // Milliseconds since 1970; the real clock unless set.
    void setClock(std::function<double()> nowMillis);
    double now() const;
    void setOmitKeyCheck(bool omit);
    void setTamperEnvelopes(bool tamper);

    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> requestsTo(std::string_view method, std::string_view path) const;
    bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Test doors. A new user with one device and a live session.
    MintedSession mintSession(const std::string& displayName = "Test User");
    // Another device of an existing user, signed in.
    MintedSession mintSession(const std::string& userId, const std::string& deviceName);

    std::vector<FakeBackendState::User> users() const;
    std::vector<FakeBackendState::Device> devices() const;
    std::vector<FakeBackendState::Passkey> passkeys() const;
    std::vector<FakeBackendState::Session> sessions() const;

    // Runs fn on the state under the backend's lock (for routes of other subsystems
    // and for tests that set up or read state the doors do not cover).
    template <typename Fn>
    auto withState(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(state_);
    }

private:
    struct Route {
        std::string method;
        std::string pattern;
        std::vector<std::string> segments;
        Access access;
        Body body;
        Handler handler;
    };
    struct ScriptEntry {
        std::string method;
        std::string path;
        Reply reply;
        std::shared_ptr<Scripted> handle;
    };

    void handle(const httplib::Request& request, httplib::Response& response);
    Reply run(const Route& route, Call& call);
    const Route* findRoute(const std::string& method, const std::string& rawPath,
                           std::map<std::string, std::string>& params) const;
    void write(const Reply& reply, httplib::Response& response, const std::shared_ptr<Scripted>& handle);
    double nowLocked() const;

    const Options options_;

    mutable std::mutex mutex_;
    mutable std::condition_variable logged_;
    FakeBackendState state_;
    std::vector<Route> routes_;
    std::deque<ScriptEntry> scripts_;
    struct HoldEntry {
        std::string method;
        std::string path;
        std::function<void()> hold;
    };
    std::deque<HoldEntry> holds_;
    std::vector<LoggedRequest> log_;
    std::function<double()> clock_;
    // Last: its threads run the handlers, so it stops before the state goes.
    LoopbackServer server_;
};

}  // namespace quarn::test
