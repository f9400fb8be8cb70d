/*
 * These tests run a real SearchClient through a BackendClient against a fake backend, so cache
 * rules are checked by which requests arrive. A test starts a search and pumps the scheduler until
 * its callback has run. The fake numbers its answers in tookMs: an unchanged number means a stored
 * page, a new one a new request. Tests move time through the seconds field, script single replies,
 * and hold replies at gates to fix the order of events. A held search needs awaitRequests next,
 * because its request goes out only once the cache lookup has been delivered.
 */
#include "search/SearchClient.hpp"

#include "account/BackendClient.hpp"
#include "account/BackendError.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/BackendTestSupport.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/search/FakeSearchRoutes.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

using namespace std::chrono_literals;
using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::FakeSearchRoutes;
using quarn::test::WaitableScheduler;
using Kind = BackendError::Kind;
using Reply = FakeBackend::Reply;

namespace {

// A port on 127.0.0.1 that nobody listens on.
int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves sin_port at 0, which asks the kernel to choose a free port during
    // bind; getsockname then reads that port back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    close(fd);
    return ntohs(addr.sin_port);
}

SearchQuery query(std::string text) { return SearchQuery{.query = std::move(text)}; }

class SearchClientTest : public ::testing::Test {
protected:
    FakeBackend backend;
    WaitableScheduler scheduler;
    // The test clock in whole seconds, read by the callback that makeClient passes on. It starts
    // well above zero, which leaves room to step back as well as forward, and it is atomic because
    // the reader may be on another thread.
    std::atomic<int64_t> seconds{1'000'000};

    std::mutex tokenMutex;
    std::optional<std::string> token;

    // Both clients are built by member initialisers, so backend, scheduler, seconds and token must
    // stay declared above them. Destruction runs the other way: of these, the search client goes
    // first, then this reference to the backend client, and only later what their callbacks read.
    std::shared_ptr<BackendClient> backendClient = makeBackendClient(backend.configuration());
    std::unique_ptr<SearchClient> client = makeClient(backendClient);

    // The body runs before any member is destroyed, so the gates open while the fake is still
    // whole. Gates a test has released already are released again here, so a second release must
    // stay without effect.
    ~SearchClientTest() override {
        // Nothing may hold the fake's threads at its shutdown.
        for (auto& gate : gates) gate->release();
    }

    std::shared_ptr<BackendClient> makeBackendClient(BackendConfiguration configuration,
                                                     std::chrono::milliseconds idleTimeout = 20s) {
        BackendClient::Options options = backend.clientOptions();
        options.idleTimeout = idleTimeout;
        options.totalTimeout = idleTimeout * 2;
        return std::make_shared<BackendClient>(
            scheduler, std::move(configuration),
            [this]() -> std::optional<std::string> {
                std::lock_guard lock(tokenMutex);
                return token;
            },
            std::move(options));
    }

    std::unique_ptr<SearchClient> makeClient(std::shared_ptr<BackendClient> through) {
        return std::make_unique<SearchClient>(scheduler, std::move(through), [this] {
            return std::chrono::steady_clock::time_point(std::chrono::seconds(seconds.load()));
        });
    }

    std::vector<std::shared_ptr<FakeBackend::Gate>> gates;
    std::shared_ptr<FakeBackend::Gate> gate() { return gates.emplace_back(std::make_shared<FakeBackend::Gate>()); }

    BackendResult<SearchPage> search(const SearchQuery& q, bool bypassCache = false) {
        // Turns the callback interface into a blocking call: the scheduler is run until the
        // callback has filled result. If that does not happen in time, a made-up server error is
        // returned, so callers never read an empty optional.
        std::optional<BackendResult<SearchPage>> result;
        client->search(q, bypassCache, [&](BackendResult<SearchPage> r) { result = std::move(r); });
        EXPECT_TRUE(scheduler.runUntil([&] { return result.has_value(); }));
        if (!result) return std::unexpected(BackendError{Kind::server, "no answer", "", 0, {}});
        return std::move(*result);
    }

