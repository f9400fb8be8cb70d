#include "tabs/FaviconLoader.hpp"

#include "base/HttpClient.hpp"
#include "support/LoopbackServer.hpp"
#include "support/WaitableScheduler.hpp"
#include "tabs/ImageDecoder.hpp"

#include <gtest/gtest.h>

#include <future>

using namespace quarn;
using namespace std::chrono_literals;
using quarn::test::LoopbackServer;
using quarn::test::WaitableScheduler;

namespace {

class FakeImage : public Image {
public:
    explicit FakeImage(int width) : width_(width) {}
    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return width_; }

private:
    int width_;
};

// "ICON<width>…" is an image of that width; anything else is not an image.
class FakeDecoder : public ImageDecoder {
public:
    // The three characters after "ICON" are the width: "ICON032" gives 32, and bytes past the
    // seventh are ignored, so a body can be padded to a chosen size. "ICON000" still gives a
    // non-null image, of width 0. Rejected bodies count as calls too.
    std::shared_ptr<Image> decode(std::string_view bytes) const override {
        ++calls;
        if (!bytes.starts_with("ICON")) return nullptr;
        return std::make_shared<FakeImage>(std::atoi(std::string(bytes.substr(4, 3)).c_str()));
    }
    mutable int calls = 0;
};

// A null image alone is ambiguous, so done tells "answered without an icon" from "not answered
// yet".
struct Outcome {
    bool done = false;
    std::shared_ptr<const Image> image;
};

class FaviconLoaderTest : public ::testing::Test {
protected:
    LoopbackServer server;  // outlives the client, which closes its connections first
    WaitableScheduler scheduler;
    HttpClient http{scheduler};
    FakeDecoder decoder;
    // Declared last because it is built from http and decoder; it is therefore destroyed first,
    // while both still exist.
    FaviconLoader loader{http, decoder};

    void serve(const std::string& path, std::string body, int status = 200) {
        // body and status are captured by copy because the handler runs after serve() has
        // returned.
        server.get(path, [body, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "image/x-icon");
        });
    }

    // The address must parse, since the result is dereferenced unchecked. The callback shares
    // ownership of the outcome, so it can still write to it after the caller has let go.
    std::shared_ptr<Outcome> start(const std::string& address, const std::string& host) {
        auto outcome = std::make_shared<Outcome>();
        loader.load(*Url::parse(address), host, [outcome](std::shared_ptr<const Image> image) {
            outcome->done = true;
            outcome->image = std::move(image);
        });
        return outcome;
    }

    std::shared_ptr<const Image> load(const std::string& address, const std::string& host) {
        auto outcome = start(address, host);
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. If
        // the wait fails, the test is marked failed and the image returned is null.
        EXPECT_TRUE(scheduler.runUntil([&] { return outcome->done; })) << address;
        return outcome->image;
    }
};

}  // namespace

TEST_F(FaviconLoaderTest, LoadsCachesAndSizesAnIcon) {
    serve("/favicon.ico", "ICON032");
    auto icon = load(server.url("/favicon.ico"), "Example.COM");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelWidth(), 32);
    // FakeImage overrides only the pixel sizes, so 16 for a 32-pixel icon is not its doing.
    EXPECT_EQ(icon->displayWidth(), 16);
    EXPECT_EQ(icon->displayHeight(), 16);
    EXPECT_EQ(loader.cachedIcon("example.com"), icon);
    EXPECT_EQ(loader.cachedIcon("EXAMPLE.com"), icon);
    EXPECT_EQ(loader.cachedIcon(std::nullopt), nullptr);
    EXPECT_EQ(loader.cachedIcon("other.example"), nullptr);

    // Cached: answered at once, without a request, whatever the address.
    auto again = start("ftp://example.com/x.ico", "example.com");
    // The scheduler has not run since start(), so the callback must have been called inside load()
    // itself.
    EXPECT_TRUE(again->done);
    EXPECT_EQ(again->image, icon);
    EXPECT_EQ(server.requestsTo("/favicon.ico").size(), 1u);
}

