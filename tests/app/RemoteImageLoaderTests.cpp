/*
 * Runs the loader against a real HTTP server on the loopback interface and checks what it sends,
 * delivers, refuses and keeps in its cache. The server's handlers answer on threads of their own,
 * a small text decoder takes the place of an image codec, and the tests run the scheduler until a
 * completion has been called. One half of the checks looks at the result, the other at the
 * requests the server recorded, which is how a cache hit is told from a second download. State
 * shared between a handler and the test is guarded by a mutex.
 */
#include "app/RemoteImageLoader.hpp"
#include "support/LoopbackServer.hpp"
#include "support/WaitableScheduler.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <set>
#include <sstream>
#include <thread>

using namespace quarn;
using namespace std::chrono_literals;
using quarn::test::LoopbackServer;
using quarn::test::WaitableScheduler;

namespace {

struct Picture : Image {
    int w, h;
    Picture(int w, int h) : w(w), h(h) {}
    int pixelWidth() const override { return w; }
    int pixelHeight() const override { return h; }
};

// Reads "IMG <width> <height>"; anything else is no image. It hands back whatever
// size it reads, zero included, so that the loader's own checks are what is tested.
struct TextDecoder : ImageDecoder {
    std::shared_ptr<Image> decode(std::string_view bytes) const override {
        std::istringstream in{std::string(bytes)};
        std::string magic;
        int w = -1, h = -1;
        // Extraction stops at the first failure: for "<html>not an image</html>" the magic word is
        // "<html>not", then "an" is no number, so the result is null. "IMG 0 10" passes and gives
        // a picture of width zero.
        if (!(in >> magic >> w >> h) || magic != "IMG") return nullptr;
        return std::make_shared<Picture>(w, h);
    }
};

struct LoaderFixture : ::testing::Test {
    WaitableScheduler scheduler;
    LoopbackServer server;
    // Built from the scheduler, so it is declared after it; members are destroyed in reverse
    // order, so the loader also goes before the server and the scheduler.
    RemoteImageLoader loader{scheduler, std::make_shared<TextDecoder>()};

    LoaderFixture() {
        serve("/icon.png", "IMG 16 8");
        serve("/text.html", "<html>not an image</html>", "text/html");
        serve("/zero.svg", "IMG 0 10");
    }

    void serve(const std::string& path, std::string body, std::string type = "image/png") {
        // The handler runs long after serve() has returned, so it keeps its own copies of the body
        // and the type.
        server.get(path, [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type); });
    }

    // Runs image() to its end.
    std::shared_ptr<const Image> load(const std::string& url) {
        // A failed load delivers null, so the image alone cannot tell a failure from a completion
        // that has not run yet.
        bool done = false;
        std::shared_ptr<const Image> out;
        loader.image(url, [&](std::shared_ptr<const Image> image) {
            out = std::move(image);
            done = true;
        });
        // An ASSERT needs a function that returns void, so a timeout is recorded here and the
        // caller gets null.
        EXPECT_TRUE(scheduler.runUntil([&] { return done; }, 20s)) << url;
        return out;
    }

    // Runs fetchData() to its end. The outer optional only says whether the completion ran; the
    // result inside holds the bytes or the error. After a timeout the caller still gets a value, a
    // default FetchError.
    RemoteImageLoader::FetchResult fetch(const std::string& url) {
        std::optional<RemoteImageLoader::FetchResult> out;
        loader.fetchData(url, [&](RemoteImageLoader::FetchResult r) { out = std::move(r); });
        EXPECT_TRUE(scheduler.runUntil([&] { return out.has_value(); }, 20s)) << url;
        return out ? std::move(*out) : std::unexpected(RemoteImageLoader::FetchError{});
    }
};

}  // namespace

