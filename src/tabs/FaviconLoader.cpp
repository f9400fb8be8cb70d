/*
 * Fetches site icons over HTTP and shares them by lower-cased host. A load is answered at once
 * from the cache, or with nothing when it cannot start; otherwise its transfer is entered in
 * inFlight_, and the decoded result goes to finish, which fills the cache, releases the host and
 * runs the completion. Only successes are cached, so a failed host can be fetched again.
 */
#include "tabs/FaviconLoader.hpp"

#include "base/HttpClient.hpp"
#include "base/Text.hpp"
#include "tabs/ImageDecoder.hpp"

namespace quarn {

FaviconLoader::FaviconLoader(HttpClient& http, const ImageDecoder& decoder) : http_(http), decoder_(decoder) {}

FaviconLoader::~FaviconLoader() {
    // The response handlers capture this, so no transfer may outlive the loader.
    for (auto& [host, call] : inFlight_) call.cancel();
}

std::shared_ptr<const Image> FaviconLoader::cachedIcon(const std::optional<std::string>& host) const {
    if (!host) return nullptr;
    auto found = cache_.find(text::toLower(*host));
    return found == cache_.end() ? nullptr : found->second;
}

bool FaviconLoader::isLoading(std::string_view host) const { return inFlight_.contains(text::toLower(host)); }

void FaviconLoader::load(const Url& iconURL, std::string_view host, Completion completion) {
    std::string key = text::toLower(host);
    // Checked before the scheme, so a cached host is answered whatever address is passed.
    if (auto found = cache_.find(key); found != cache_.end()) {
        completion(found->second);
        return;
    }
    if (iconURL.scheme() != "https" && iconURL.scheme() != "http") {
        completion(nullptr);
        return;
    }
    // Dropped, not joined: the first transfer fills the cache for everyone.
    if (inFlight_.contains(key)) {
        completion(nullptr);
        return;
    }

    HttpRequest request = HttpRequest::get(iconURL.absoluteString());
    request.connectTimeout = timeout;
    request.idleTimeout = timeout;
    request.maxBodyBytes = maxIconBytes;  // cut off while receiving, never buffered past it
    // Inserted before the request is sent, so the check above holds from now on.
    auto [slot, inserted] = inFlight_.emplace(key, HttpCall());
    slot->second = http_.send(std::move(request), [this, key, completion](HttpResult result) {
        if (!result || result->status != 200) {
            finish(key, nullptr, completion);
            return;
        }
        std::shared_ptr<Image> image = decoder_.decode(result->body);
        // A picture without width counts as a failure and stays out of the cache.
        if (image && image->pixelWidth() <= 0) image.reset();
        finish(key, std::move(image), completion);
    });
}

void FaviconLoader::finish(const std::string& key, std::shared_ptr<Image> image, const Completion& completion) {
    if (image) {
        image->setDisplaySize(iconSize, iconSize);
        // Tested before inserting, so the cache can hold 501 icons; the next new one empties it
        // and is then alone.
        if (cache_.size() > cacheLimit) cache_.clear();
        cache_[key] = image;
    }
    // Released before the completion runs, so a completion that calls load again for this host is
    // not turned away as a duplicate.
    inFlight_.erase(key);
    completion(std::move(image));
}

}  // namespace quarn
