#pragma once

#include "base/HttpCall.hpp"
#include "base/Url.hpp"
#include "tabs/Image.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quarn {

class HttpClient;
class ImageDecoder;

// Loads site icons and keeps them in memory by lower-cased host, for the tabs,
// the sidebar and the start page. At most one transfer per host runs at a
// time; failures are not remembered. Main thread only.
class FaviconLoader {
public:
    static constexpr size_t maxIconBytes = 999'999;  // bodies of 1,000,000 bytes are cut off
    static constexpr size_t cacheLimit = 500;        // past this the cache is emptied whole
    static constexpr std::chrono::seconds timeout{10};
    static constexpr int iconSize = 16;  // display size of every icon, in logical pixels

    using Completion = std::function<void(std::shared_ptr<const Image>)>;

    // `http` must be a client without cookies or cache (HttpClient has neither).
    FaviconLoader(HttpClient& http, const ImageDecoder& decoder);
    // Aborts the transfers still running; their completions never run.
    ~FaviconLoader();

    FaviconLoader(const FaviconLoader&) = delete;
    FaviconLoader& operator=(const FaviconLoader&) = delete;

    // The application's one loader, made on first use over the main loop.
    // Provided by the platform layer (platform/gtk).
    static FaviconLoader& shared();

    // The icon cached for `host` (any case), or nothing.
    std::shared_ptr<const Image> cachedIcon(const std::optional<std::string>& host) const;

    // The icon at `iconURL` for the page host `host`. A cached icon, or nothing
    // for an address that is not http(s) or a host whose icon is being fetched,
    // is handed to `completion` before load returns; otherwise it runs once the
    // transfer ends, with the icon or with nothing.
    void load(const Url& iconURL, std::string_view host, Completion completion);

    size_t cachedCount() const { return cache_.size(); }
    bool isLoading(std::string_view host) const;

private:
    void finish(const std::string& key, std::shared_ptr<Image> image, const Completion& completion);

    HttpClient& http_;
    const ImageDecoder& decoder_;
    std::unordered_map<std::string, std::shared_ptr<const Image>> cache_;
    std::map<std::string, HttpCall, std::less<>> inFlight_;  // lower-cased host -> its transfer
};

}  // namespace quarn