TEST_F(LoaderFixture, LoadsOnceThenAnswersFromTheCacheByDecodedSize) {
    const std::string url = server.url("/icon.png");
    auto image = load(url);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 16);
    // 16 x 8 pixels at 4 bytes each are 512, while the body "IMG 16 8" has 8 bytes.
    EXPECT_EQ(loader.cache().totalCost(), 16u * 8 * 4) << "counted decoded, not by the 8 bytes downloaded";
    // Compares pointers: the cache hands out the very object the load delivered, not an equal
    // copy.
    EXPECT_EQ(loader.cachedImage(url), image);

    EXPECT_EQ(load(url), image);
    EXPECT_EQ(server.requestsTo("/icon.png").size(), 1u) << "a cache hit sends no request";

    // What was sent: the image Accept header, and never a cookie.
    const auto request = server.requestsTo("/icon.png").at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headers.get("Accept"), RemoteImageLoader::acceptHeader);
    // nullopt means the header is absent, not merely empty.
    EXPECT_EQ(request.headers.get("Cookie"), std::nullopt);

    loader.cache().removeAll();
    EXPECT_TRUE(load(url));
    EXPECT_EQ(server.requestsTo("/icon.png").size(), 2u) << "an emptied cache downloads again";

    // The scheme is matched in any case.
    const std::string upper = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/icon.png";
    // The load before this one used the lower-case address, yet the count goes from 2 to 3: the
    // cache does not take the two spellings for one address.
    EXPECT_TRUE(load(upper));
    EXPECT_EQ(server.requestsTo("/icon.png").size(), 3u);
}

TEST_F(LoaderFixture, OtherSchemesAreRefusedWithoutARequest) {
    server.get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "file:///etc/passwd");
    });
    server.get("/to-data", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "data:text/plain,IMG%2016%208");
    });
    // The data address unescapes to "IMG 16 8", which the decoder would accept, so null shows that
    // the scheme was refused and not the content. The list also holds an address without a scheme
    // and an empty one.
    for (const std::string& url : {std::string("data:text/plain,IMG%2016%208"), std::string("file:///etc/hosts"),
                                  std::string("127.0.0.1/icon.png"), std::string(""), std::string("ftp://127.0.0.1/x")}) {
        EXPECT_EQ(load(url), nullptr) << url;
    }
    // Checked before the redirect cases, because those do reach the server with their first
    // request.
    EXPECT_TRUE(server.requests().empty());
    // Redirects are held to http and https as well.
    EXPECT_EQ(load(server.url("/to-file")), nullptr);
    EXPECT_EQ(load(server.url("/to-data")), nullptr);
    EXPECT_EQ(loader.cache().count(), 0u);
}

TEST_F(LoaderFixture, FailuresGiveNothingAndCacheNothing) {
    // Three different ways to fail: no handler and so a 404, a body the decoder rejects, and a
    // decoded picture without width that the loader itself turns down.
    for (const char* path : {"/missing.png", "/text.html", "/zero.svg"}) {
        EXPECT_EQ(load(server.url(path)), nullptr) << path;
    }
    EXPECT_EQ(loader.cache().count(), 0u);

    auto missing = fetch(server.url("/missing.png"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, RemoteImageLoader::FetchError::Kind::badServerResponse);
    auto text = fetch(server.url("/text.html"));
    ASSERT_TRUE(text);  // the bytes themselves come back; only image() decodes
    EXPECT_EQ(*text, "<html>not an image</html>");
    // Nothing is expected to listen on port 1, so the connection fails before any HTTP response
    // exists; that is what separates transport from badServerResponse.
    auto refused = fetch("http://127.0.0.1:1/none.png");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, RemoteImageLoader::FetchError::Kind::transport);
}

