/*
 * Runs downloadBlockList from request to completion against a loopback HTTPS server. The client
 * fetches the body, the scheduler delivers the answer, the parser queue reads the list, and the
 * completion comes back through the scheduler, so a test has to run the scheduler to see a result.
 * The fixture owns all of these, and its download() helper hides the waiting. The last test takes
 * the steps one by one to cancel between the transfer and the completion.
 */
#include "tabs/BlockListDownload.hpp"

#include "support/LoopbackServer.hpp"
#include "support/WaitableScheduler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <random>

namespace quarn {
namespace {

using test::LoopbackServer;
using Hosts = std::vector<std::string>;

// Both messages are written out in full, so a change in their wording fails here.
const std::string kHttpsRequired = "Lists must be downloaded over HTTPS.";
// Expected for a wrong status as well as for a body that reaches the size cap.
const std::string kUnreachable = "The endpoint could not be reached: The list could not be downloaded.";

class BlockListDownloadTest : public testing::Test {
protected:
    BlockListSource sourceFor(const std::string& url) {
        BlockListSource s;
        s.name = "Test list";
        s.url = url;
        return s;
    }

    // Downloads through the trusting client and waits for the completion.
    BlockListDownloadResult download(const std::string& url, HttpClient* through = nullptr) {
        // Stays empty until the completion runs, which tells "not finished yet" apart from
        // "finished with an error".
        std::optional<BlockListDownloadResult> result;
        // The returned call is dropped here, and the completion is still expected: letting go of
        // it does not cancel the download.
        downloadBlockList(through ? *through : client, parser, sourceFor(url),
                          [&](BlockListDownloadResult r) { result = std::move(r); });
        EXPECT_FALSE(result) << "the completion never runs inside the call";
        EXPECT_TRUE(scheduler.runUntil([&] { return result.has_value(); }, std::chrono::seconds(30)));
        // After a timeout this returns a default error, so the calling test fails on its own
        // checks instead of reading an empty optional.
        return result.value_or(std::unexpected(BlockListError{}));
    }

    // Large bodies go out as octet-stream so that the test server does not spend
    // seconds compressing them.
    void serve(const std::string& path, std::string body, int status = 200,
               std::string contentType = "text/plain") {
        // The handler takes over the body, because it runs after serve() has returned.
        server.get(path, [body = std::move(body), status, contentType](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, contentType);
        });
    }

    // Declared first because the client below needs this server's certificate while it is being
    // constructed. Members are destroyed in reverse order, so the client goes first and the server
    // last.
    LoopbackServer server{LoopbackServer::Scheme::Https};
    test::WaitableScheduler scheduler;
    SerialQueue parser{scheduler};  // outlives the clients, whose completions hand it the bodies
    HttpClient client{scheduler, {.trustedCertificatesPem = server.certificatePem()}};
};

TEST_F(BlockListDownloadTest, ParsesTheList) {
    // The comment and localhost are dropped, the host is lower-cased, and the domain rule is
    // reduced to its host.
    serve("/hosts.txt", "# ad servers\n0.0.0.0 Ads.Example\n127.0.0.1 localhost\n||track.example^$third-party\n");
    auto result = download(server.url("/hosts.txt"));
    ASSERT_TRUE(result) << result.error().description();
    EXPECT_EQ(*result, (Hosts{"ads.example", "track.example"}));
    ASSERT_EQ(server.requestsTo("/hosts.txt").size(), 1u);
    EXPECT_EQ(server.requestsTo("/hosts.txt")[0].method, "GET");
}

TEST_F(BlockListDownloadTest, RefusesAddressesOtherThanHttpsWithoutARequest) {
    LoopbackServer plain;
    plain.get("/list", [](const httplib::Request&, httplib::Response& res) { res.set_content("a.example", "text/plain"); });
    // The first address would deliver a usable list if it were asked, so the failure must come
    // from the address check. The others are a different scheme and a text that is no address at
    // all.
    for (const auto& url : {plain.url("/list"), std::string("ftp://127.0.0.1/list"), std::string("no address")}) {
        SCOPED_TRACE(url);
        auto result = download(url);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), BlockListError::httpsRequired());
        EXPECT_EQ(result.error().description(), kHttpsRequired);
    }
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(BlockListDownloadTest, ARedirectToPlainHttpIsRefused) {
    LoopbackServer plain;
    plain.get("/list", [](const httplib::Request&, httplib::Response& res) { res.set_content("a.example", "text/plain"); });
    // The first address passes the HTTPS check, so the rule must be applied again to the redirect
    // target, before any request reaches the plain server.
    server.get("/moved", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(plain.url("/list")); });
    auto result = download(server.url("/moved"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(), kHttpsRequired);
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(BlockListDownloadTest, AnyStatusButOkFails) {
    // 201 and 203 count as success in HTTP and come with a readable list here, yet they must fail
    // too.
    for (int status : {201, 203, 403, 404, 500, 503}) {
        SCOPED_TRACE(status);
        serve("/status", "a.example\n", status);
        auto result = download(server.url("/status"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), BlockListError::listUnavailable());
        EXPECT_EQ(result.error().description(), kUnreachable);
    }
}

TEST_F(BlockListDownloadTest, TransportFailuresArePassedOn) {
    // Built without the test server's certificate, so the TLS handshake fails before a list is
    // sent.
    HttpClient untrusting(scheduler);
    serve("/hosts.txt", "a.example\n");
    auto result = download(server.url("/hosts.txt"), &untrusting);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, BlockListError::Kind::transport);
    ASSERT_TRUE(result.error().transportError);
    EXPECT_EQ(result.error().transportError->kind, HttpError::Kind::Tls);
    // The transport's own message is passed through, not replaced by kUnreachable.
    EXPECT_EQ(result.error().description(), result.error().transportError->message);
}