    // The page's "tookMs" is the fake's serial number of the answer.
    int64_t servedBy(const SearchQuery& q, bool bypassCache = false) {
        auto result = search(q, bypassCache);
        EXPECT_TRUE(result) << test::describe(result);
        return result ? result->tookMs : -1;
    }

    // Runs the main thread's part of a search whose lookup missed (the delivery
    // of the lookup, which sends the request), then waits for the backend to
    // have logged `count` requests in all.
    void awaitRequests(size_t count) {
        ASSERT_TRUE(scheduler.waitForPending());
        scheduler.runPending();
        ASSERT_TRUE(backend.waitForRequests(count));
    }

    size_t requestCount() const { return backend.requestsTo("POST", "/api/search").size(); }

    BackendError failureOf(const SearchQuery& q) {
        auto result = search(q);
        EXPECT_FALSE(result) << "the search succeeded";
        if (result) return {};
        if (auto* error = backendError(result.error())) return *error;
        ADD_FAILURE() << "cancelled instead of a backend error";
        return {};
    }
};

}  // namespace

TEST_F(SearchClientTest, SendsTheQueryAndReadsThePage) {
    SearchQuery q{"black holes", SearchKind::videos, "fr", "ca", 2, SearchTimeRange::week, false, false,
                  VideoSource::vimeo};
    auto result = search(q);
    ASSERT_TRUE(result) << test::describe(result);
    EXPECT_EQ(result->query, "black holes");
    EXPECT_EQ(result->page, 2);
    EXPECT_EQ(result->results.kind(), SearchKind::videos);
    EXPECT_EQ(result->results.size(), 2u);

    const auto sent = backend.requestsTo("POST", "/api/search");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, 200);
    EXPECT_EQ(json::parse(sent[0].body), q.toJson());
}

TEST_F(SearchClientTest, ServesAStoredPageForItsLifetimeOnly) {
    const SearchQuery q = query("stars");
    const int64_t first = servedBy(q);
    seconds += 899;
    EXPECT_EQ(servedBy(q), first);
    EXPECT_EQ(requestCount(), 1u);

    seconds += 1;  // 900 s after it was stored: asked again, and replaced
    // The hit at 899 s did not renew the entry. Had it done so, the page would be 1 s old here and
    // the first number would come back.
    const int64_t second = servedBy(q);
    EXPECT_NE(second, first);
    EXPECT_EQ(requestCount(), 2u);
    seconds += 899;
    EXPECT_EQ(servedBy(q), second);
    EXPECT_EQ(requestCount(), 2u);
}

TEST_F(SearchClientTest, ServesThePageExactlyAsReceived) {
    Json page = FakeSearchRoutes::page("q", "web", 1, 7);
    page["cached"] = true;
    page["notices"] = {"from the service"};
    backend.script("POST", "/api/search", Reply::ok(page));
    auto first = search(query("q"));
    ASSERT_TRUE(first) << test::describe(first);
    auto second = search(query("q"));
    ASSERT_TRUE(second) << test::describe(second);
    EXPECT_EQ(*second, *first);
    EXPECT_TRUE(second->cached);
    EXPECT_EQ(second->notices, std::vector<std::string>{"from the service"});
    EXPECT_EQ(requestCount(), 1u);
}

TEST_F(SearchClientTest, BypassAlwaysAsksAndItsAnswerReplacesTheStoredPage) {
    const SearchQuery q = query("comets");
    const int64_t first = servedBy(q);
    const int64_t bypassed = servedBy(q, true);
    EXPECT_NE(bypassed, first);
    EXPECT_EQ(servedBy(q), bypassed);
    seconds += 899;  // the bypassing answer's time counts
    EXPECT_EQ(servedBy(q), bypassed);
    EXPECT_EQ(requestCount(), 2u);
}

