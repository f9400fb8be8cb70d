/*
 * Drives a LinkPreviewLoader over real HTTP against two loopback servers, one standing for this
 * computer's own services and one for a public site. A test registers answers on the servers, asks
 * for an address and then checks both the result and the requests the servers recorded. Results
 * arrive by callback, so the helpers pump the fixture's scheduler until the callback has run,
 * while server handlers run on threads of their own. Loader, servers and scheduler are shared by
 * all steps of one test, so earlier fetches count in later request totals and may be answered from
 * the cache.
 */
#include "peek/LinkPreviewImageSource.hpp"
#include "peek/LinkPreviewLoader.hpp"
#include "support/LoopbackServer.hpp"
#include "support/WaitableScheduler.hpp"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

using namespace std::chrono_literals;
using quarn::Image;
using quarn::ImageDecoder;
using quarn::LinkPreview;
using quarn::LinkPreviewError;
using quarn::LinkPreviewLoader;
using quarn::Url;
using quarn::test::LoopbackServer;
using quarn::test::WaitableScheduler;
using Content = LinkPreview::Content;

namespace {

struct Picture : Image {
    int pixelWidth() const override { return 4; }
    int pixelHeight() const override { return 4; }
};

// "IMG" bytes are an image; anything else is not.
struct TextDecoder : ImageDecoder {
    // Null means the bytes are not an image. An HTML page served in place of a picture therefore
    // also gives null, just as a refused fetch does.
    std::shared_ptr<Image> decode(std::string_view bytes) const override {
        return bytes.starts_with("IMG") ? std::make_shared<Picture>() : nullptr;
    }
};

// Packs the text in a single call. The true argument marks it as the last piece, so the gzip
// stream is finished and complete on return.
std::string gzipped(const std::string& plain) {
    httplib::detail::gzip_compressor compressor;
    std::string out;
    compressor.compress(plain.data(), plain.size(), true, [&](const char* data, size_t n) {
        out.append(data, n);
        return true;
    });
    return out;
}

// Serves `body` whole, without honouring a Range, in chunks.
void serveWhole(httplib::Response& res, std::string body, std::string type, std::string encoding = {}) {
    if (!encoding.empty()) res.set_header("Content-Encoding", encoding);
    // The provider runs after the handler has returned, so it shares ownership of the body. The
    // length declared is that of the bytes sent, which for an encoded body is the compressed size.
    auto shared = std::make_shared<std::string>(std::move(body));
    res.set_content_provider(shared->size(), type, [shared](size_t offset, size_t, httplib::DataSink& sink) {
        // Each call sends at most 65,536 bytes from the offset reached so far. A body of 2,000,000
        // bytes goes out as 30 full pieces and a last one of 33,920.
        const size_t n = std::min<size_t>(64 * 1024, shared->size() - offset);
        return sink.write(shared->data() + offset, n);
    });
}

// A local service on 127.0.0.1 and a "public" site on 127.0.0.2, reached by name
// through the loader's resolver table: public.example is the site, rebind.example
// resolves to the local service.
struct LoaderTest : ::testing::Test {
    // Members are destroyed in reverse order, so the loader goes first, while the scheduler and
    // the servers it works with still exist.
    WaitableScheduler scheduler;
    LoopbackServer local;
    LoopbackServer site{LoopbackServer::Scheme::Http, "127.0.0.2"};
    std::unique_ptr<LinkPreviewLoader> loader;

    LoaderTest() {
        // Any path on the local service answers with this title, so a preview that carries it
        // proves the service was reached.
        local.otherwise([](const httplib::Request&, httplib::Response& res) {
            res.set_content("<title>Local secret</title>", "text/html");
        });
        makeLoader();
    }

    // Replaces the loader with one that has the given limits. The defaults stay well below the 20
    // seconds that run and image wait, so a fetch that hangs ends by the loader's own limit first.
    void makeLoader(std::chrono::milliseconds idle = 5s, std::chrono::milliseconds total = 8s) {
        LinkPreviewLoader::Options options;
        options.userAgent = "QuarnTest/1.0";
        options.connectTimeout = 5s;
        options.idleTimeout = idle;
        options.totalTimeout = total;
        const std::string l = std::to_string(local.port());
        const std::string s = std::to_string(site.port());
        // Each entry reads name:port:address and holds for that port only, so the table must be
        // built from the ports the servers were given.
        options.http.resolveOverrides = {"public.example:" + s + ":127.0.0.2", "rebind.example:" + l + ":127.0.0.1",
                                         "rebind.example:" + s + ":127.0.0.1"};
        options.publicAddresses = {"127.0.0.2"};
        // The old loader is gone before the new one is built; assigning alone would have the two
        // alive together for a moment.
        loader.reset();
        loader = std::make_unique<LinkPreviewLoader>(scheduler, options);
    }

