#pragma once

#include "app/RemoteImageSource.hpp"
#include "base/HttpClient.hpp"
#include "base/Scheduler.hpp"
#include "base/Url.hpp"
#include "peek/LinkPreview.hpp"
#include "peek/LinkPreviewError.hpp"
#include "peek/LinkPreviewRequest.hpp"
#include "peek/LinkPreviewSource.hpp"
#include "tabs/ImageDecoder.hpp"

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarn {

// Fetches the start of a hovered link's page, image or document for Peek and keeps
// the last 80 records in a first-in, first-out cache. One per process.
//
// Addresses come from arbitrary pages, so every fetch is guarded: http and https
// without credentials; no host of this device or the local network unless the call
// allows local addresses, checked on the text of every address (redirect targets
// included) and again on the peer address of every connection, so a name that
// resolves (or rebinds) to a local address sends nothing; at most 5 redirects
// (each carrying X-QRN-Hops); no cookies, credentials, cache or proxy; 8 seconds to
// connect and between bytes, 12 seconds for the whole chain; at most 600,000 bytes
// read, and only of HTML bodies (others end after their headers).
//
// Fetches run concurrently on the loader's HTTP client; a serial queue owns the cache
// and runs the page extraction. Results come back on the main thread.
class LinkPreviewLoader : public LinkPreviewSource {
public:
    static constexpr size_t cacheCapacity = 80;
    static constexpr size_t maxPageBytes = 600'000;
    static constexpr size_t maxImageBytes = 5'000'000;
    static constexpr int maxRedirects = 5;
    static constexpr const char* acceptHeader = "text/html,application/xhtml+xml;q=0.9,*/*;q=0.5";
    static constexpr const char* hopHeader = "X-QRN-Hops";

    struct Options {
        // Empty: the browser's own user agent.
        std::string userAgent;
        std::chrono::milliseconds connectTimeout{std::chrono::seconds(8)};
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(8)};
        std::chrono::milliseconds totalTimeout{std::chrono::seconds(12)};
        // Test hooks, reached only from test-support code: a resolver table and
        // trusted certificates, and literal peer addresses treated as public.
        HttpClient::Config http;
        std::vector<std::string> publicAddresses;
    };

    using Result = LinkPreviewSource::Result;
    using Completion = LinkPreviewSource::Completion;

    LinkPreviewLoader(Scheduler& mainThread, Options options);
    explicit LinkPreviewLoader(Scheduler& mainThread) : LinkPreviewLoader(mainThread, Options{}) {}
    // Aborts every fetch; no completion runs afterwards.
    ~LinkPreviewLoader() override;

    LinkPreviewLoader(const LinkPreviewLoader&) = delete;
    LinkPreviewLoader& operator=(const LinkPreviewLoader&) = delete;

    // The preview of `url`; completion runs once on the main thread, never inside this
    // call and never after the request is cancelled. `skipCache`: the cache is neither
    // read nor written. `allowLocal`: local hosts may be reached by this call and its
    // redirects (its record is then never cached).
    LinkPreviewRequest preview(const Url& url, bool skipCache, bool allowLocal, Completion completion) override;

    // The image at `url` under the same guards, at most 5,000,000 bytes (cut off while
    // receiving), decoded off the main thread; null when anything fails.
    LinkPreviewRequest image(std::string_view url, bool allowLocal, std::shared_ptr<const ImageDecoder> decoder,
                             RemoteImageSource::ImageCompletion completion);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace quarn
