/*
 * Drives HttpClient over real loopback connections and checks both ends: the result the caller
 * gets and what the servers recorded. Exchanges go one of two ways. perform() blocks and returns
 * the result, while send() runs the transfer on another thread and queues body pieces and the
 * completion on the scheduler, where they wait until the test runs it. Servers keep their request
 * log for a whole test, so tests with several cases compare counts before and after an exchange.
 * RawListener stands in where a connection attempt itself is the thing to detect or to stall.
 */
#include "base/HttpClient.hpp"
#include "support/LoopbackServer.hpp"
#include "support/WaitableScheduler.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using quarn::HttpCall;
using quarn::HttpClient;
using quarn::HttpError;
using quarn::HttpRequest;
using quarn::HttpResult;
using quarn::test::LoopbackServer;
using quarn::test::WaitableScheduler;
using Kind = HttpError::Kind;

namespace quarn {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// HttpError; failed assertions then print the kind and message instead of raw bytes.
void PrintTo(const HttpError& e, std::ostream* os) { *os << HttpError::kindName(e.kind) << ": " << e.message; }
}  // namespace quarn

namespace {

// Turns either outcome into text for failure messages, so a test that expected an error still
// shows the status it got, and the other way round.
std::string describe(const HttpResult& r) {
    return r ? "status " + std::to_string(r->status)
             : std::string(HttpError::kindName(r.error().kind)) + ": " + r.error().message;
}

// A bare TCP listener that never accepts: shows whether anybody tried to connect,
// and, once its backlog is full, makes new connections hang.
class RawListener {
public:
    RawListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in addr is still 0, so the kernel picks a free one; getsockname below reads
        // back which. That lets tests run side by side without fixed ports.
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // With a backlog of 0 the kernel holds hardly any finished connections, so the few made by
        // fillBacklog() are enough to fill it.
        listen(fd_, 0);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~RawListener() {
        // The fillers hold their places in the backlog for as long as they are open, so they are
        // closed only here, together with the listener.
        for (int fd : fillers_) close(fd);
        close(fd_);
    }
    int port() const { return port_; }
    bool hasPendingConnection() const {
        pollfd p{fd_, POLLIN, 0};
        // A listening socket becomes readable once a finished connection waits to be accepted. The
        // timeout of 0 makes this a look at the present state, so call it after the exchange has
        // ended.
        return poll(&p, 1, 0) > 0;
    }
    // Connects until the kernel stops completing handshakes for this port.
    void fillBacklog() {
        for (int i = 0; i < 4; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(port_));
            // The sockets are non-blocking, so connect returns at once even when the handshake
            // hangs. Its result is ignored because the attempts beyond the backlog are expected to
            // stay unfinished.
            connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            fillers_.push_back(fd);
        }
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

class HttpClientTest : public ::testing::Test {
protected:
    // Declared first so that it goes last: clients close their connections before.
    LoopbackServer server;
    LoopbackServer otherServer;  // another origin: same host, other port
    // Has to be declared before the client, which is built with it: members are destroyed in
    // reverse order, so the scheduler outlives the client that posts to it.
    WaitableScheduler scheduler;
    HttpClient client{scheduler};

    // Runs the exchange through send() and the scheduler.
    HttpResult sendAndWait(HttpRequest request) {
        std::optional<HttpResult> result;
        client.send(std::move(request), [&](HttpResult r) { result = std::move(r); });
        // The completion runs inside runUntil, on this thread, so result needs no lock. If the
        // wait gives up, the expectation fails and the error below is returned, which spares
        // callers from reading an empty optional.
        EXPECT_TRUE(scheduler.runUntil([&] { return result.has_value(); }));
        return result ? std::move(*result) : std::unexpected(HttpError{Kind::Network, "no result"});
    }

    // Answers path with a redirect to location.
    void redirect(LoopbackServer& s, const std::string& path, std::string location, int status = 302) {
        // The handler runs later, on a server thread, after this function has returned, so it
        // keeps its own copies of location and status.
        s.get(path, [location, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Location", location);
            res.set_content("moved", "text/plain");
        });
    }