    std::string pub(std::string_view path) const { return "http://public.example:" + std::to_string(site.port()) + std::string(path); }
    std::string rebound(std::string_view path) const {
        return "http://rebind.example:" + std::to_string(local.port()) + std::string(path);
    }

    // The handler keeps copies of its text, since it runs long after this call. Registering a path
    // again replaces its earlier answer, which the redirect and cache tests rely on.
    void page(const std::string& path, std::string html, std::string type = "text/html; charset=utf-8") {
        site.get(path, [html, type](const httplib::Request&, httplib::Response& res) { res.set_content(html, type); });
    }
    void redirect(const std::string& path, std::string to) {
        site.get(path, [to](const httplib::Request&, httplib::Response& res) { res.set_redirect(to); });
    }

    // Turns the callback into a return value by running the scheduler until the result is there.
    // When nothing comes within 20 seconds, the expectation fails and tooManyRedirects is returned
    // as a filler; no test here expects that error, so a timeout cannot pass for an answer.
    LinkPreviewLoader::Result run(const std::string& address, bool skipCache = false, bool allowLocal = false) {
        auto url = Url::parse(address);
        if (!url) throw std::runtime_error("bad address " + address);
        std::optional<LinkPreviewLoader::Result> result;
        loader->preview(*url, skipCache, allowLocal, [&](LinkPreviewLoader::Result r) { result = std::move(r); });
        EXPECT_TRUE(scheduler.runUntil([&] { return result.has_value(); }, 20s)) << address;
        return result ? std::move(*result) : std::unexpected(LinkPreviewError::tooManyRedirects);
    }