TEST_F(LoaderFixture, AnOversizedBodyIsCutOffWhileArriving) {
    std::shared_ptr<LoopbackServer::StreamProbe> probe;
    // Guards probe, which the handler sets on a server thread and the test reads on its own.
    std::mutex m;
    server.get("/huge.png", [&](const httplib::Request&, httplib::Response& res) {
        LoopbackServer::StreamOptions options;
        options.totalBytes = 60'000'000;
        options.chunkBytes = 64 * 1024;
        options.chunked = true;  // no length up front: the cut happens while receiving
        std::lock_guard lock(m);
        probe = server.streamBody(res, options);
    });
    auto result = fetch(server.url("/huge.png"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, RemoteImageLoader::FetchError::Kind::badServerResponse);
    {
        std::lock_guard lock(m);
        ASSERT_TRUE(probe);
        ASSERT_TRUE(probe->waitUntilFinished(20s));
        // The server can have written more than the loader read, since sockets buffer data. The
        // bound therefore lies above the limit of 30,000,000 but well below the 60,000,000 on
        // offer.
        EXPECT_LT(probe->bytesSent(), 40'000'000u) << "the download stopped near the limit";
        EXPECT_TRUE(probe->writeFailed());
    }
    // This runs the handler again, and the handler takes m, so the block holding the lock has to
    // end first.
    EXPECT_EQ(load(server.url("/huge.png")), nullptr);
    EXPECT_EQ(loader.cache().count(), 0u);

    // A body declared at 30,000,000 bytes is refused; one byte less is taken.
    server.get("/limit", [](const httplib::Request& req, httplib::Response& res) {
        // set_content() declares the length, so unlike the chunked body above the size is known
        // before any of it arrives.
        const size_t size = req.has_param("less") ? 29'999'999 : 30'000'000;
        res.set_content(std::string(size, 'x'), "application/octet-stream");
    });
    auto atLimit = fetch(server.url("/limit"));
    ASSERT_FALSE(atLimit);
    EXPECT_EQ(atLimit.error().kind, RemoteImageLoader::FetchError::Kind::badServerResponse);
    auto below = fetch(server.url("/limit?less=1"));
    ASSERT_TRUE(below);
    EXPECT_EQ(below->size(), 29'999'999u);
}

TEST_F(LoaderFixture, AtMostSixRequestsPerHostAtOnce) {
    // Guards inside, most and open, which the handlers share with the test.
    std::mutex m;
    std::condition_variable changed;
    int inside = 0, most = 0;
    bool open = false;
    server.get("/slow.png", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(m);
        // The handler counts itself before comparing, so most is the highest number that were ever
        // inside together.
        most = std::max(most, ++inside);
        changed.notify_all();
        // Waiting releases the lock, which lets further handlers enter. The time limit keeps a
        // failed test from holding the server's threads for good.
        changed.wait_for(lock, 20s, [&] { return open; });
        --inside;
        res.set_content("IMG 4 4", "image/png");
    });

    int finished = 0;
    std::vector<RemoteImageRequest> requests;
    for (int i = 0; i < 10; ++i) {
        // Each request has its own query, so none can be answered by the cached image of another,
        // while the server still files all ten under one path.
        requests.push_back(loader.image(server.url("/slow.png?n=" + std::to_string(i)),
                                        [&](std::shared_ptr<const Image> image) {
                                            EXPECT_TRUE(image);
                                            ++finished;
                                        }));
    }
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // Six have started and four wait, before the scheduler has run at all.
    EXPECT_EQ(loader.activeRequests(host), 6);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return inside == 6; }));
    }
    // Give a seventh connection the chance to show up; the server has room for eight.
    std::this_thread::sleep_for(300ms);
    // The tenth request is among the four waiting ones, so it never reaches the server: nine
    // completions and nine recorded requests remain.
    requests[9].cancel();  // a waiting request can be dropped
    {
        std::lock_guard lock(m);
        EXPECT_EQ(inside, 6);
        open = true;
    }
    changed.notify_all();
    EXPECT_TRUE(scheduler.runUntil([&] { return finished == 9; }, 20s));
    // Holds for the whole run, including the three waiting requests that move up once the first
    // six are let go.
    EXPECT_EQ(most, 6);
    std::set<int> ports;
    for (const auto& r : server.requestsTo("/slow.png")) ports.insert(r.remotePort);
    // A client port stands for one connection, so nine requests over at most six ports mean that
    // connections were reused.
    EXPECT_LE(ports.size(), 6u);
    EXPECT_EQ(server.requestsTo("/slow.png").size(), 9u);
    EXPECT_EQ(loader.activeRequests(host), 0);
}

TEST_F(LoaderFixture, CancelledImageRequestsNeverComplete) {
    bool called = false;
    auto request = loader.image(server.url("/icon.png"), [&](auto) { called = true; });
    request.cancel();
    auto other = load(server.url("/text.html"));  // let the loader run on
    scheduler.runPending();
    EXPECT_FALSE(called);

    // A cache hit is handed over on the next turn, so it can be cancelled too.
    ASSERT_TRUE(load(server.url("/icon.png")));
    // The address is cached by the load just before, so this request takes the hit path; called is
    // still false from the first half and serves both.
    auto hit = loader.image(server.url("/icon.png"), [&](auto) { called = true; });
    hit.cancel();
    scheduler.runPending();
    EXPECT_FALSE(called);
}
