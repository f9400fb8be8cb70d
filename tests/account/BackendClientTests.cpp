/*
 * Drives a BackendClient against a fake backend on the loopback interface, checking both the
 * requests that arrive there and the results or errors that come back. The fixture owns the
 * backend, a scheduler that the test thread has to run, and a token that the clients fetch through
 * a callback. Asynchronous sends mostly go through sendAndWait, which runs the scheduler until the
 * completion has stored a result, while perform blocks its caller and returns directly. A test
 * that wants a particular answer scripts it before the call and looks at the request log
 * afterwards. The last two tests need no server and check BackendError values and the mapping from
 * transport errors.
 */
#include "account/BackendClient.hpp"
#include "base/SerialQueue.hpp"
#include "support/LoopbackServer.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/BackendTestSupport.hpp"
#include "support/account/FakeBackend.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::LoopbackServer;
using quarn::test::OKAnswer;
using quarn::test::WaitableScheduler;
using Kind = BackendError::Kind;
using Reply = FakeBackend::Reply;
using Request = BackendClient::Request;

namespace {

// Polls a condition that nothing signals (a stream's progress), up to a limit.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    // The steady clock keeps the limit right even if the system time is changed during a test.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds returns true even with a
    // limit of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// A port on 127.0.0.1 that nobody listens on.
int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves the port at 0, which makes bind pick a free one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    // Reads back the port that bind chose; length goes in as the buffer size and comes out as the
    // address size.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    // The socket never listened, so once it is closed a connection to this port is refused.
    close(fd);
    return ntohs(addr.sin_port);
}

// A failure holds either a backend error or a cancellation. For a cancellation this records a test
// failure and returns an empty error, so the caller's comparison still runs and no null pointer is
// followed.
BackendError errorOf(const BackendFailure& failure) {
    if (auto* error = backendError(failure)) return *error;
    ADD_FAILURE() << "cancelled instead of a backend error";
    return {};
}

// Builds the error expected when an answer carries no usable error envelope: code and message then
// come from the status alone, so 429 gives "http_429" and "The server answered with an error
// (429).".
BackendError httpError(Kind kind, int64_t status, std::optional<double> retryAfter = std::nullopt) {
    return {kind, "http_" + std::to_string(status),
            "The server answered with an error (" + std::to_string(status) + ").", status, retryAfter};
}

// The order of the members matters. The client comes last because its initializer uses the
// backend, the scheduler and the token state, and because members are destroyed in reverse, so it
// goes before anything its token callback touches.
class BackendClientTest : public ::testing::Test {
protected:
    FakeBackend backend;
    WaitableScheduler scheduler;

    // Guards token, which the callback may read on a worker thread while the test thread owns the
    // fixture.
    std::mutex tokenMutex;
    std::optional<std::string> token;
    // Counts reads by every client that makeClient built, so tests compare it with a value taken
    // earlier or use it when only one call was made.
    std::atomic<int> tokenReads{0};
    // Set once and never cleared: a single read on the test thread marks the whole test.
    std::atomic<bool> tokenReadOnMain{false};
    // Taken while the fixture is constructed, which happens on the thread that later runs the test
    // body.
    const std::thread::id mainThread = std::this_thread::get_id();

    std::unique_ptr<BackendClient> client = makeClient(backend.configuration(), backend.clientOptions());

    // Every client built here shares this fixture's scheduler, token and counters through the
    // captured pointer, so signIn also affects clients that a test makes for itself, whether they
    // were built before or after it.
    std::unique_ptr<BackendClient> makeClient(BackendConfiguration configuration, BackendClient::Options options) {
        return std::make_unique<BackendClient>(
            scheduler, std::move(configuration),
            [this]() -> std::optional<std::string> {
                ++tokenReads;
                if (std::this_thread::get_id() == mainThread) tokenReadOnMain = true;
                std::lock_guard lock(tokenMutex);
                return token;
            },
            std::move(options));
    }

    // Until this is called the token is empty and the callback returns nothing. The session is
    // minted on the backend first, so the stored token is one the backend knows.
    void signIn() {
        const auto minted = backend.mintSession();
        std::lock_guard lock(tokenMutex);
        token = minted.token;
    }