    std::shared_ptr<const Image> image(const std::string& address, bool allowLocal = false) {
        quarn::LinkPreviewImageSource source(*loader, std::make_shared<TextDecoder>(), allowLocal);
        // Null is a valid answer, so a separate flag tells that the callback has run.
        bool done = false;
        std::shared_ptr<const Image> out;
        source.image(address, [&](std::shared_ptr<const Image> i) {
            out = std::move(i);
            done = true;
        });
        EXPECT_TRUE(scheduler.runUntil([&] { return done; }, 20s)) << address;
        return out;
    }
};

std::string describe(const LinkPreviewLoader::Result& r) {
    return r ? "preview \"" + r->title + "\" (" + std::string(LinkPreview::rawValue(r->content)) + ")"
             : std::string(quarn::linkPreviewErrorName(r.error()));
}

// Refusals take two forms: an address refused as given ends in notAllowed, while one refused as
// the target of a redirect ends in failed.
TEST_F(LoaderTest, RefusedAddressesNeverReachTheLocalService) {
    page("/public", "<title>Public</title>");
    redirect("/to-local", local.url("/x"));
    redirect("/to-rebound", rebound("/x"));
    const std::string port = std::to_string(local.port());
    struct Case {
        std::string address;
        LinkPreviewError error;
    };
    // Many of these are other spellings of 127.0.0.1. 0x7f and octal 0177 are both 127, 2130706433
    // is 127 * 16777216 + 1, and 7f00:1 holds the same four bytes in the last 32 bits of an IPv6
    // address. fe90::1 is link-local, because that range runs from fe80 to febf. The address with
    // a user name points at a page that exists, so only the user name can cause its refusal.
    const Case cases[] = {
        {local.url("/x"), LinkPreviewError::notAllowed},
        {"http://[::ffff:127.0.0.1]:" + port + "/x", LinkPreviewError::notAllowed},
        {"http://[0:0:0:0:0:0:0:1]:" + port + "/x", LinkPreviewError::notAllowed},
        {"http://[::127.0.0.1]:" + port + "/x", LinkPreviewError::notAllowed},
        {"http://[64:ff9b::7f00:1]:" + port + "/x", LinkPreviewError::notAllowed},
        {"http://[fe90::1]:" + port + "/x", LinkPreviewError::notAllowed},
        {"http://127.1:" + port + "/x", LinkPreviewError::notAllowed},
        {"http://0x7f.0.0.1:" + port + "/x", LinkPreviewError::notAllowed},
        {"http://0177.0.0.1:" + port + "/x", LinkPreviewError::notAllowed},
        {"http://2130706433:" + port + "/x", LinkPreviewError::notAllowed},
        {"http://localhost.:" + port + "/x", LinkPreviewError::notAllowed},
        {"http://user@public.example:" + std::to_string(site.port()) + "/public", LinkPreviewError::notAllowed},
        // A public-looking name that resolves to this computer: refused at connect time.
        {rebound("/x"), LinkPreviewError::notAllowed},
        // Redirect targets: refused by their text, or at connect time.
        {pub("/to-local"), LinkPreviewError::failed},
        {pub("/to-rebound"), LinkPreviewError::failed},
    };
    for (const auto& c : cases) {
        const auto result = run(c.address);
        ASSERT_FALSE(result.has_value()) << c.address << ": " << describe(result);
        EXPECT_EQ(result.error(), c.error) << c.address;
    }
    // This has to come before the allowed fetches below, which do reach the local service.
    EXPECT_TRUE(local.requests().empty());

    // The same addresses are fetched when local previews are allowed.
    EXPECT_EQ(run(rebound("/x"), false, true).value().title, "Local secret");
    EXPECT_EQ(run(pub("/to-local"), false, true).value().title, "Local secret");
    // The two allowed fetches are the only requests in the whole test.
    EXPECT_EQ(local.requests().size(), 2u);
}

// The first run leaves a good result for the very address asked again. Were it kept in the cache,
// the second run would hand local content to a caller without local access.
TEST_F(LoaderTest, RecordsFetchedWithLocalAccessAreNeverServedFromTheCache) {
    ASSERT_TRUE(run(rebound("/secret"), false, true).has_value());
    const auto later = run(rebound("/secret"));
    ASSERT_FALSE(later.has_value()) << describe(later);
    EXPECT_EQ(later.error(), LinkPreviewError::notAllowed);
    // The one request is from the first run; the refusal sent none.
    EXPECT_EQ(local.requestsTo("/secret").size(), 1u);
}

TEST_F(LoaderTest, FollowsFiveRedirectsWithHopCountsAndRefusesASixth) {
    // Registers r0 to r5, each leading to the next. The page put on /r5 just below replaces its
    // redirect to /r6, so the chain ends there for now.
    for (int i = 0; i < 6; ++i) redirect("/r" + std::to_string(i), "/r" + std::to_string(i + 1));
    page("/r5", "<title>Five</title>");
    page("/r6", "<title>Six</title>");
    redirect("/s0", "/r1");  // s0 -> r1 ... r5: five hops

    const auto five = run(pub("/s0"));
    ASSERT_TRUE(five.has_value()) << describe(five);
    EXPECT_EQ(five->title, "Five");
    // The record keeps both ends of the chain: url is the address asked for, finalURL the one that
    // answered.
    EXPECT_EQ(five->url.absoluteString(), pub("/s0"));
    EXPECT_EQ(five->finalURL.absoluteString(), pub("/r5"));
    EXPECT_FALSE(site.requestsTo("/s0").front().headers.contains("X-QRN-Hops"));
    // The header counts redirects already followed. /s0 is asked without it, /r1 with 1, and so on
    // up to /r5 with 5.
    for (int hop = 1; hop <= 5; ++hop) {
        const auto requests = site.requestsTo("/r" + std::to_string(hop));
        ASSERT_EQ(requests.size(), 1u) << hop;
        EXPECT_EQ(requests.front().headers.get("X-QRN-Hops"), std::to_string(hop));
    }

    // With the redirect back on /r5, the way from /r0 to /r6 takes six hops. The loader stops
    // after asking /r5, so /r6 never hears of it. This must follow the checks above, which count
    // exactly one request for each of /r1 to /r5.
    redirect("/r5", "/r6");
    const auto six = run(pub("/r0"), true);
    ASSERT_FALSE(six.has_value());
    EXPECT_EQ(six.error(), LinkPreviewError::failed);
    EXPECT_TRUE(site.requestsTo("/r6").empty());
}

TEST_F(LoaderTest, SendsTheGuardHeadersAndChecksTheStatus) {
    page("/page", "<title>Page</title>");
    site.get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<title>Not here</title>", "text/html");
    });
    // A server that honours the Range header answers 206, so this status has to count as success
    // beside 200.
    site.get("/partial", [](const httplib::Request&, httplib::Response& res) {
        res.status = 206;
        res.set_header("Content-Range", "bytes 0-19/100");
        res.set_content("<title>Partial</title>", "text/html");
    });

    ASSERT_TRUE(run(pub("/page")).has_value());
    const auto request = site.requestsTo("/page").front();
    // Both ends of a byte range are included, so 0-599999 asks for 600,000 bytes.
    EXPECT_EQ(request.headers.get("Range"), "bytes=0-599999");
    EXPECT_EQ(request.headers.get("Accept"), "text/html,application/xhtml+xml;q=0.9,*/*;q=0.5");
    EXPECT_EQ(request.headers.get("User-Agent"), "QuarnTest/1.0");
    EXPECT_FALSE(request.headers.contains("Cookie"));

    // The error page has a title of its own, yet the status alone decides.
    EXPECT_EQ(run(pub("/missing")).error(), LinkPreviewError::failed);
    EXPECT_EQ(run(pub("/partial")).value().title, "Partial");
}