    void answer(LoopbackServer& s, const std::string& path, std::string body) {
        s.get(path, [body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
    }

    // Serves a body from path and hands the probe of its stream to the test.
    std::future<std::shared_ptr<LoopbackServer::StreamProbe>> stream(const std::string& path,
                                                                      LoopbackServer::StreamOptions options) {
        // Handlers are stored as copyable functions while a promise can only be moved, hence the
        // shared pointer. A promise also takes a value only once, so a path set up here may be
        // requested a single time; tests with several cases use a new path for each.
        auto promise = std::make_shared<std::promise<std::shared_ptr<LoopbackServer::StreamProbe>>>();
        auto future = promise->get_future();
        server.get(path, [this, promise, options](const httplib::Request&, httplib::Response& res) {
            // The future becomes ready only when the request arrives, so get() on it also waits
            // for the exchange to reach the server.
            promise->set_value(server.streamBody(res, options));
        });
        return future;
    }
};

}  // namespace

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAndReadsTheResponse) {
    struct Case {
        std::string method;
        std::string body;
        std::string contentType;  // empty: none given
        std::string expectedBody;
    };
    const std::vector<Case> cases = {
        {"GET", "", "", "GET:"},
        {"HEAD", "", "", ""},
        {"POST", R"({"a":1})", "application/json", R"(POST:{"a":1})"},
        {"POST", "", "", "POST:"},
        {"PUT", "data", "text/plain", "PUT:data"},
        {"PATCH", "p", "", "PATCH:p"},
        {"DELETE", "", "", "DELETE:"},
        {"OPTIONS", "", "", "OPTIONS:"},
    };
    // HEAD is not registered because the server answers it from the GET handler; the HEAD case
    // above therefore expects the same 201 and headers, but an empty body.
    for (const auto& method : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
        server.on(method, "/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_header("X-Multi", "a");
            // Setting the same name twice sends two header lines. The checks below expect get() to
            // return the first, getAll() both in order, and either to ignore the case of the name.
            res.set_header("X-Multi", "b");
            res.set_content(req.method + ":" + req.body, "text/plain");
        });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.body);
        HttpRequest request;
        request.method = c.method;
        request.url = server.url("/echo?q=1");
        request.body = c.body;
        request.headers.set("X-Test", "yes");
        if (!c.contentType.empty()) request.headers.set("Content-Type", c.contentType);
        // The log still holds the requests of earlier cases; exactly one more entry shows that
        // nothing was sent twice.
        const size_t before = server.requests().size();

        auto result = client.perform(request);

        ASSERT_TRUE(result) << describe(result);
        EXPECT_EQ(result->status, 201);
        EXPECT_EQ(result->body, c.expectedBody);
        EXPECT_EQ(result->finalUrl, server.url("/echo?q=1"));
        EXPECT_EQ(result->headers.get("x-multi"), "a");
        EXPECT_EQ(result->headers.getAll("X-MULTI"), (std::vector<std::string>{"a", "b"}));

        auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& sent = requests.back();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.target, "/echo?q=1");
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.headers.get("X-Test"), "yes");
        EXPECT_EQ(sent.headers.get("Content-Type").value_or(""), c.contentType) << "no Content-Type of libcurl's own";
        // libcurl can add an Expect header of its own to requests with a body, which would cost an
        // extra round trip.
        EXPECT_FALSE(sent.headers.contains("Expect"));
        EXPECT_FALSE(sent.headers.contains("Cookie"));
    }
}

TEST_F(HttpClientTest, SendDeliversOnlyWhenTheMainThreadRunsTheScheduler) {
    answer(server, "/", "hello");
    // The second URL is refused without network traffic, so its result is known almost at once. It
    // still has to take the way through the scheduler, or callers would need to cope with a
    // callback inside send().
    for (const std::string& url : {server.url("/"), std::string("file:///etc/passwd")}) {
        SCOPED_TRACE(url);
        std::optional<HttpResult> result;
        client.send(HttpRequest::get(url), [&](HttpResult r) { result = std::move(r); });
        EXPECT_FALSE(result) << "never from inside send";
        // Waits until the result is queued but does not run it; the check that follows would
        // otherwise pass merely because the transfer was still under way.
        ASSERT_TRUE(scheduler.waitForPending());
        EXPECT_FALSE(result);
        scheduler.runPending();
        ASSERT_TRUE(result);
    }
}

TEST_F(HttpClientTest, RefusesOtherSchemesAndBadUrlsWithoutConnecting) {
    RawListener listener;
    const std::string hostPort = "127.0.0.1:" + std::to_string(listener.port());
    struct Case {
        std::string url;
        Kind kind;
    };
    // A well-formed URL with another scheme is told apart from text that is no usable URL. The
    // upper-case entries make sure that letter case does not get a scheme past the check, and
    // those with a host point at the listener, so a connection attempt would show.
    const std::vector<Case> cases = {
        {"ftp://" + hostPort + "/file", Kind::UnsupportedScheme},
        {"FTP://" + hostPort + "/file", Kind::UnsupportedScheme},
        {"file:///etc/passwd", Kind::UnsupportedScheme},
        {"FILE:///etc/passwd", Kind::UnsupportedScheme},
        {"gopher://" + hostPort + "/", Kind::UnsupportedScheme},
        {"dict://" + hostPort + "/", Kind::UnsupportedScheme},
        {"ws://" + hostPort + "/", Kind::UnsupportedScheme},
        {"javascript:alert(1)", Kind::UnsupportedScheme},
        {"data:text/plain,hi", Kind::UnsupportedScheme},
        {"", Kind::InvalidUrl},
        {"not a url", Kind::InvalidUrl},
        {hostPort + "/", Kind::InvalidUrl},
        {"http://", Kind::InvalidUrl},
        {"http://exa mple.com/", Kind::InvalidUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto result = client.perform(HttpRequest::get(c.url));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.kind) << describe(result);
        EXPECT_FALSE(listener.hasPendingConnection());
    }
}