TEST_F(FaviconLoaderTest, FailuresGiveNoIconAndLeaveNothingInFlight) {
    serve("/missing.ico", "ICON016", 404);
    serve("/text", "<html>not an icon</html>");
    serve("/zero", "ICON000");
    // "ICON016" is 7 bytes, so the padding brings this body to exactly maxIconBytes and the next
    // to one byte more. Both begin with a decodable icon, which leaves size as the only
    // difference.
    serve("/exact-cap.ico", "ICON016" + std::string(FaviconLoader::maxIconBytes - 7, 'x'));
    serve("/over-cap.ico", "ICON016" + std::string(FaviconLoader::maxIconBytes + 1 - 7, 'x'));

    struct Case {
        const char* path;
        bool icon;
    } cases[] = {
        {"/missing.ico", false}, {"/text", false}, {"/zero", false}, {"/exact-cap.ico", true}, {"/over-cap.ico", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new host per case keeps an icon cached by one from answering another.
        std::string host = "site" + std::to_string(n++) + ".example";
        EXPECT_EQ(load(server.url(c.path), host) != nullptr, c.icon) << c.path;
        EXPECT_FALSE(loader.isLoading(host)) << c.path;
        EXPECT_EQ(loader.cachedIcon(host) != nullptr, c.icon) << c.path;
    }

    // A failure is not remembered: the next load asks again.
    serve("/missing.ico", "ICON016");
    EXPECT_TRUE(load(server.url("/missing.ico"), "site0.example"));

    // A server that is gone.
    std::string gone;
    {
        // Lives only to the end of this block, so the address taken from it has no server behind
        // it when it is loaded.
        LoopbackServer temporary;
        gone = temporary.url("/favicon.ico");
    }
    EXPECT_EQ(load(gone, "gone.example"), nullptr);
    EXPECT_FALSE(loader.isLoading("gone.example"));
}

TEST_F(FaviconLoaderTest, OversizedBodyIsCutOffWhileReceiving) {
    // Held by shared_ptr because a promise cannot be copied, while the handler that captures it
    // must be copyable.
    auto promise = std::make_shared<std::promise<std::shared_ptr<LoopbackServer::StreamProbe>>>();
    auto probeFuture = promise->get_future();
    const size_t total = 64u << 20;
    server.get("/huge.ico", [&, promise](const httplib::Request&, httplib::Response& res) {
        promise->set_value(server.streamBody(res, {.totalBytes = total, .contentType = "image/x-icon"}));
    });

    EXPECT_EQ(load(server.url("/huge.ico"), "huge.example"), nullptr);
    // Must stop the test on failure: get() below would otherwise block for as long as the handler
    // had not run.
    ASSERT_EQ(probeFuture.wait_for(10s), std::future_status::ready);
    auto probe = probeFuture.get();
    ASSERT_TRUE(probe->waitUntilFinished(10s));
    EXPECT_TRUE(probe->writeFailed()) << "the loader hung up";
    // total is 64 MiB, so the limit here is 16 MiB. The margin leaves room for bytes the server
    // wrote into socket buffers before it noticed the hang-up.
    EXPECT_LT(probe->bytesSent(), total / 4);
    EXPECT_EQ(decoder.calls, 0) << "nothing was decoded";
    EXPECT_FALSE(loader.isLoading("huge.example"));
}

TEST_F(FaviconLoaderTest, SecondLoadForAHostInFlightIsDropped) {
    serve("/a.ico", "ICON016");
    auto first = start(server.url("/a.ico"), "busy.example");
    EXPECT_TRUE(loader.isLoading("BUSY.example"));
    auto second = start(server.url("/a.ico"), "Busy.Example");
    EXPECT_TRUE(second->done) << "answered at once";
    EXPECT_EQ(second->image, nullptr);

    ASSERT_TRUE(scheduler.runUntil([&] { return first->done; }));
    EXPECT_TRUE(first->image);
    EXPECT_EQ(loader.cachedIcon("busy.example"), first->image);
    EXPECT_EQ(server.requestsTo("/a.ico").size(), 1u);
}

TEST_F(FaviconLoaderTest, NonWebSchemesMakeNoRequest) {
    for (const char* address : {"data:image/png;base64,AAAA", "ftp://127.0.0.1/favicon.ico", "file:///tmp/x.ico"}) {
        auto outcome = start(address, "plain.example");
        EXPECT_TRUE(outcome->done) << address;
        EXPECT_EQ(outcome->image, nullptr) << address;
        EXPECT_FALSE(loader.isLoading("plain.example"));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FaviconLoaderTest, CacheIsEmptiedWholeOncePastItsLimit) {
    serve("/icon.ico", "ICON016");
    // Keys are the page hosts, so one icon address serves them all.
    for (size_t i = 0; i <= FaviconLoader::cacheLimit; ++i)
        ASSERT_TRUE(load(server.url("/icon.ico"), "host" + std::to_string(i) + ".example")) << i;
    ASSERT_EQ(loader.cachedCount(), FaviconLoader::cacheLimit + 1);

    auto next = load(server.url("/icon.ico"), "one-more.example");
    ASSERT_TRUE(next);
    EXPECT_EQ(loader.cachedCount(), 1u);
    EXPECT_EQ(loader.cachedIcon("one-more.example"), next);
    EXPECT_EQ(loader.cachedIcon("host0.example"), nullptr);
}

TEST_F(FaviconLoaderTest, DestroyingTheLoaderAbortsItsTransfers) {
    server.get("/stall.ico", [&](const httplib::Request&, httplib::Response& res) {
        // Holds the reply back so that the transfer is still open when the loader is destroyed.
        server.waitForShutdown(10s);
        res.set_content("ICON016", "image/x-icon");
    });
    // Declared outside the block because the callback refers to it and could run after the loader
    // is gone.
    bool called = false;
    {
        FaviconLoader shortLived(http, decoder);
        shortLived.load(*Url::parse(server.url("/stall.ico")), "stall.example",
                        [&](std::shared_ptr<const Image>) { called = true; });
    }
    // Gives any completion already queued its chance to run; without this the check below could
    // pass merely because nothing had been dispatched.
    scheduler.runPending();
    EXPECT_FALSE(called);
}