TEST_F(BlockListDownloadTest, BodiesBelowTheCapAreParsedAndTheCapAbortsTheTransfer) {
    // Largest accepted body: a host line, then filler comment text.
    std::string largest = "fits.example\n#";
    // One byte under the limit. The filler belongs to the comment line, so the host before it is
    // the only entry.
    largest.resize(kBlockListByteLimit - 1, 'x');
    serve("/largest", std::move(largest), 200, "application/octet-stream");
    auto parsed = download(server.url("/largest"));
    ASSERT_TRUE(parsed) << parsed.error().description();
    EXPECT_EQ(*parsed, Hosts{"fits.example"});

    std::string atCap = "fits.example\n#";
    // Exactly the limit is already too much: a body has to stay below it.
    atCap.resize(kBlockListByteLimit, 'x');
    serve("/at-cap", std::move(atCap), 200, "application/octet-stream");
    auto refused = download(server.url("/at-cap"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), kUnreachable);

    // A body of unannounced length is cut off at the cap, not read to its end.
    auto streamed = std::make_shared<std::shared_ptr<LoopbackServer::StreamProbe>>();
    // A chunked answer carries no length, so the client can notice the size only by counting what
    // arrives.
    server.get("/endless", [&, streamed](const httplib::Request&, httplib::Response& res) {
        *streamed = server.streamBody(res, {.totalBytes = 4 * kBlockListByteLimit, .chunkBytes = 256 * 1024,
                                            .chunked = true, .fill = '#'});
    });
    auto cut = download(server.url("/endless"));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().description(), kUnreachable);
    ASSERT_TRUE(*streamed);
    EXPECT_TRUE((*streamed)->waitUntilFinished(std::chrono::seconds(10)));
    EXPECT_TRUE((*streamed)->writeFailed()) << "the client hung up";
    // Four times the cap is on offer. Allowing up to twice the cap leaves room for bytes already
    // buffered on the way when the client stops.
    EXPECT_LT((*streamed)->bytesSent(), 2 * kBlockListByteLimit);
}

TEST_F(BlockListDownloadTest, FallsBackToLatinOneWhenTheBodyIsNotUtf8) {
    // 0x85 is NEXT LINE in Latin 1 (a line break); 0xE9 is "é".
    serve("/latin1", "a.example\x85"
                     "b.example\n0.0.0.0 caf\xE9.example\n# r\xE9sum\xE9\n");
    // 0x85 separates the first two hosts. The third becomes a name with "é", which is not ASCII
    // and is left out.
    auto result = download(server.url("/latin1"));
    ASSERT_TRUE(result) << result.error().description();
    EXPECT_EQ(*result, (Hosts{"a.example", "b.example"}));

    // A lone 0xE9 is not valid UTF-8, so it is read as Latin 1. The same word in valid UTF-8 below
    // stays as it is.
    EXPECT_EQ(decodeBlockListBody("caf\xE9"), "caf\u00e9");
    EXPECT_EQ(decodeBlockListBody("caf\u00e9"), "caf\u00e9");
    // The literal is split because the "a" would otherwise be read as another digit of the hex
    // escape.
    EXPECT_EQ(decodeBlockListBody("\xEF\xBB\xBF"
                                  "a.example"),
              "a.example")
        << "a byte order mark does not spoil the first line";
}

TEST_F(BlockListDownloadTest, KeepsTheFortyThousandSmallestHosts) {
    Hosts hosts;
    for (int i = 0; i < 50'000; ++i) hosts.push_back("host" + std::to_string(i) + ".example");
    Hosts expected = hosts;
    // Smallest means first in text order, not by number: host10.example comes before
    // host2.example.
    std::ranges::sort(expected);
    expected.resize(kBlockListHostLimit);
    // Shuffled so that keeping the first hosts seen would give a wrong result; the fixed seed
    // repeats the order on each run.
    std::ranges::shuffle(hosts, std::mt19937(7));
    std::string body;
    for (const auto& host : hosts) body += "0.0.0.0 " + host + "\n";
    serve("/big", std::move(body), 200, "application/octet-stream");

    auto result = download(server.url("/big"));
    ASSERT_TRUE(result) << result.error().description();
    EXPECT_EQ(*result, expected);
}

TEST_F(BlockListDownloadTest, TheListIsReadOnTheParserAndACallCancelledMeanwhileNeverCompletes) {
    serve("/hosts.txt", "0.0.0.0 ads.example\n");
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled while parsing" : "kept");
        // The parser is busy until released: the body waits behind that job.
        std::promise<void> release;
        // share() makes the captured future copyable, and with it the job.
        parser.async([ready = release.get_future().share()] { ready.wait(); });
        std::optional<BlockListDownloadResult> result;
        HttpCall call = downloadBlockList(client, parser, sourceFor(server.url("/hosts.txt")),
                                          [&](BlockListDownloadResult r) { result = std::move(r); });
        ASSERT_TRUE(scheduler.waitForPending()) << "the answer came";
        // Delivers the answer, which queues the body on the parser behind the blocked job.
        scheduler.runPending();
        EXPECT_FALSE(result) << "the body is read on the parser, which is still busy";
        // The transfer is over by now, so cancelling has to hold back the completion rather than
        // the download.
        if (cancel) call.cancel();
        // Must come before waitForJobs(), which would otherwise wait for a job that cannot end.
        release.set_value();
        parser.waitForJobs();
        scheduler.runPending();
        if (cancel) {
            EXPECT_FALSE(result);
        } else {
            // The outer check is for a completion that ran, the inner one for a list instead of an
            // error.
            ASSERT_TRUE(result && *result);
            EXPECT_EQ(**result, Hosts{"ads.example"});
        }
    }
}

}  // namespace
}  // namespace quarn