TEST_F(HttpClientTest, RedirectToAnotherSchemeIsRefusedWithoutConnecting) {
    RawListener listener;
    redirect(server, "/to-file", "file:///etc/passwd");
    // The target is the listener's port, so following this redirect would leave a pending
    // connection there; /to-file covers a target that needs no network at all.
    redirect(server, "/to-ftp", "ftp://127.0.0.1:" + std::to_string(listener.port()) + "/x", 301);
    for (const auto& path : {"/to-file", "/to-ftp"}) {
        SCOPED_TRACE(path);
        auto result = client.perform(HttpRequest::get(server.url(path)));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::UnsupportedScheme) << describe(result);
        EXPECT_FALSE(listener.hasPendingConnection());
    }
}

TEST_F(HttpClientTest, CredentialsAreNotForwardedToAnotherOrigin) {
    const std::string port = std::to_string(server.port());
    redirect(server, "/same", "/land");
    redirect(server, "/same-absolute", server.url("/land"));
    redirect(server, "/other-port", otherServer.url("/land"));
    redirect(server, "/other-host", "http://localhost:" + port + "/land-by-name");
    // The chain ends at the origin it began at. Credentials dropped on the way out must not come
    // back on the last hop, so /there-and-back expects none.
    redirect(server, "/there-and-back", otherServer.url("/back"));
    redirect(otherServer, "/back", server.url("/land-again"));
    answer(server, "/land", "ok");
    answer(server, "/land-by-name", "ok");
    answer(server, "/land-again", "ok");
    answer(otherServer, "/land", "ok");

    struct Case {
        std::string start;
        LoopbackServer* landing;
        std::string landingPath;
        bool keepsCredentials;
    };
    const std::vector<Case> cases = {
        {"/same", &server, "/land", true},
        {"/same-absolute", &server, "/land", true},
        {"/other-port", &otherServer, "/land", false},
        {"/other-host", &server, "/land-by-name", false},
        {"/there-and-back", &server, "/land-again", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        HttpRequest request = HttpRequest::get(server.url(c.start));
        request.headers.set("Authorization", "Bearer secret");
        request.headers.set("Cookie", "session=secret");
        request.headers.set("Proxy-Authorization", "Basic c2VjcmV0");
        request.headers.set("X-Harmless", "1");
        // /land on the first server is reached by two cases, so the landing is found as the one
        // entry added after this count.
        const size_t before = c.landing->requestsTo(c.landingPath).size();

        auto result = client.perform(request);

        ASSERT_TRUE(result) << describe(result);
        EXPECT_EQ(result->status, 200);
        auto landed = c.landing->requestsTo(c.landingPath);
        ASSERT_EQ(landed.size(), before + 1);
        const auto& headers = landed.back().headers;
        EXPECT_EQ(headers.contains("Authorization"), c.keepsCredentials);
        EXPECT_EQ(headers.contains("Cookie"), c.keepsCredentials);
        EXPECT_EQ(headers.contains("Proxy-Authorization"), c.keepsCredentials);
        // An ordinary header survives each of these redirects, which shows that the credentials
        // are picked out rather than the headers dropped as a whole.
        EXPECT_EQ(headers.get("X-Harmless"), "1");
        // The first request did carry the credentials; without this check a client that never
        // sends them would pass the cases that expect none.
        EXPECT_EQ(server.requestsTo(c.start).back().headers.get("Authorization"), "Bearer secret");
    }
}

TEST_F(HttpClientTest, DontFollowReturnsTheRedirectItself) {
    redirect(server, "/start", "/land");
    answer(server, "/land", "ok");
    HttpRequest request = HttpRequest::get(server.url("/start"));
    request.redirects = HttpRequest::RedirectPolicy::dontFollow();

    auto result = sendAndWait(request);

    ASSERT_TRUE(result) << describe(result);
    EXPECT_EQ(result->status, 302);
    EXPECT_EQ(result->headers.get("location"), "/land");
    EXPECT_EQ(result->body, "moved");
    // No hop was taken, so the final URL stays the one asked for and the body is that of the
    // redirect answer, not of /land.
    EXPECT_EQ(result->finalUrl, server.url("/start"));
    EXPECT_TRUE(server.requestsTo("/land").empty());
}

TEST_F(HttpClientTest, RedirectCheckSeesEveryHopAndCanStopOne) {
    redirect(server, "/a", "/b");
    redirect(server, "/b", otherServer.url("/c"), 307);
    answer(otherServer, "/c", "far");

    std::vector<HttpRequest::Redirect> seen;  // the check runs on the transfer thread; read after delivery
    auto check = [&seen](bool allowOtherOrigin) {
        return HttpRequest::RedirectPolicy::followIf([&seen, allowOtherOrigin](const HttpRequest::Redirect& hop) {
            seen.push_back(hop);
            // Hops count from 1. With allowOtherOrigin false, the step from /a to /b is hop 1 and
            // passes, while the step from /b to the other server is hop 2 and is refused.
            return allowOtherOrigin || hop.hop == 1;
        });
    };

    HttpRequest refused = HttpRequest::get(server.url("/a"));
    refused.redirects = check(false);
    auto result = sendAndWait(refused);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::RedirectRefused);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].status, 302);
    EXPECT_EQ(seen[0].from, server.url("/a"));
    EXPECT_EQ(seen[0].to, server.url("/b"));
    EXPECT_EQ(seen[0].hop, 1);
    EXPECT_EQ(seen[1].status, 307);
    EXPECT_EQ(seen[1].from, server.url("/b"));
    EXPECT_EQ(seen[1].to, otherServer.url("/c"));
    EXPECT_EQ(seen[1].hop, 2);
    EXPECT_TRUE(otherServer.requests().empty()) << "a refused hop is never requested";

    // Both runs append to the same vector, so it is emptied to make the final count cover the
    // second run alone.
    seen.clear();
    HttpRequest allowed = HttpRequest::get(server.url("/a"));
    allowed.redirects = check(true);
    result = sendAndWait(allowed);
    ASSERT_TRUE(result) << describe(result);
    EXPECT_EQ(result->body, "far");
    EXPECT_EQ(result->finalUrl, otherServer.url("/c"));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(HttpClientTest, StopsAfterTheMaximumNumberOfRedirects) {
    redirect(server, "/loop", "/loop");
    HttpRequest request = HttpRequest::get(server.url("/loop"));
    // The limit counts followed redirects, not requests: the first request plus 3 followed ones
    // make the 4 seen below, and the redirect in the fourth answer raises the error.
    request.redirects = HttpRequest::RedirectPolicy::followAll(3);
    auto result = client.perform(request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::TooManyRedirects);
    EXPECT_EQ(server.requestsTo("/loop").size(), 4u);
}