TEST_F(LoaderTest, ClassifiesByContentTypeAndReadsOnlyPageBodies) {
    // Endless bodies: only a fetch that stops after the headers comes back before the
    // idle limit.
    std::vector<std::shared_ptr<LoopbackServer::StreamProbe>> probes;
    // Handlers run on server threads, so the shared list of probes is only touched under this
    // lock.
    std::mutex probesMutex;
    auto endless = [&](std::string path, std::string type) {
        site.get(path, [&, type](const httplib::Request&, httplib::Response& res) {
            LoopbackServer::StreamOptions options;
            options.totalBytes = 1'000'000'000;
            options.stallAfterBytes = 0;
            options.contentType = type;
            auto probe = site.streamBody(res, options);
            std::lock_guard lock(probesMutex);
            probes.push_back(probe);
        });
    };
    endless("/dir/b.png", "image/png");
    endless("/doc.pdf", "application/pdf");
    endless("/notes.txt", "text/plain");
    site.get("/untyped", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            1'000'000'000, "", [](size_t, size_t, httplib::DataSink&) { return false; });
        // Setting the provider also sets a Content-Type, even an empty one, so the header can only
        // be removed afterwards.
        res.headers.erase("Content-Type");
    });
    page("/x.xhtml", "<title>XHTML</title>", "application/xhtml+xml");

    // With the idle limit as long as the 20 seconds run waits, a loader that read on into a silent
    // body could not be rescued by a short limit.
    makeLoader(20s, 30s);
    const auto png = run(pub("/dir/b.png"));
    ASSERT_TRUE(png.has_value()) << describe(png);
    EXPECT_EQ(png->content, Content::image);
    // Without a page to read, the title is the last part of the path: /dir/b.png gives b.png.
    EXPECT_EQ(png->title, "b.png");
    // A picture is its own preview image.
    EXPECT_EQ(png->imageURL, png->finalURL);

    const auto pdf = run(pub("/doc.pdf"));
    EXPECT_EQ(pdf.value().content, Content::pdf);
    EXPECT_EQ(pdf->title, "doc.pdf");
    EXPECT_FALSE(pdf->imageURL.has_value());

    const auto text = run(pub("/notes.txt"));
    EXPECT_EQ(text.value().content, Content::other);
    EXPECT_EQ(text->title, "notes.txt");

    const auto untyped = run(pub("/untyped"));
    // A missing type is treated like an unknown one, not guessed to be a page.
    EXPECT_EQ(untyped.value().content, Content::other);
    EXPECT_EQ(untyped->title, "untyped");

    EXPECT_EQ(run(pub("/x.xhtml")).value().title, "XHTML");
}