    // Turns the asynchronous send into a blocking call: the completion writes into a local, and
    // the scheduler runs on this thread until that local is filled.
    template <typename Answer>
    BackendResult<Answer> sendAndWait(Request request, BackendClient& through) {
        std::optional<BackendResult<Answer>> result;
        through.send<Answer>(std::move(request), [&](BackendResult<Answer> r) { result = std::move(r); });
        EXPECT_TRUE(scheduler.runUntil([&] { return result.has_value(); }));
        // If the wait gave up, a made-up error is returned instead of reading an empty optional.
        // Its "no answer" code matches none of the errors the tests expect.
        if (!result) return std::unexpected(BackendError{Kind::server, "no answer", "", 0, {}});
        return std::move(*result);
    }
    template <typename Answer>
    BackendResult<Answer> sendAndWait(Request request) {
        return sendAndWait<Answer>(std::move(request), *client);
    }

    // Returns the newest entry of the backend's log, which belongs to the call just made because
    // the tests using it send one request at a time.
    FakeBackend::LoggedRequest lastRequest() {
        auto all = backend.requests();
        if (all.empty()) {
            ADD_FAILURE() << "nothing reached the backend";
            return {};
        }
        return all.back();
    }
};

}  // namespace

// The user is signed in for all the cases, so a request that does not ask for authorization shows
// that an available token is still held back.
TEST_F(BackendClientTest, SendsAcceptBearerExtraHeadersAndAJsonBodyOnlyWhenGiven) {
    signIn();
    struct Case {
        std::string name;
        Request request;
        bool expectsBearer;
        std::optional<std::string> expectedBody;  // none: no body and no Content-Type
    };
    // The last case passes its own content type in lower case, to show that the client neither
    // lets it through nor sends it beside its own. An Empty record and an empty JSON object both
    // have to arrive as "{}", which differs from having no body at all.
    const std::vector<Case> cases = {
        {"GET without body", {.method = "GET", .path = "/api/account", .authorized = true}, true, std::nullopt},
        {"Empty is {}",
         {.method = "POST", .path = "/api/auth/reauth/options", .body = BackendClient::encode(BackendClient::Empty{}),
          .authorized = true},
         true,
         "{}"},
        {"a body record",
         {.method = "POST",
          .path = "/api/auth/register/options",
          .body = Json{{"displayName", "Ada"}, {"inviteCode", "X"}}},
         false,
         R"({"displayName":"Ada","inviteCode":"X"})"},
        {"extra header; Content-Type still ours",
         {.method = "POST",
          .path = "/api/auth/login/options",
          .body = Json::object(),
          .headers = {{"X-Quarn-Key-Proof", "proof"}, {"content-type", "text/plain"}}},
         false,
         "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on through the loop, so each case looks only at the difference.
        const int readsBefore = tokenReads;
        auto result = sendAndWait<Json>(c.request);
        ASSERT_TRUE(result) << test::describe(result);
        EXPECT_EQ(tokenReads - readsBefore, c.request.authorized ? 1 : 0) << "once per authorized request";

        const auto sent = lastRequest();
        EXPECT_EQ(sent.status, 200);
        EXPECT_EQ(sent.method, c.request.method);
        EXPECT_EQ(sent.headers.get("Accept"), "application/json");
        EXPECT_EQ(sent.headers.get("Authorization"),
                  c.expectsBearer ? std::optional<std::string>("Bearer " + *token) : std::nullopt);
        if (c.expectedBody) {
            EXPECT_EQ(sent.body, *c.expectedBody);
            // Comparing the whole list means a second Content-Type header would fail the test,
            // where a single lookup could miss it.
            EXPECT_EQ(sent.headers.getAll("Content-Type"), std::vector<std::string>{"application/json"});
        } else {
            EXPECT_EQ(sent.body, "");
            EXPECT_FALSE(sent.headers.contains("Content-Type"));
        }
        for (const auto& [name, value] : c.request.headers) {
            // The client replaces the caller's content type, so that header is left out here. The
            // comparison ignores case, which is what lets it match the "content-type" spelling in
            // the table.
            if (!HttpHeaders::namesEqual(name, "Content-Type")) {
                EXPECT_EQ(sent.headers.get(name), value);
            }
        }
    }
}

// With no token the client does not fail by itself: it leaves out the Authorization header and
// sends the request, and the error is built from the backend's 401 answer.
TEST_F(BackendClientTest, AnAuthorizedCallWithoutATokenGoesOutBareAndTheBackendDecides) {
    auto result = sendAndWait<Json>({.method = "GET", .path = "/api/sync/keys", .authorized = true});
    ASSERT_FALSE(result);
    EXPECT_EQ(errorOf(result.error()), (BackendError{Kind::unauthenticated, "unauthenticated", "Sign in again.", 401, {}}));
    EXPECT_FALSE(lastRequest().headers.contains("Authorization"));

    // From here on a token exists, so a missing header can only come from authorized being false.
    signIn();
    auto unauthorized = sendAndWait<Json>({.method = "GET", .path = "/api/sync/keys", .authorized = false});
    ASSERT_FALSE(unauthorized);
    EXPECT_FALSE(lastRequest().headers.contains("Authorization")) << "the token only goes where it is asked for";
    EXPECT_EQ(errorOf(unauthorized.error()).kind, Kind::unauthenticated);
}

TEST_F(BackendClientTest, PathsReplaceTheBasePathAndBadOnesAreNeverSent) {
    auto configuration = backend.configuration();
    // The base URL gets a path and a query of its own so the test can show that neither survives:
    // only scheme, host and port are taken from it.
    configuration.baseURL = *Url::parse(backend.origin() + "/base/v2?tenant=1");
    auto based = makeClient(configuration, backend.clientOptions());
    signIn();

    auto result = sendAndWait<Json>({.method = "GET", .path = "/api/account?probe=1&x=%2F", .authorized = true}, *based);
    ASSERT_TRUE(result) << test::describe(result);
    const auto sent = lastRequest();
    EXPECT_EQ(sent.rawPath, "/api/account");
    // The query arrives exactly as written; %2F is not turned into a slash on the way.
    EXPECT_EQ(sent.query, "probe=1&x=%2F");

    // A blank or a bad escape means a value went in unescaped; a reference that
    // could name another host never gets the token.
    const std::vector<std::string> badPaths = {
        "", "api/account", "//evil.test/api/account", "https://evil.test/api/account", "/api/devices/a b",
        "/api/x%zz", "/api/x%4", "/api/\xC3\xA9", "/api\\account", "/api/\"x\"",
    };
    // Both counts are taken after the valid request above, so the final comparisons cover the
    // rejected paths only.
    const size_t before = backend.requests().size();
    const int readsBefore = tokenReads;
    // A leading slash is not enough to pass: "//evil.test/api/account" has one, yet it would
    // resolve to another host. "/api/x%zz" has an escape without hex digits, "/api/x%4" one that
    // is cut short.
    for (const auto& path : badPaths) {
        SCOPED_TRACE(path);
        auto sent = sendAndWait<Json>({.method = "GET", .path = path, .authorized = true});
        ASSERT_FALSE(sent);
        // The status is 0 because no server answered. The failure still arrives through the
        // completion, just as a network error would.
        EXPECT_EQ(errorOf(sent.error()),
                  (BackendError{Kind::invalidResponse, "bad_url", "The request could not be built.", 0, {}}));
        auto performed = client->perform<Json>({.method = "GET", .path = path, .authorized = true});
        ASSERT_FALSE(performed);
        EXPECT_EQ(errorOf(performed.error()).code, "bad_url");
    }
    EXPECT_EQ(backend.requests().size(), before) << "nothing was sent";
    EXPECT_EQ(tokenReads, readsBefore) << "nor the token read";
}

// Nobody signs in here. The scripted reply takes the place of the backend's own 401, so each case
// sees exactly the answer in its row.
TEST_F(BackendClientTest, ErrorAnswersBecomeBackendErrors) {
    const Json envelope = {{"error", {{"code", "busy"}, {"message", "Try later."}}}};
    struct Case {
        std::string name;
        Reply reply;
        BackendError expected;
    };
    // Takes the reply by value and returns it with a Retry-After header, so that each row stays a
    // single expression.
    auto withHeader = [](Reply reply, std::string value) { return reply.header("Retry-After", std::move(value)); };
    // An envelope counts only if code and message are both strings; otherwise the whole error
    // falls back to the status. For the delay the envelope goes first and the header fills in when
    // it has none: 12 against a header of 60 gives 12, while null against 7 gives 7. A fraction, a
    // date, "inf" or a negative header value gives no delay, but 0 is kept. In these rows 401 and
    // 429 have kinds of their own and all other statuses become server errors.
    const std::vector<Case> cases = {
        {"401 with an envelope", Reply::error(401, "session_expired", "Your session ended."),
         {Kind::unauthenticated, "session_expired", "Your session ended.", 401, {}}},
        {"401 with an empty body", Reply::raw(401, ""), httpError(Kind::unauthenticated, 401)},
        {"429 without envelope, Retry-After 30", withHeader(Reply::raw(429, "slow down"), "30"),
         httpError(Kind::rateLimited, 429, 30)},
        {"503 envelope's delay wins over the header", withHeader(Reply::error(503, "down", "Down.", 12), "60"),
         {Kind::server, "down", "Down.", 503, 12}},
        {"503 envelope without delay, header 60", withHeader(Reply::error(503, "down", "Down."), "60"),
         {Kind::server, "down", "Down.", 503, 60}},
        {"envelope delay null reads the header",
         withHeader(Reply{.status = 503, .json = Json{{"error", {{"code", "c"}, {"message", "m"}, {"retryAfter", nullptr}}}}},
                    "7"),
         {Kind::server, "c", "m", 503, 7}},
        {"Retry-After with a fraction", withHeader(Reply::raw(503, ""), "2.5"), httpError(Kind::server, 503)},
        {"Retry-After as an HTTP date", withHeader(Reply::raw(429, ""), "Wed, 21 Oct 2026 07:28:00 GMT"),
         httpError(Kind::rateLimited, 429)},
        {"Retry-After inf", withHeader(Reply::raw(429, ""), "inf"), httpError(Kind::rateLimited, 429)},
        {"Retry-After negative", withHeader(Reply::raw(429, ""), "-5"), httpError(Kind::rateLimited, 429)},
        {"Retry-After 0 is a delay", withHeader(Reply::raw(429, ""), "0"), httpError(Kind::rateLimited, 429, 0)},
        {"a numeric code is no envelope",
         Reply{.status = 500, .json = Json{{"error", {{"code", 42}, {"message", "m"}}}}},
         httpError(Kind::server, 500)},
        {"an envelope without message is none",
         Reply{.status = 400, .json = Json{{"error", {{"code", "c"}}}}}, httpError(Kind::server, 400)},
        {"other members are ignored",
         Reply{.status = 409, .json = Json{{"error", {{"code", "c"}, {"message", "m"}, {"hint", 1}}}, {"x", 2}}},
         {Kind::server, "c", "m", 409, {}}},
        {"an HTML page", Reply::raw(502, "<html>Bad gateway</html>", "text/html"), httpError(Kind::server, 502)},
        {"a redirect that leads nowhere", Reply::raw(304, ""), httpError(Kind::server, 304)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.script("GET", "/api/account", c.reply);
        auto result = sendAndWait<Json>({.method = "GET", .path = "/api/account", .authorized = true});
        ASSERT_FALSE(result);
        EXPECT_EQ(errorOf(result.error()), c.expected);
        // The reply is scripted again so that perform meets the same answer as send did.
        auto performed = [&] {
            backend.script("GET", "/api/account", c.reply);
            return client->perform<Json>({.method = "GET", .path = "/api/account", .authorized = true});
        }();
        ASSERT_FALSE(performed);
        EXPECT_EQ(errorOf(performed.error()), c.expected) << "perform maps the same";
    }
}

TEST_F(BackendClientTest, SuccessThatDoesNotDecodeIsAnInvalidResponseWithItsStatus) {
    struct Case {
        std::string name;
        Reply reply;
        std::optional<int64_t> invalidStatus;  // none: decodes
    };
    // Decoding looks at the type and not the value, so {"ok":false} is a success, and unknown
    // members do no harm. A 1 is not converted to a boolean, and a 204 fails because the answer
    // type needs its member.
    const std::vector<Case> cases = {
        {"200 with ok", Reply::ok(Json{{"ok", false}}), std::nullopt},
        {"201 with ok", Reply{.status = 201, .json = Json{{"ok", true}, {"extra", 1}}}, std::nullopt},
        {"200 lacking the member", Reply::ok(Json::object()), 200},
        {"200 with another type", Reply::ok(Json{{"ok", "yes"}}), 200},
        {"200 with a number for a boolean", Reply::ok(Json{{"ok", 1}}), 200},
        {"200 not JSON", Reply::raw(200, "ok"), 200},
        {"200 JSON then rubbish", Reply::raw(200, R"({"ok":true} x)", "application/json"), 200},
        {"204 with nothing", Reply::noContent(), 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.script("POST", "/api/auth/logout", c.reply);
        auto result = sendAndWait<OKAnswer>(
            {.method = "POST", .path = "/api/auth/logout", .body = BackendClient::encode(BackendClient::Empty{})});
        // Rows without a status must decode; the loop then moves on, since the checks below read
        // an error.
        if (!c.invalidStatus) {
            EXPECT_TRUE(result) << test::describe(result);
            continue;
        }
        ASSERT_FALSE(result);
        // The status of the answer is kept, so a 204 without a body can be told from a 200 with a
        // bad one, and both from a request that never got an answer.
        EXPECT_EQ(errorOf(result.error()),
                  (BackendError{Kind::invalidResponse, "invalid_response", "The server sent an unreadable answer.",
                                *c.invalidStatus, {}}));
    }
}

// The user sees only two outcomes, offline and timeout. Both have status 0 and no delay, because
// no complete answer was received.
TEST_F(BackendClientTest, TransportFailuresAreOfflineOrTimeouts) {
    const BackendError offline{Kind::offline, "offline",
                               "The server cannot be reached. Check the internet connection.", 0, {}};
    const BackendError timeout{Kind::timeout, "timeout", "The server took too long to answer.", 0, {}};

    // Nobody listens.
    auto configuration = backend.configuration();
    configuration.baseURL = *Url::parse("https://127.0.0.1:" + std::to_string(closedPort()));
    auto closed = makeClient(configuration, backend.clientOptions());
    auto refused = sendAndWait<Json>({.method = "GET", .path = "/api/account"}, *closed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(errorOf(refused.error()), offline);

    // A certificate nobody vouches for.
    auto untrusting = makeClient(backend.configuration(), {});
    // This client has default options, without the backend's certificate among the trusted ones,
    // so the TLS handshake fails before any request is sent.
    auto tls = sendAndWait<Json>({.method = "GET", .path = "/api/account"}, *untrusting);
    ASSERT_FALSE(tls);
    EXPECT_EQ(errorOf(tls.error()), offline);

    // The connection drops after the headers.
    backend.script("GET", "/api/account", Reply{.dropConnection = true});
    auto dropped = sendAndWait<Json>({.method = "GET", .path = "/api/account"});
    ASSERT_FALSE(dropped);
    EXPECT_EQ(errorOf(dropped.error()), offline);

    // A server that stalls, and one that trickles past the whole-exchange limit.
    auto options = backend.clientOptions();
    // The idle limit is far below the total one, so when the reply is held back for 60 s it is the
    // idle limit that ends the call.
    options.idleTimeout = 200ms;
    options.totalTimeout = 20s;
    auto impatient = makeClient(backend.configuration(), options);
    backend.script("GET", "/api/account", Reply{.delay = 60s});
    auto stalled = sendAndWait<Json>({.method = "GET", .path = "/api/account"}, *impatient);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(errorOf(stalled.error()), timeout);

    // Now the limits are swapped. A chunk every 20 ms keeps the idle limit from firing, and 1 MiB
    // in 64-byte chunks makes 16384 chunks, or over five minutes, so the 300 ms total limit must
    // end the call.
    options.idleTimeout = 20s;
    options.totalTimeout = 300ms;
    auto hurried = makeClient(backend.configuration(), options);
    backend.script("GET", "/api/account",
                   Reply{.stream = LoopbackServer::StreamOptions{.totalBytes = 1 << 20, .chunkBytes = 64,
                                                                 .pause = 20ms, .contentType = "application/json"}});
    auto trickled = sendAndWait<Json>({.method = "GET", .path = "/api/account"}, *hurried);
    ASSERT_FALSE(trickled);
    EXPECT_EQ(errorOf(trickled.error()), timeout);
}

TEST_F(BackendClientTest, CancellingMidBodyIsNoError) {
    // 10 MiB in 256-byte chunks with 10 ms pauses takes almost seven minutes, so the stream cannot
    // end by itself within the waits below.
    const LoopbackServer::StreamOptions trickle{.totalBytes = 10 << 20, .chunkBytes = 256, .pause = 10ms};

    // send: the completion never comes, and the transfer really stops.
    auto served = backend.script("GET", "/api/account", Reply{.stream = trickle});
    bool completed = false;
    HttpCall call = client->send<Json>({.method = "GET", .path = "/api/account"},
                                       [&](BackendResult<Json>) { completed = true; });
    auto probe = served->waitForStream();
    ASSERT_TRUE(probe);
    // Waiting for the first body bytes makes sure that the cancel hits a transfer under way and
    // not one still connecting.
    ASSERT_TRUE(eventually([&] { return probe->bytesSent() > 0; }));
    call.cancel();
    // The server learns of the cancel only when a later write fails, so it is given time to get
    // there.
    ASSERT_TRUE(probe->waitUntilFinished(10s));
    EXPECT_TRUE(probe->writeFailed()) << "the connection was dropped";
    // Runs whatever is already queued, so that a completion posted in spite of the cancel would
    // show up in the check below.
    scheduler.runPending();
    EXPECT_FALSE(completed);

    // perform: cancelled from another thread, it returns a cancellation.
    served = backend.script("GET", "/api/account", Reply{.stream = trickle});
    // perform blocks its caller, so the call handle is created beforehand and passed in, which
    // lets another thread cancel it.
    HttpCall blocking;
    std::thread canceller([&] {
        // If the stream never starts, the cancel below still happens, so perform is not left
        // waiting for this thread.
        if (auto stream = served->waitForStream()) eventually([&] { return stream->bytesSent() > 0; });
        blocking.cancel();
    });
    auto result = client->perform<Json>({.method = "GET", .path = "/api/account"}, blocking);
    // The join comes before the assertions: a failed ASSERT returns at once, and destroying a
    // thread that is still joinable ends the process.
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_TRUE(isCancellation(result.error()));
}

// The job runs perform on the queue's own thread and its return value comes back through the
// scheduler, so the test thread has to keep the scheduler running and must not simply block.
TEST_F(BackendClientTest, PerformServesJobsOnASerialQueue) {
    signIn();
    SerialQueue queue(scheduler);
    std::optional<BackendResult<Json>> result;
    queue.async([this] { return client->perform<Json>({.method = "GET", .path = "/api/account", .authorized = true}); },
                [&](BackendResult<Json> r) { result = std::move(r); });
    ASSERT_TRUE(scheduler.runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << test::describe(*result);
    // The first star opens the optional and the second the result. signIn minted the only session,
    // so the front one belongs to this token.
    EXPECT_EQ((**result)["currentDeviceId"], backend.sessions().front().deviceId);
    EXPECT_EQ(tokenReads, 1);
    EXPECT_FALSE(tokenReadOnMain) << "the token is read on the queue's thread";
}

TEST_F(BackendClientTest, RedirectsStayWithinTheBackendsOrigin) {
    // A second server listens on a port of its own, which makes it a different origin.
    LoopbackServer elsewhere(LoopbackServer::Scheme::Https);
    // This handler would answer with success, so a client that followed the redirect would fail
    // the assertion below instead of getting some unrelated error.
    elsewhere.on("DELETE", "/api/sync/data", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"ok":true})", "application/json");
    });
    // Trust both, so that only the redirect rule can stop the second hop.
    auto options = backend.clientOptions();
    *options.http.trustedCertificatesPem += elsewhere.certificatePem();
    auto trusting = makeClient(backend.configuration(), options);
    signIn();
    // The request carries two secrets, the proof header and the bearer token, so it shows what a
    // followed redirect would hand over.
    const Request erase{.method = "DELETE",
                        .path = "/api/sync/data",
                        .headers = {{"X-Quarn-Key-Proof", std::string(43, 'A') + "="}},
                        .authorized = true};

    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        backend.script("DELETE", "/api/sync/data",
                       Reply::raw(status, "").header("Location", elsewhere.url("/api/sync/data")));
        auto result = sendAndWait<Json>(erase, *trusting);
        ASSERT_FALSE(result);
        // The kind and message are those of an unreachable server, but the code is "network" and
        // not "offline", which is how a refused redirect can be told apart.
        EXPECT_EQ(errorOf(result.error()),
                  (BackendError{Kind::offline, "network",
                                "The server cannot be reached. Check the internet connection.", 0, {}}));
    }
    EXPECT_TRUE(elsewhere.requests().empty()) << "the key proof never left the backend";

    // Within the origin the hop is taken, with its headers.
    backend.script("DELETE", "/api/sync/data", Reply::raw(307, "").header("Location", "/api/sync/data-moved"));
    backend.script("DELETE", "/api/sync/data-moved", Reply::ok(Json{{"ok", true}}));
    // A 307 keeps the method, so the second hop is again a DELETE and matches the script for the
    // new path.
    auto moved = sendAndWait<OKAnswer>(erase, *trusting);
    ASSERT_TRUE(moved) << test::describe(moved);
    auto landed = backend.requestsTo("DELETE", "/api/sync/data-moved");
    // Exactly one request may land there; the size is asserted first because front needs an entry.
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed.front().headers.get("X-Quarn-Key-Proof"), erase.headers.at("X-Quarn-Key-Proof"));
    EXPECT_TRUE(landed.front().headers.contains("Authorization"));
}