TEST_F(SearchClientTest, EveryFieldOfTheQuerySeparatesEntries) {
    const SearchQuery base = query("q");
    // Index 0 stays the plain query and each other entry differs from it in one field. If the
    // cache key left a field out, that variant would be answered with another's page, and the
    // request count would fall short of 10.
    std::vector<SearchQuery> queries(9, base);
    queries[1].query = "Q";
    queries[2].type = SearchKind::images;
    queries[3].language = "fr";
    queries[4].region = "ca";
    queries[5].page = 2;
    queries[6].timeRange = SearchTimeRange::year;
    queries[7].safeSearch = false;
    queries[8].summary = true;
    queries.push_back(base);
    queries.back().source = VideoSource::youtube;

    std::vector<int64_t> served;
    // The first pass fills the cache; the second must get each query's own number back without a
    // request, so all ten entries live side by side.
    for (const auto& q : queries) served.push_back(servedBy(q));
    EXPECT_EQ(requestCount(), queries.size());
    for (size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(servedBy(queries[i]), served[i]) << i;
    EXPECT_EQ(requestCount(), queries.size());
}

TEST_F(SearchClientTest, EvictsTheEarliestStoredPageEvenRightAfterServingIt) {
    for (int i = 0; i < 60; ++i) servedBy(query("q" + std::to_string(i)));
    ASSERT_EQ(requestCount(), 60u);
    servedBy(query("q0"));  // a hit: no request, no change of order
    ASSERT_EQ(requestCount(), 60u);

    // Storing q60 goes over the limit of 60 pages and pushes out q0, the earliest stored, even
    // though q0 was read a moment ago. Reads do not count; the order of storing decides.
    servedBy(query("q60"));  // the 61st stored query
    servedBy(query("q1"));   // still stored
    EXPECT_EQ(requestCount(), 61u);
    servedBy(query("q0"));   // evicted: asked again, which evicts q1 in turn
    EXPECT_EQ(requestCount(), 62u);
    servedBy(query("q2"));
    EXPECT_EQ(requestCount(), 62u);
    servedBy(query("q1"));
    EXPECT_EQ(requestCount(), 63u);
}

TEST_F(SearchClientTest, AFailureChangesNothingAndNeverFallsBackToAStalePage) {
    const SearchQuery q = query("nebula");
    const int64_t stored = servedBy(q);

    backend.script("POST", "/api/search", Reply::error(503, "unavailable", "Search is resting."));
    auto bypassed = search(q, true);
    ASSERT_FALSE(bypassed);
    EXPECT_EQ(servedBy(q), stored);  // the fresh entry survived the failure

    // At an age of 900 s the entry no longer counts as fresh, so the search has to ask, and the
    // caller gets the error rather than the old page.
    seconds += 900;
    backend.script("POST", "/api/search", Reply::error(503, "unavailable", "Search is resting."));
    auto stale = search(q);
    ASSERT_FALSE(stale) << "a stale page was served";
    // The stale entry is kept: with 59 others stored beside it, turning the
    // clock back shows it is still there.
    for (int i = 0; i < 59; ++i) servedBy(query("other" + std::to_string(i)));
    seconds -= 900;  // make the kept entry fresh again to see that it is there
    EXPECT_EQ(servedBy(q), stored);
    // Three requests for the nebula query (the first, the failed bypass, the failed stale search)
    // and 59 for the others; the two hits on the stored page send nothing.
    EXPECT_EQ(requestCount(), 3u + 59u);
}

TEST_F(SearchClientTest, ClearEmptiesTheCacheButALateAnswerIsStillStored) {
    const SearchQuery early = query("early"), late = query("late");
    servedBy(early);
    auto held = gate();
    Reply reply = Reply::ok(FakeSearchRoutes::page("late", "web", 1, 99));
    // The reply is kept back until the gate opens. The lambda holds its own share of the gate, so
    // the gate lives as long as the reply does.
    reply.hold = [gate = held] { gate->pass(); };
    backend.script("POST", "/api/search", reply);

    std::optional<BackendResult<SearchPage>> result;
    client->search(late, false, [&](BackendResult<SearchPage> r) { result = std::move(r); });
    // Two requests in all: the one for early and the held one. Waiting here makes sure that the
    // lookup is over and the request sent before the cache is cleared.
    awaitRequests(2);
    client->clear();
    // The clear is queued work. Without this wait it could run after the released answer was
    // stored, and would then remove the page the test looks for.
    client->waitForQueuedSteps();
    held->release();
    ASSERT_TRUE(scheduler.runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << test::describe(*result);

    EXPECT_EQ(servedBy(late), 99);  // stored after the clear
    EXPECT_EQ(requestCount(), 2u);
    servedBy(early);  // cleared
    EXPECT_EQ(requestCount(), 3u);
}

TEST_F(SearchClientTest, OtherSearchesGoOnWhileOneWaits) {
    auto held = gate();
    Reply reply = Reply::ok(FakeSearchRoutes::page("slow", "web", 1, 99));
    reply.hold = [gate = held] { gate->pass(); };
    backend.script("POST", "/api/search", reply);
    std::optional<BackendResult<SearchPage>> slow;
    client->search(query("slow"), false, [&](BackendResult<SearchPage> r) { slow = std::move(r); });
    awaitRequests(1);

    EXPECT_EQ(servedBy(query("fast")), 1);
    EXPECT_FALSE(slow.has_value());
    held->release();
    ASSERT_TRUE(scheduler.runUntil([&] { return slow.has_value(); }));
    EXPECT_TRUE(*slow);
}

TEST_F(SearchClientTest, OverlappingEqualSearchesBothGoOutAndTheLastStoredIsKept) {
    // Equal searches are not joined: the first answer is still held when the second search looks
    // in the cache, so it finds nothing and sends its own request.
    const SearchQuery q = query("twins");
    auto firstGate = gate(), secondGate = gate();
    Reply first = Reply::ok(FakeSearchRoutes::page("twins", "web", 1, 101));
    first.hold = [gate = firstGate] { gate->pass(); };
    Reply second = Reply::ok(FakeSearchRoutes::page("twins", "web", 1, 102));
    second.hold = [gate = secondGate] { gate->pass(); };
    // Scripted replies are used in order. Waiting for the first request before starting the second
    // search ties page 101 to a and page 102 to b.
    backend.script("POST", "/api/search", first);
    backend.script("POST", "/api/search", second);

    std::optional<BackendResult<SearchPage>> a, b;
    client->search(q, false, [&](BackendResult<SearchPage> r) { a = std::move(r); });
    awaitRequests(1);
    client->search(q, false, [&](BackendResult<SearchPage> r) { b = std::move(r); });
    awaitRequests(2);
    // The second request's answer arrives first; the first one's is stored last.
    secondGate->release();
    ASSERT_TRUE(scheduler.runUntil([&] { return a.has_value() || b.has_value(); }));
    firstGate->release();
    ASSERT_TRUE(scheduler.runUntil([&] { return a.has_value() && b.has_value(); }));
    ASSERT_TRUE(*a && *b);
    EXPECT_NE((*a)->tookMs, (*b)->tookMs);

    const int64_t kept = servedBy(q);
    EXPECT_TRUE(kept == 101 || kept == 102) << kept;
    EXPECT_EQ(requestCount(), 2u);
    // One entry, not two: 59 other queries fit beside it, the 60th evicts it.
    for (int i = 0; i < 59; ++i) servedBy(query("other" + std::to_string(i)));
    EXPECT_EQ(servedBy(q), kept);
    // This is the 60th other query. It brings the number of entries to 61, so the twins page, the
    // earliest stored, is dropped and the next search for it must ask.
    servedBy(query("one more"));
    servedBy(q);
    EXPECT_EQ(requestCount(), 2u + 59u + 2u);
}

TEST_F(SearchClientTest, CancellingReportsACancellationAndStoresNothing) {
    const SearchQuery q = query("cancelled");
    auto held = gate();
    Reply reply = Reply::ok(FakeSearchRoutes::page("cancelled", "web", 1, 99));
    reply.hold = [gate = held] { gate->pass(); };
    auto scripted = backend.script("POST", "/api/search", reply);

    std::optional<BackendResult<SearchPage>> result;
    int answers = 0;
    auto handle = client->search(q, false, [&](BackendResult<SearchPage> r) {
        ++answers;
        result = std::move(r);
    });
    awaitRequests(1);
    handle.cancel();
    ASSERT_TRUE(scheduler.runUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(*result);
    EXPECT_TRUE(isCancellation(result->error()));
    // Only now can the reply leave the fake, after the cancellation was reported. It must neither
    // call back nor be stored.
    held->release();
    handle.cancel();  // again: nothing more

    EXPECT_NE(servedBy(q), 99);  // asked anew: nothing was stored
    EXPECT_EQ(requestCount(), 2u);
    EXPECT_EQ(answers, 1);
}

TEST_F(SearchClientTest, CancellingBeforeTheRequestSendsNothing) {
    std::optional<BackendResult<SearchPage>> result;
    auto handle = client->search(query("never"), false, [&](BackendResult<SearchPage> r) { result = std::move(r); });
    // The scheduler has not run since the search began, so the lookup's result is undelivered and
    // no request has been sent yet.
    handle.cancel();
    ASSERT_TRUE(scheduler.runUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(!*result && isCancellation(result->error()));
    // Lets the lookup finish and runs what it posted, which is where the request would have gone
    // out without the cancellation.
    client->waitForQueuedSteps();
    scheduler.runPending();
    EXPECT_EQ(requestCount(), 0u);
}

TEST_F(SearchClientTest, TheBearerTokenGoesOnlyWhileSignedIn) {
    servedBy(query("signed out"));
    const std::string minted = backend.mintSession().token;
    {
        // The same client is used for both searches, so the token has to be read again with each
        // request and not kept from the start.
        std::lock_guard lock(tokenMutex);
        token = minted;
    }
    servedBy(query("signed in"));
    const auto sent = backend.requestsTo("POST", "/api/search");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].headers.get("Authorization"));
    EXPECT_EQ(sent[1].headers.get("Authorization"), "Bearer " + minted);
}

TEST_F(SearchClientTest, FailuresAreTheBackendClientsWithTheirMessages) {
    const BackendError offline{Kind::offline, "offline",
                               "The server cannot be reached. Check the internet connection.", 0, {}};
    const BackendError timeout{Kind::timeout, "timeout", "The server took too long to answer.", 0, {}};
    HttpHeaders retryAfter;
    retryAfter.set("Retry-After", "30");
    // An impatient client, so that a stall ends soon.
    client = makeClient(makeBackendClient(backend.configuration(), 500ms));
    Reply stall = Reply::ok(FakeSearchRoutes::page("q", "web", 1, 1));
    stall.delay = 5s;  // past the idle time-out; cut short at shutdown
    Reply dropped = Reply::ok(FakeSearchRoutes::page("q", "web", 1, 1));
    dropped.dropConnection = true;
    // The same code and message as in the first scripted reply. The expected error is built from
    // this text by backendErrorFromHTTP, so the two have to agree.
    const std::string envelope = R"({"error":{"code":"maintenance","message":"Search is down for maintenance."}})";

    struct Case {
        const char* name;
        Reply reply;
        BackendError expected;
    };
    const Case cases[] = {
        {"503 with an envelope", Reply::error(503, "maintenance", "Search is down for maintenance."),
         backendErrorFromHTTP(503, envelope, {})},
        {"503 without an envelope", Reply::raw(503, "<html>busy</html>", "text/html"),
         backendErrorFromHTTP(503, "", {})},
        {"429 with Retry-After", Reply::raw(429, "slow down").header("Retry-After", "30"),
         backendErrorFromHTTP(429, "", retryAfter)},
        {"malformed JSON", Reply::raw(200, "{\"query\":", "application/json"), BackendError::invalidResponse(200)},
        {"no content", Reply::noContent(), BackendError::invalidResponse(204)},
        {"one bad result", Reply::ok(FakeSearchRoutes::pageWithOneBadResult("q", "web")),
         BackendError::invalidResponse(200)},
        {"a stall", stall, timeout},
        {"a dropped connection", dropped, offline},
    };
    // The expectations themselves: the envelope's message, the header's delay.
    ASSERT_EQ(cases[0].expected.message, "Search is down for maintenance.");
    ASSERT_EQ(cases[2].expected.kind, Kind::rateLimited);
    ASSERT_EQ(cases[2].expected.retryAfter, 30.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.script("POST", "/api/search", c.reply);
        EXPECT_EQ(failureOf(query(std::string("q ") + c.name)), c.expected);
    }
    // Nothing failed was stored: each is asked anew.
    const size_t before = requestCount();
    // The script is used up, so this search for the text of the first case succeeds; it adds one
    // request because the earlier failure left nothing in the cache.
    servedBy(query("q 503 with an envelope"));
    EXPECT_EQ(requestCount(), before + 1);
}

TEST_F(SearchClientTest, AClosedPortIsOffline) {
    // The connection is refused before any TLS exchange, so the https scheme needs no certificate
    // here.
    client = makeClient(makeBackendClient(
        BackendConfiguration{*Url::parse("https://127.0.0.1:" + std::to_string(closedPort())), "quarn.test"}));
    const BackendError error = failureOf(query("q"));
    EXPECT_EQ(error.kind, Kind::offline);
    EXPECT_EQ(error.message, "The server cannot be reached. Check the internet connection.");
}

TEST_F(SearchClientTest, NoAnswerAfterTheClientIsGone) {
    auto held = gate();
    Reply reply = Reply::ok(FakeSearchRoutes::page("gone", "web", 1, 1));
    reply.hold = [gate = held] { gate->pass(); };
    backend.script("POST", "/api/search", reply);
    bool answered = false;
    // The returned handle is dropped at once. That does not cancel the search, as the request is
    // still awaited below.
    client->search(query("gone"), false, [&](BackendResult<SearchPage>) { answered = true; });
    awaitRequests(1);
    // Destroys the search client while its request is held. The fixture's backendClient keeps the
    // backend client alive, so the reply still arrives and its completion runs without a search
    // client.
    client.reset();
    held->release();
    // The backend client, still alive, delivers its completion; it finds no client.
    ASSERT_TRUE(scheduler.waitForPending());
    scheduler.runPending();
    EXPECT_FALSE(answered);
}

TEST_F(SearchClientTest, SearchesFromTheMainThreadWhileClearRuns) {
    // Run under ThreadSanitizer: lookups, stores and clears share the cache.
    std::vector<SearchQuery> queries;
    for (int i = 0; i < 8; ++i) queries.push_back(query("t" + std::to_string(i)));
    int answered = 0;
    for (int round = 0; round < 4; ++round) {
        for (const auto& q : queries) {
            client->search(q, round % 2 == 1, [&](BackendResult<SearchPage> r) {
                EXPECT_TRUE(r) << test::describe(r);
                ++answered;
            });
            client->clear();
        }
    }
    // 4 rounds of 8 queries make 32 callbacks; a clear must not lose one. The plain counter is
    // enough because the callbacks run while this thread runs the scheduler.
    ASSERT_TRUE(scheduler.runUntil([&] { return answered == 32; }));
}