TEST_F(LoaderTest, ReadsAtMostTheFirst600000BytesOfAPage) {
    std::string big = "<html><head><title>Big</title></head><body><p>" + std::string(100, 'e') + "</p>";
    // Pads to exactly 700,000 bytes, so the og:title that follows starts 100,000 bytes past the
    // limit. A loader that read too far would find a second title and a second paragraph.
    big += std::string(700'000 - big.size(), ' ');
    big += "<meta property=\"og:title\" content=\"Too late\"><p>" + std::string(100, 'l') + "</p>";
    big += std::string(2'000'000 - big.size(), ' ');
    site.get("/big", [big](const httplib::Request&, httplib::Response& res) { serveWhole(res, big, "text/html"); });

    // Expands to 50,000,000 bytes; only the first 600,000 are ever decoded.
    const std::string bomb = gzipped("<title>Bomb</title>" + std::string(50'000'000, ' '));
    // The spaces shrink about a thousandfold, to far less than 600,000 bytes on the wire. A limit
    // on received bytes alone would never stop this body, so the decoded bytes have to be counted.
    site.get("/bomb", [bomb](const httplib::Request&, httplib::Response& res) {
        serveWhole(res, bomb, "text/html", "gzip");
    });

    const auto preview = run(pub("/big"));
    ASSERT_TRUE(preview.has_value()) << describe(preview);
    EXPECT_EQ(preview->title, "Big");
    EXPECT_EQ(preview->excerpt, std::string(100, 'e'));

    const auto bombed = run(pub("/bomb"));
    // Cutting a body short is not a failure; the preview is made from what was read.
    ASSERT_TRUE(bombed.has_value()) << describe(bombed);
    EXPECT_EQ(bombed->title, "Bomb");
}

// Two limits are told apart: one on silence between bytes, one on the whole call including its
// redirects.
TEST_F(LoaderTest, IdleLimitAndChainDeadlineEndTheCall) {
    site.get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        LoopbackServer::StreamOptions options;
        options.totalBytes = 100'000;
        options.stallAfterBytes = 10;
        options.contentType = "text/html";
        site.streamBody(res, options);
    });
    // Never idle for long, but never done: only the deadline of the whole chain ends it.
    site.get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
        LoopbackServer::StreamOptions options;
        options.totalBytes = 100'000;
        options.chunkBytes = 1;
        // One byte every 50 ms stays well under the idle limit of 400 ms, yet the 100,000 bytes
        // would take over 80 minutes.
        options.pause = 50ms;
        options.contentType = "text/html";
        site.streamBody(res, options);
    });
    redirect("/to-trickle", "/trickle");

    // The total of 5 seconds is far away, so that the silence after 10 bytes is what ends this
    // call.
    makeLoader(400ms, 5s);
    EXPECT_EQ(run(pub("/stall")).error(), LinkPreviewError::failed);

    makeLoader(400ms, 1500ms);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run(pub("/to-trickle")).error(), LinkPreviewError::failed);
    // Lasting this long shows that the idle limit of 400 ms did not end the call. The 100 ms below
    // the deadline leave room for timer inaccuracy.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1400ms);
}

TEST_F(LoaderTest, CancelAbortsTheFetchAndDropsTheCompletion) {
    std::promise<std::shared_ptr<LoopbackServer::StreamProbe>> started;
    site.get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        LoopbackServer::StreamOptions options;
        options.totalBytes = 1'000'000'000;
        options.chunkBytes = 1024;
        options.pause = 5ms;
        options.contentType = "text/html";
        // Hands the probe from the server thread to the test. A promise can be set only once, so
        // this handler serves a single request.
        started.set_value(site.streamBody(res, options));
        scheduler.post([] {});  // wakes the wait below
    });
    bool completed = false;
    auto request = loader->preview(*Url::parse(pub("/slow")), false, false,
                                   [&](LinkPreviewLoader::Result) { completed = true; });
    auto future = started.get_future();
    // Asks without blocking, so the scheduler goes on running the loader's work while the test
    // waits for the request to arrive.
    ASSERT_TRUE(scheduler.runUntil([&] { return future.wait_for(0s) == std::future_status::ready; }, 10s));
    auto probe = future.get();
    request.cancel();
    ASSERT_TRUE(probe->waitUntilFinished(10s));
    EXPECT_TRUE(probe->writeFailed()) << "the connection was dropped";
    // At 1,024 bytes every 5 ms, 300,000 bytes are about a second and a half of sending, a tiny
    // part of the billion on offer.
    EXPECT_LT(probe->bytesSent(), 300'000u);
    // Runs whatever is still queued, so a completion posted despite the cancel would show up in
    // the check that follows.
    scheduler.runPending();
    EXPECT_FALSE(completed);
}

