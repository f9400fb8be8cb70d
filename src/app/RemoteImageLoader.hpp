#pragma once

#include "tabs/ImageDecoder.hpp"
#include "app/RemoteImageCache.hpp"
#include "app/RemoteImageSource.hpp"
#include "base/HttpClient.hpp"
#include "base/HttpError.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

// Fetches small images for the browser's own interface (site icons of search
// results, …) and keeps them decoded in memory. It has its own HTTP client: no
// cookies, no disk cache, so loading an icon leaves no trace in any profile. At most
// six requests per host run at once; later ones wait their turn. Bodies stop at
// 29,999,999 bytes (the transfer is cut off there); decoding runs off the main thread
// (the decoder refuses images whose declared size is absurd before decoding them), and
// the cache counts images by their decoded size. Results come back on the main
// thread. Main thread only, except the cache.
class RemoteImageLoader : public RemoteImageSource {
public:
    static constexpr const char* acceptHeader = "image/avif,image/webp,image/png,image/jpeg,image/*;q=0.8";

    struct Options {
        HttpClient::Config http;
        size_t cacheCostLimit = RemoteImageCache::defaultCostLimit;
        size_t maxBodyBytes = 29'999'999;
        int maxConnectionsPerHost = 6;
    };

    struct FetchError {
        enum class Kind {
            badServerResponse,  // a status outside 200 … 299, or a body too large
            transport,          // the HTTP client's own error (in `http`)
        };
        Kind kind = Kind::badServerResponse;
        std::optional<HttpError> http;
    };
    using FetchResult = std::expected<std::string, FetchError>;

    RemoteImageLoader(Scheduler& mainThread, std::shared_ptr<const ImageDecoder> decoder, Options options);
    RemoteImageLoader(Scheduler& mainThread, std::shared_ptr<const ImageDecoder> decoder)
        : RemoteImageLoader(mainThread, std::move(decoder), Options{}) {}
    // Aborts every download; no completion runs afterwards.
    ~RemoteImageLoader() override;

    RemoteImageLoader(const RemoteImageLoader&) = delete;
    RemoteImageLoader& operator=(const RemoteImageLoader&) = delete;

    // The process's loader, once the start-up (or the GTK layer) has set one.
    static RemoteImageLoader* shared();
    static void setShared(std::shared_ptr<RemoteImageLoader> loader);

    // Emptied as a whole when the search history is cleared.
    RemoteImageCache& cache();

    // A cached image, whatever its address's scheme.
    std::shared_ptr<const Image> cachedImage(const std::string& url) const override;
    // The cached image, else for http and https addresses (any case) the downloaded,
    // decoded image, cached by its decoded size. Anything that fails gives null and
    // caches nothing: another scheme (no request is made), a failed download, bytes
    // that are no image, an image of width 0.
    RemoteImageRequest image(const std::string& url, ImageCompletion completion) override;

    // The body of a GET of `url` with a 2xx answer, or why there is none.
    RemoteImageRequest fetchData(const std::string& url, std::function<void(FetchResult)> completion);

    // Requests running now for a host (for tests).
    int activeRequests(const std::string& hostKey) const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace quarn