TEST_F(HttpClientTest, RedirectsRewriteTheMethodLikeBrowsers) {
    struct Case {
        std::string method;
        int status;
        std::string landedMethod;
        bool keepsBody;
    };
    // After 303 both methods become GET, and POST does so after 301 and 302 as well. PUT keeps its
    // method and body after 302, and 307 and 308 change nothing.
    const std::vector<Case> cases = {
        {"POST", 301, "GET", false}, {"POST", 302, "GET", false}, {"POST", 303, "GET", false},
        {"PUT", 303, "GET", false},  {"PUT", 302, "PUT", true},   {"POST", 307, "POST", true},
        {"PUT", 308, "PUT", true},
    };
    for (const auto& method : {"GET", "POST", "PUT"}) {
        server.on(method, "/land", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + std::to_string(c.status));
        // The path carries the status and the handler is bound to the method, so POST and PUT with
        // the same status do not replace each other's answer.
        const std::string start = "/start" + std::to_string(c.status);
        server.on(c.method, start, [status = c.status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Location", "/land");
        });
        const size_t before = server.requestsTo("/land").size();

        auto result = client.perform(HttpRequest::withBody(c.method, server.url(start), "payload", "text/plain"));

        ASSERT_TRUE(result) << describe(result);
        auto landed = server.requestsTo("/land");
        ASSERT_EQ(landed.size(), before + 1);
        EXPECT_EQ(landed.back().method, c.landedMethod);
        EXPECT_EQ(landed.back().body, c.keepsBody ? "payload" : "");
        // Content-Type describes the body, so it has to go when the body is dropped; a GET that
        // still announced text/plain would describe nothing.
        EXPECT_EQ(landed.back().headers.contains("Content-Type"), c.keepsBody);
    }
}