// An absent delay means the server named none, while 0 is a delay it did name, so equality must
// not treat them as the same.
TEST(BackendError, EqualityTellsAnAbsentDelayFromZero) {
    const BackendError none{Kind::rateLimited, "http_429", "m", 429, std::nullopt};
    BackendError zero = none;
    zero.retryAfter = 0.0;
    EXPECT_NE(none, zero);
    EXPECT_EQ(zero, (BackendError{Kind::rateLimited, "http_429", "m", 429, 0.0}));
    EXPECT_EQ(none, (BackendError{Kind::rateLimited, "http_429", "m", 429, std::nullopt}));
    // Each of these differs from none in one field, in turn kind, code, message and status, so an
    // equality that forgot one of them would fail here.
    for (auto changed : {BackendError{Kind::server, "http_429", "m", 429, {}}, BackendError{Kind::rateLimited, "x", "m", 429, {}},
                         BackendError{Kind::rateLimited, "http_429", "n", 429, {}},
                         BackendError{Kind::rateLimited, "http_429", "m", 430, {}}}) {
        EXPECT_NE(none, changed);
    }
    EXPECT_EQ(none.description(), "m");
}

// The three timeouts collapse into one error. Network and TLS failures share the code "offline",
// and the remaining kinds are also of kind offline but carry the code "network".
TEST(BackendError, TransportFailuresMapByKind) {
    using HttpKind = HttpError::Kind;
    struct Case {
        HttpKind kind;
        Kind expected;
        std::string code;
    };
    const std::vector<Case> cases = {
        {HttpKind::Network, Kind::offline, "offline"},
        {HttpKind::Tls, Kind::offline, "offline"},
        {HttpKind::ConnectTimeout, Kind::timeout, "timeout"},
        {HttpKind::IdleTimeout, Kind::timeout, "timeout"},
        {HttpKind::TotalTimeout, Kind::timeout, "timeout"},
        {HttpKind::InvalidUrl, Kind::offline, "network"},
        {HttpKind::UnsupportedScheme, Kind::offline, "network"},
        {HttpKind::InvalidRequest, Kind::offline, "network"},
        {HttpKind::TooLarge, Kind::offline, "network"},
        {HttpKind::TooManyRedirects, Kind::offline, "network"},
        {HttpKind::RedirectRefused, Kind::offline, "network"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(HttpError::kindName(c.kind)));
        // The "detail" text must not show up in the result: the message is fixed by the kind, as
        // the check below demands.
        const BackendError error = backendErrorFromTransport(HttpError{c.kind, "detail"});
        EXPECT_EQ(error.kind, c.expected);
        EXPECT_EQ(error.code, c.code);
        // The message follows the kind and not the code, so "offline" and "network" errors read
        // the same to the user.
        EXPECT_EQ(error.message, c.expected == Kind::timeout
                                     ? "The server took too long to answer."
                                     : "The server cannot be reached. Check the internet connection.");
        EXPECT_EQ(error.status, 0);
        EXPECT_EQ(error.retryAfter, std::nullopt);
    }
}