TEST_F(LoaderTest, CachesTheLast80AddressesFirstInFirstOut) {
    // Each page is titled with its own path, so a title tells which address a record belongs to.
    site.otherwise([](const httplib::Request& req, httplib::Response& res) {
        res.set_content("<title>" + req.path + "</title>", "text/html");
    });
    EXPECT_EQ(run(pub("/c/0")).value().title, "/c/0");
    EXPECT_EQ(run(pub("/c/0")).value().title, "/c/0");
    EXPECT_EQ(site.requestsTo("/c/0").size(), 1u);

    // skipCache: fetched again, and the cache keeps its record.
    page("/c/0", "<title>Changed</title>");
    EXPECT_EQ(run(pub("/c/0"), true).value().title, "Changed");
    EXPECT_EQ(site.requestsTo("/c/0").size(), 2u);
    EXPECT_EQ(run(pub("/c/0")).value().title, "/c/0");
    EXPECT_EQ(site.requestsTo("/c/0").size(), 2u);

    // Together with /c/0 these make 81 addresses, one more than the cache holds.
    for (int i = 1; i <= 80; ++i) ASSERT_TRUE(run(pub("/c/" + std::to_string(i))).has_value());
    EXPECT_EQ(run(pub("/c/80")).value().title, "/c/80");
    EXPECT_EQ(site.requestsTo("/c/80").size(), 1u);
    // /c/1 is now the oldest record left. It has to be checked before /c/0 is fetched again, since
    // storing that one would push /c/1 out.
    EXPECT_EQ(run(pub("/c/1")).value().title, "/c/1");
    EXPECT_EQ(site.requestsTo("/c/1").size(), 1u);
    // The first of 81 has left the cache.
    EXPECT_EQ(run(pub("/c/0")).value().title, "Changed");
    // The three requests are the first fetch, the one that skipped the cache and the one after the
    // record was dropped.
    EXPECT_EQ(site.requestsTo("/c/0").size(), 3u);
}

TEST_F(LoaderTest, PreviewImagesAreGuardedLikePages) {
    const std::string port = std::to_string(local.port());
    page("/local-image", R"(<meta property="og:image" content=")" + local.url("/i.png") + "\">");
    page("/rebound-image", R"(<meta property="og:image" content=")" + rebound("/i.png") + "\">");
    page("/fine-image", R"(<meta property="og:image" content="/i.png">)");
    redirect("/image-redirect", local.url("/i.png"));
    site.get("/i.png", [](const httplib::Request&, httplib::Response& res) { res.set_content("IMG", "image/png"); });
    std::shared_ptr<LoopbackServer::StreamProbe> hugeProbe;
    site.get("/huge.png", [&](const httplib::Request&, httplib::Response& res) {
        LoopbackServer::StreamOptions options;
        options.totalBytes = 200'000'000;
        // A chunked body states no length in advance, so the loader can only notice the size while
        // reading.
        options.chunked = true;
        options.contentType = "image/png";
        hugeProbe = site.streamBody(res, options);
    });

    EXPECT_FALSE(run(pub("/local-image")).value().imageURL.has_value());
    // The cache is skipped because the run above asked for the same page without local access and
    // got a record with no image.
    EXPECT_EQ(run(pub("/local-image"), true, true).value().imageURL, Url::parse(local.url("/i.png")));
    // From here on the name rebound means this preview and hides the fixture's function of the
    // same name.
    const auto rebound = run(pub("/rebound-image")).value();
    ASSERT_TRUE(rebound.imageURL.has_value());  // a name: only the connection can tell
    EXPECT_EQ(image(rebound.imageURL->absoluteString()), nullptr);
    EXPECT_EQ(image(local.url("/i.png")), nullptr);
    EXPECT_EQ(image(pub("/image-redirect")), nullptr);
    // The null results alone would not prove a refusal, since the local service answers /i.png
    // with HTML that the decoder rejects. That it was never asked does. The run with local access
    // above only read the page, not its image.
    EXPECT_TRUE(local.requests().empty());

    // The page names its image as /i.png, which is resolved against the page's own address and so
    // leads to the site.
    const auto fine = run(pub("/fine-image")).value();
    EXPECT_NE(image(fine.imageURL->absoluteString()), nullptr);

    EXPECT_EQ(image(pub("/huge.png")), nullptr);
    ASSERT_TRUE(hugeProbe && hugeProbe->waitUntilFinished(10s));
    EXPECT_TRUE(hugeProbe->writeFailed());
    // Of 200,000,000 bytes less than a quarter may go out, with room for what the connection
    // buffers after the loader has given up.
    EXPECT_LT(hugeProbe->bytesSent(), 50'000'000u);
}

}  // namespace