TEST_F(HttpClientTest, BodyOverTheCapIsCutOffWhileReceiving) {
    constexpr size_t kCap = 256 * 1024;
    struct Case {
        bool chunked;
        size_t total;
        bool fits;
    };
    // The cap is 262144 bytes. A body of exactly that size fits, so the limit is inclusive, and 64
    // MiB is far enough over it to tell an early stop from a full read.
    const std::vector<Case> cases = {
        {true, 64 << 20, false},  // no length given: only counting while receiving can stop it
        {false, 64 << 20, false},
        {true, kCap, true},
        {false, kCap, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chunked ? "chunked " : "with length ") + std::to_string(c.total));
        const std::string path = "/big" + std::to_string(n++);
        auto probe = stream(path, {.totalBytes = c.total, .chunked = c.chunked});
        HttpRequest request = HttpRequest::get(server.url(path));
        request.maxBodyBytes = kCap;

        auto result = client.perform(request);

        // Bounded, so that a request which never reached the server fails the test here instead of
        // hanging in get().
        ASSERT_EQ(probe.wait_for(10s), std::future_status::ready);
        auto sent = probe.get();
        ASSERT_TRUE(sent->waitUntilFinished(10s));
        if (c.fits) {
            ASSERT_TRUE(result) << describe(result);
            EXPECT_EQ(result->body.size(), c.total);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, Kind::TooLarge) << describe(result);
            EXPECT_TRUE(sent->writeFailed()) << "the client hung up";
            // The server can write more than the client reads, because socket buffers take some of
            // it. Half of 64 MiB leaves ample room for that and still rules out a full download.
            EXPECT_LT(sent->bytesSent(), c.total / 2) << "and did not read on to the end";
        }
    }

    // HEAD asks for no body: the length of the one it describes does not matter.
    stream("/big-head", {.totalBytes = 64 << 20});
    HttpRequest head = HttpRequest::get(server.url("/big-head"));
    head.method = "HEAD";
    // The announced length of 67108864 is far over this cap, so a client that judged by
    // Content-Length alone would refuse the answer with TooLarge.
    head.maxBodyBytes = kCap;
    auto result = client.perform(head);
    ASSERT_TRUE(result) << describe(result);
    EXPECT_EQ(result->headers.get("Content-Length"), std::to_string(64 << 20));
}

TEST_F(HttpClientTest, StreamsTheBodyInPiecesOnTheMainThreadBeforeTheCompletion) {
    auto probe = stream("/stream", {.totalBytes = 200 * 1024, .chunkBytes = 16 * 1024, .chunked = true});
    const auto mainThread = std::this_thread::get_id();
    std::string streamed;
    bool onMain = true;
    std::optional<HttpResult> result;
    size_t streamedAtCompletion = 0;
    HttpRequest request = HttpRequest::get(server.url("/stream"));
    request.onBodyChunk = [&](std::string_view piece) {
        // Once false, the flag stays false, so a single piece delivered on another thread is
        // enough to fail the test at the end.
        onMain = onMain && std::this_thread::get_id() == mainThread;
        streamed += piece;
    };
    client.send(request, [&](HttpResult r) {
        // Noting the size at this moment proves the order: a piece delivered after the completion
        // would leave this number short of 200 KiB even if the full text arrived in the end.
        streamedAtCompletion = streamed.size();
        result = std::move(r);
    });
    ASSERT_TRUE(scheduler.runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << describe(*result);
    // Pieces handed to onBodyChunk are not collected as well, so a caller that streams finds the
    // body of the result empty.
    EXPECT_TRUE((*result)->body.empty());
    EXPECT_EQ(streamedAtCompletion, 200u * 1024);
    EXPECT_EQ(streamed, std::string(200 * 1024, 'x'));
    EXPECT_TRUE(onMain);
}

TEST_F(HttpClientTest, CancelAbortsTheTransferAndNothingIsDeliveredAfterIt) {
    // 10 MiB in pieces of 1 KiB are 10240 pieces, and at 10 ms each they take over 100 seconds, so
    // the transfer cannot finish by itself before the cancel.
    constexpr size_t kTotal = 10 << 20;  // at 1 KiB per 10 ms: far longer than the test
    auto probe = stream("/slow", {.totalBytes = kTotal, .chunkBytes = 1024, .pause = 10ms});
    HttpCall call;
    int chunks = 0;
    bool completed = false;
    HttpRequest request = HttpRequest::get(server.url("/slow"));
    request.onBodyChunk = [&](std::string_view) {
        ++chunks;
        // The handle is assigned only after send() returns. Using it here works because pieces are
        // delivered by the scheduler, which first runs in runUntil below.
        call.cancel();
    };
    call = client.send(request, [&](HttpResult) { completed = true; });

    ASSERT_TRUE(scheduler.runUntil([&] { return chunks > 0; }));
    auto sent = probe.get();
    ASSERT_TRUE(sent->waitUntilFinished(10s));
    EXPECT_TRUE(sent->writeFailed()) << "the connection was dropped";
    EXPECT_LT(sent->bytesSent(), kTotal);
    // Runs whatever was queued before the cancel took hold; further pieces or a completion in that
    // queue must be dropped, so the count stays at 1.
    scheduler.runPending();
    EXPECT_EQ(chunks, 1);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(call.isCancelled());
}

TEST_F(HttpClientTest, CancelFromAnotherThreadWakesABlockingPerform) {
    stream("/stall", {.totalBytes = 1 << 20, .chunkBytes = 1024, .stallAfterBytes = 1024});
    HttpCall call;
    std::promise<void> firstPiece;
    std::thread canceller([&] {
        // Waiting for the first piece makes sure that the cancel meets a transfer in the middle of
        // its body, not one that has yet to connect.
        firstPiece.get_future().wait();
        // Nothing shows from outside that the transfer is back to waiting on its idle
        // connection: give it time to get there and for libcurl's own short timers
        // (about 200 ms after connecting) to run out, so that only a wake-up ends the wait.
        std::this_thread::sleep_for(300ms);
        call.cancel();
    });
    HttpRequest request = HttpRequest::get(server.url("/stall"));
    // Both limits lie far above the 5 seconds allowed below, so neither timeout can end the wait
    // in place of the cancel.
    request.idleTimeout = 20s;
    request.totalTimeout = 20s;
    bool first = true;
    request.onBodyChunk = [&](std::string_view) {
        // The first 1024 bytes may arrive in several pieces, and a promise set a second time
        // throws, so only the first piece sets it.
        if (std::exchange(first, false)) firstPiece.set_value();
    };
    const auto start = std::chrono::steady_clock::now();
    auto result = client.perform(request, call);
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::Cancelled);
    EXPECT_LT(took, 5s) << "the cancel woke the waiting transfer";
}

TEST_F(HttpClientTest, TimeOutsFire) {
    RawListener unresponsive;
    // With the backlog full, a new handshake stays unanswered instead of being refused, which is
    // what makes the connect timeout the limit that ends it.
    unresponsive.fillBacklog();
    server.get("/no-answer", [this](const httplib::Request&, httplib::Response& res) {
        // Keeps the answer back far beyond the 200 ms idle limit of its case; waiting on the
        // shutdown lets the handler go when the server stops.
        server.waitForShutdown(20s);
        res.set_content("late", "text/plain");
    });
    stream("/stall", {.totalBytes = 1 << 20, .chunkBytes = 1024, .stallAfterBytes = 1024});
    stream("/trickle", {.totalBytes = 1 << 20, .chunkBytes = 100, .pause = 20ms});

    struct Case {
        std::string name;
        std::string url;
        std::chrono::milliseconds connect, idle, total;
        Kind kind;
    };
    // Each case makes one limit short and leaves the other two at 20 seconds, so the reported kind
    // shows which one fired. In the last case 100 bytes arrive every 20 ms: the idle limit keeps
    // starting over, and only the total of 300 ms can end a body that would take minutes.
    const std::vector<Case> cases = {
        {"connect", "http://127.0.0.1:" + std::to_string(unresponsive.port()) + "/", 200ms, 20s, 20s,
         Kind::ConnectTimeout},
        {"idle before the response", server.url("/no-answer"), 20s, 200ms, 20s, Kind::IdleTimeout},
        {"idle in the body", server.url("/stall"), 20s, 200ms, 20s, Kind::IdleTimeout},
        {"total while data still flows", server.url("/trickle"), 20s, 20s, 300ms, Kind::TotalTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = HttpRequest::get(c.url);
        request.connectTimeout = c.connect;
        request.idleTimeout = c.idle;
        request.totalTimeout = c.total;
        auto result = sendAndWait(request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.kind) << describe(result);
        EXPECT_TRUE(result.error().isTimeout());
    }
}

TEST_F(HttpClientTest, RejectsBadMethodsAndHeadersBeforeSendingAnything) {
    answer(server, "/", "ok");
    struct Case {
        std::string name;
        std::string method;
        quarn::HttpHeaders headers;
    };
    // A line break in a header value or in the method would let text from one field become further
    // lines of the request. The method case tries just that: its text ends the request line and
    // starts a header.
    const std::vector<Case> cases = {
        {"line break in a value", "GET", {{"X-A", "1\r\nX-Injected: 1"}}},
        {"bare newline in a value", "GET", {{"X-A", "1\nX-Injected: 1"}}},
        {"space in a name", "GET", {{"Bad Name", "1"}}},
        {"colon in a name", "GET", {{"X-A:", "1"}}},
        {"method with a space", "GET / HTTP/1.1\r\nX:", {}},
        {"empty method", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = HttpRequest::get(server.url("/"));
        request.method = c.method;
        request.headers = c.headers;
        auto result = client.perform(request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::InvalidRequest) << describe(result);
    }
    // Checked once for all the cases: the log is empty only if none of them reached the server,
    // which otherwise would have answered "ok".
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, DestroyingTheClientAbortsItsExchangesSilently) {
    auto probe = stream("/slow", {.totalBytes = 10 << 20, .chunkBytes = 1024, .pause = 10ms});
    auto doomed = std::make_unique<HttpClient>(scheduler);
    bool called = false;
    HttpRequest request = HttpRequest::get(server.url("/slow"));
    request.onBodyChunk = [&](std::string_view) { called = true; };
    doomed->send(request, [&](HttpResult) { called = true; });
    // The piece is queued but not yet run, which is the hard case: the client goes away while a
    // task on its behalf still sits in the scheduler.
    ASSERT_TRUE(scheduler.waitForPending()) << "a first piece is on its way to the main thread";
    auto sent = probe.get();

    doomed.reset();

    ASSERT_TRUE(sent->waitUntilFinished(10s));
    EXPECT_TRUE(sent->writeFailed());
    // Runs the task left over from the destroyed client. It must neither touch the client nor call
    // the hooks, whose references into the test are used through called.
    scheduler.runPending();
    EXPECT_FALSE(called) << "nothing reaches the owner after the client is gone";
}

// The threads of this process that carry the main thread's name, as the ones
// std::thread starts do (a library's own thread pools name theirs).
size_t threadCount() {
    auto nameOf = [](const std::filesystem::path& task) {
        std::ifstream in(task / "comm");
        std::string name;
        std::getline(in, name);
        return name;
    };
    // On Linux the main thread's id equals the process id. Threads started later inherit the name
    // of their creator, so comparing names picks out those that nobody renamed.
    const std::string main = nameOf("/proc/self/task/" + std::to_string(getpid()));
    size_t count = 0;
    // A thread may end between being listed and being read. Its name then comes back empty, does
    // not match, and is left out of the count.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        if (nameOf(entry.path()) == main) ++count;
    return count;
}

TEST(HttpClientThreads, AClientStartsItsTransferThreadWithItsFirstSend) {
    WaitableScheduler scheduler;
    const size_t before = threadCount();
    std::vector<std::unique_ptr<HttpClient>> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(std::make_unique<HttpClient>(scheduler));
    EXPECT_EQ(threadCount(), before) << "clients that never send cost no thread";

    // A refused scheme ends on the transfer thread without touching the network.
    for (int round = 0; round < 2; ++round) {
        std::optional<HttpResult> result;
        clients[0]->send(HttpRequest::get("file:///etc/passwd"), [&](HttpResult r) { result = std::move(r); });
        ASSERT_TRUE(scheduler.runUntil([&] { return result.has_value(); }));
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().kind, Kind::UnsupportedScheme) << describe(*result);
        EXPECT_EQ(threadCount(), before + 1) << "one thread per client, started once";
    }
    // The count is compared right after this, so destroying a client has to wait for its thread to
    // finish; a thread merely told to stop could still be counted.
    clients.clear();
    EXPECT_EQ(threadCount(), before);
}

TEST(HttpClientTls, HttpsWorksOnlyWithTheTrustedCertificate) {
    LoopbackServer secure(LoopbackServer::Scheme::Https);
    LoopbackServer stranger(LoopbackServer::Scheme::Https);  // another self-signed certificate
    secure.get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
    WaitableScheduler scheduler;

    // The server's certificate is self-signed, so it has to be given as trusted itself; no
    // authority stands behind it.
    HttpClient trusting(scheduler, {.trustedCertificatesPem = secure.certificatePem()});
    auto result = trusting.perform(HttpRequest::get(secure.url("/")));
    ASSERT_TRUE(result) << describe(result);
    EXPECT_EQ(result->body, "secure");

    struct Case {
        std::string name;
        HttpClient::Config config;
    };
    // The default config relies on the system's store, which does not know the certificate. The
    // second case shows that giving some certificate is not enough: it must be the one this server
    // presents.
    const std::vector<Case> refusing = {
        {"system trust store", {}},
        {"another certificate", {.trustedCertificatesPem = stranger.certificatePem()}},
    };
    for (const auto& c : refusing) {
        SCOPED_TRACE(c.name);
        HttpClient client(scheduler, c.config);
        auto refused = client.perform(HttpRequest::get(secure.url("/")));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, Kind::Tls) << describe(refused);
    }
}

TEST_F(HttpClientTest, PeerCheckRefusesBeforeAnythingIsSent) {
    RawListener listener;
    HttpRequest request = HttpRequest::get("http://127.0.0.1:" + std::to_string(listener.port()) + "/x");
    request.allowPeer = [](const HttpRequest::Peer&) { return false; };
    const auto refused = sendAndWait(request);
    ASSERT_FALSE(refused) << describe(refused);
    EXPECT_EQ(refused.error().kind, Kind::AddressRefused);
    // The peer check comes before the connect, not just before the request is written, so even the
    // bare TCP connection must not show up here.
    EXPECT_FALSE(listener.hasPendingConnection());

    // Every hop is asked, with its number; a refused hop reaches nobody.
    redirect(server, "/start", otherServer.url("/target"));
    answer(otherServer, "/target", "reached");
    std::vector<int> hops;
    std::mutex hopsMutex;
    HttpRequest redirected = HttpRequest::get(server.url("/start"));
    redirected.allowPeer = [&](const HttpRequest::Peer& peer) {
        // The hook may run on the transfer thread, so the list is locked while it grows; the check
        // further down reads it after the result has been delivered.
        std::lock_guard lock(hopsMutex);
        hops.push_back(peer.hop);
        // Hop 0 is the connection for the original URL and hop 1 the one after the first redirect.
        // The first server is therefore reached, the second refused, and the list ends as 0, 1.
        return peer.hop == 0;
    };
    const auto second = sendAndWait(redirected);
    ASSERT_FALSE(second) << describe(second);
    EXPECT_EQ(second.error().kind, Kind::AddressRefused);
    EXPECT_EQ(hops, (std::vector<int>{0, 1}));
    EXPECT_TRUE(otherServer.requests().empty());
}

TEST_F(HttpClientTest, ResponseHeadHookAndByteBudgetEndTheExchangeAsASuccess) {
    // An endless body: only an exchange that stops at the head comes back.
    stream("/endless", {.totalBytes = size_t{1} << 40, .stallAfterBytes = 0, .contentType = "image/png"});
    HttpRequest head = HttpRequest::get(server.url("/endless"));
    std::optional<int> seenStatus;
    head.onResponseHead = [&](int status, const quarn::HttpHeaders& headers) {
        seenStatus = status;
        // Returning false ends the exchange at the head. The type is image/png here, so the
        // comparison is false, and the caller gets status and headers with an empty body rather
        // than an error.
        return headers.get("Content-Type") != "image/png";
    };
    const auto headOnly = sendAndWait(head);
    ASSERT_TRUE(headOnly) << describe(headOnly);
    EXPECT_EQ(headOnly->status, 200);
    EXPECT_EQ(seenStatus, 200);
    EXPECT_EQ(headOnly->headers.get("Content-Type"), "image/png");
    EXPECT_TRUE(headOnly->body.empty());

    // The first bytes of a body over the budget are the body; the cap does not apply.
    stream("/long", {.totalBytes = 1'000'000, .contentType = "text/html"});
    HttpRequest budget = HttpRequest::get(server.url("/long"));
    budget.keepFirstBytes = 1000;
    // The cap of 10 is below the 1000 bytes to keep, so if it still counted, the exchange would
    // end in TooLarge instead of returning 1000 bytes.
    budget.maxBodyBytes = 10;
    const auto cut = sendAndWait(budget);
    ASSERT_TRUE(cut) << describe(cut);
    EXPECT_EQ(cut->body, std::string(1000, 'x'));
}

TEST_F(HttpClientTest, HopHeaderCountsTheFollowedRedirects) {
    redirect(server, "/a", "/b");
    redirect(server, "/b", otherServer.url("/c"));
    answer(otherServer, "/c", "end");
    HttpRequest request = HttpRequest::get(server.url("/a"));
    // The header is left off the first request and then carries the number of redirects followed
    // so far: none at /a, 1 at /b, 2 at /c, counted on across the change of origin.
    request.redirects.hopHeader = "X-Hop";
    ASSERT_TRUE(sendAndWait(request));
    EXPECT_FALSE(server.requestsTo("/a").front().headers.contains("X-Hop"));
    EXPECT_EQ(server.requestsTo("/b").front().headers.get("X-Hop"), "1");
    EXPECT_EQ(otherServer.requestsTo("/c").front().headers.get("X-Hop"), "2");
}
