/*
 * Runs guarded fetches and turns their responses into preview records or decoded images. `preview`
 * checks the address, looks in the cache on the serial queue, and on a miss lets `Core::fetch`
 * send the request; a page goes back to the queue for extraction and the record is then delivered.
 * `image` takes the same guarded request but skips the cache and decodes instead. Callbacks of
 * pending requests hold the core weakly and return when it is gone, and each request's shared
 * state carries a cancelled flag that is checked before every completion.
 */
#include "peek/LinkPreviewLoader.hpp"

#include "base/SerialQueue.hpp"
#include "base/Text.hpp"
#include "peek/LinkPreviewExtraction.hpp"
#include "peek/PreviewAddressRules.hpp"
#include "tabs/UserAgent.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace quarn {

namespace {

using Result = LinkPreviewLoader::Result;

std::string asciiLowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The last component of the address's path, decoded ("b.png"; "/" for the root).
std::string lastPathComponent(const Url& url) {
    std::string_view path = url.path();
    if (path.empty()) return {};
    if (path == "/") return "/";
    // One trailing slash is dropped, so /a/b/ yields "b". Decoding comes after the split, so an
    // encoded slash stays inside the name, and the decoded bytes may not be UTF-8, hence the
    // repair.
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return text::toValidUtf8(percentDecoded(slash == std::string_view::npos ? path : path.substr(slash + 1)));
}

bool isTwoHundred(int status) { return status >= 200 && status <= 299; }

// What the Content-Type makes of a response: only HTML bodies are read.
std::optional<LinkPreview::Content> contentFor(std::string_view contentType) {
    // Expects lower-case input and always returns a value, which `fetch` relies on when it
    // dereferences the result. "application/xhtml+xml" counts as a page because it contains
    // "html"; an empty type is `other`.
    if (contentType.starts_with("image/")) return LinkPreview::Content::image;
    if (contentType.find("pdf") != std::string_view::npos) return LinkPreview::Content::pdf;
    if (contentType.find("html") != std::string_view::npos) return LinkPreview::Content::page;
    return LinkPreview::Content::other;
}

// The FIFO cache: only ever touched on the loader's queue.
struct PreviewCache {
    std::unordered_map<std::string, LinkPreview> records;
    // Holds each key of `records` once, oldest first; `insert` must change both together or
    // eviction would miss records.
    std::deque<std::string> order;

    std::optional<LinkPreview> find(const std::string& key) const {
        auto it = records.find(key);
        if (it == records.end()) return std::nullopt;
        return it->second;
    }

    void insert(const std::string& key, LinkPreview record) {
        if (auto it = records.find(key); it != records.end()) {
            it->second = std::move(record);
            return;
        }
        // With 80 keys held, the 81st first evicts the oldest, so neither container grows past the
        // capacity. The record is erased before its key is popped, as `front` is the key.
        if (order.size() >= LinkPreviewLoader::cacheCapacity) {
            records.erase(order.front());
            order.pop_front();
        }
        records.emplace(key, std::move(record));
        order.push_back(key);
    }
};

}  // namespace

struct LinkPreviewLoader::Core : std::enable_shared_from_this<Core> {
    // The `options` parameter has been moved from by the time `http` is built, hence
    // `this->options`.
    Core(Scheduler& scheduler, Options options)
        : scheduler(scheduler),
          options(std::move(options)),
          http(scheduler, this->options.http),
          cache(std::make_shared<PreviewCache>()),
          queue(scheduler) {
        if (this->options.userAgent.empty()) this->options.userAgent = browserUserAgent(hostMachine());
        for (const auto& text : this->options.publicAddresses) {
            // Text that parses as neither address family is passed over. An IPv4 entry fills the
            // first 4 of the 16 bytes, and the stored length tells `isListedPublic` which family
            // to expect.
            std::array<uint8_t, 16> bytes{};
            if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
                publicPeers.push_back({bytes, 4});
            } else if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) {
                publicPeers.push_back({bytes, 16});
            }
        }
    }

    bool isListedPublic(const HttpRequest::Peer& peer) const {
        for (const auto& [bytes, length] : publicPeers) {
            // The length is checked before the copy, and memcpy avoids reading a generic sockaddr
            // through a pointer of another type. An IPv4 entry matches only an IPv4 peer, not the
            // same address mapped into IPv6.
            if (length == 4 && peer.address->sa_family == AF_INET && peer.addressLength >= sizeof(sockaddr_in)) {
                sockaddr_in v4;
                std::memcpy(&v4, peer.address, sizeof v4);
                if (std::memcmp(&v4.sin_addr, bytes.data(), 4) == 0) return true;
            } else if (length == 16 && peer.address->sa_family == AF_INET6 &&
                       peer.addressLength >= sizeof(sockaddr_in6)) {
                sockaddr_in6 v6;
                std::memcpy(&v6, peer.address, sizeof v6);
                if (std::memcmp(&v6.sin6_addr, bytes.data(), 16) == 0) return true;
            }
        }
        return false;
    }

    // The guarded GET of `url`. `refusedFirstHop` learns whether the peer check refused
    // the address asked for (rather than a redirect target).
    HttpRequest guardedRequest(const Url& url, bool allowLocal, const std::shared_ptr<std::atomic<bool>>& refusedFirstHop) {
        HttpRequest request = HttpRequest::get(url.absoluteString());
        request.headers.set("User-Agent", options.userAgent);
        request.connectTimeout = options.connectTimeout;
        request.idleTimeout = options.idleTimeout;
        request.totalTimeout = options.totalTimeout;
        request.useProxy = false;  // the peer check must see the real peer
        request.redirects = HttpRequest::RedirectPolicy::followIf(
            [allowLocal](const HttpRequest::Redirect& redirect) {
                auto target = Url::parse(redirect.to);
                return target && isPreviewAllowed(*target, allowLocal);
            },
            maxRedirects);
        request.redirects.hopHeader = hopHeader;
        if (!allowLocal) {
            std::weak_ptr<Core> weak = weak_from_this();
            request.allowPeer = [weak, refusedFirstHop](const HttpRequest::Peer& peer) {
                auto core = weak.lock();
                if (!core) return false;
                if (!isPrivateSocketAddress(peer.address, peer.addressLength) || core->isListedPublic(peer)) return true;
                // Hop 0 is the address asked for. The image path passes null, since it reports
                // every failure the same way.
                if (peer.hop == 0 && refusedFirstHop) refusedFirstHop->store(true);
                return false;
            };
        }
        return request;
    }

    void fetch(const Url& url, bool skipCache, bool allowLocal, const std::shared_ptr<LinkPreviewRequest::State>& state,
               std::function<void(Result)> deliver) {
        auto refusedFirstHop = std::make_shared<std::atomic<bool>>(false);
        HttpRequest request = guardedRequest(url, allowLocal, refusedFirstHop);
        request.headers.set("Accept", acceptHeader);
        // The last byte of a range is inclusive, so this asks for bytes=0-599999. A server may
        // ignore the header, so `keepFirstBytes` caps the body as well.
        request.headers.set("Range", "bytes=0-" + std::to_string(maxPageBytes - 1));
        request.keepFirstBytes = maxPageBytes;
        // Only an HTML page's body is read; anything else ends after its headers.
        request.onResponseHead = [](int status, const HttpHeaders& headers) {
            return isTwoHundred(status) &&
                   contentFor(asciiLowered(headers.get("Content-Type").value_or(""))) == LinkPreview::Content::page;
        };

        std::weak_ptr<Core> weak = weak_from_this();
        HttpCall call = http.send(std::move(request), [weak, url, skipCache, allowLocal, state, refusedFirstHop,
                                                       deliver](HttpResult result) {
            auto core = weak.lock();
            if (!core || state->cancelled) return;
            // The call is over, so its cancel hook goes; from here on a cancel takes effect
            // through the flag alone.
            state->onCancel = nullptr;
            if (!result) {
                const bool refusedAsked = result.error().kind == HttpError::Kind::AddressRefused && refusedFirstHop->load();
                return deliver(std::unexpected(refusedAsked ? LinkPreviewError::notAllowed : LinkPreviewError::failed));
            }
            if (!isTwoHundred(result->status)) return deliver(std::unexpected(LinkPreviewError::failed));
            auto finalURL = Url::parse(result->finalUrl);
            if (!finalURL) return deliver(std::unexpected(LinkPreviewError::failed));
            const std::string contentType = asciiLowered(result->headers.get("Content-Type").value_or(""));
            const LinkPreview::Content content = *contentFor(contentType);
            const bool cacheIt = !skipCache && !allowLocal;  // a local record must never reach other callers

            if (content != LinkPreview::Content::page) {
                // No body is read for these types, so the last path component stands in as the
                // title, and an image serves as its own preview image.
                LinkPreview record{url, *finalURL, lastPathComponent(*finalURL), {}, {}, std::nullopt, {}, content};
                if (content == LinkPreview::Content::image) record.imageURL = *finalURL;
                // The key is the address asked for, not the one that answered. Delivery does not
                // wait for the insert, yet a later lookup sees it because the queue is serial.
                if (cacheIt) core->queue.async([cache = core->cache, key = url.absoluteString(), record] {
                    cache->insert(key, record);
                });
                return deliver(std::move(record));
            }
            // The work captures the cache and plain copies rather than the core, so it needs
            // nothing else from the loader while it runs. It does not look at the cancelled flag:
            // once queued, the record of a cancelled request can still reach the cache.
            core->queue.async(
                [cache = core->cache, body = std::move(result->body), contentType, url, finalURL = *finalURL, allowLocal,
                 cacheIt] {
                    LinkPreview record = extractPagePreview(previewText(body, contentType), url, finalURL);
                    // The image address comes from the page's own text, so it must pass the same
                    // rule as a link. The check comes before the insert, so that a refused address
                    // is not cached with the record.
                    if (record.imageURL && !isPreviewAllowed(*record.imageURL, allowLocal)) record.imageURL.reset();
                    if (cacheIt) cache->insert(url.absoluteString(), record);
                    return record;
                },
                [state, deliver](LinkPreview record) {
                    if (!state->cancelled) deliver(std::move(record));
                });
        });
        // Before this point there is no call to abort; a cancel during the cache lookup is caught
        // by the flag check in `preview`.
        state->onCancel = [call] { call.cancel(); };
    }

    // Declaration order matters: `http` is built from `options`, and destruction runs in reverse,
    // so queue and client are torn down before the options and the peer list.
    Scheduler& scheduler;
    Options options;
    std::vector<std::pair<std::array<uint8_t, 16>, int>> publicPeers;
    HttpClient http;
    std::shared_ptr<PreviewCache> cache;
    SerialQueue queue;
};

LinkPreviewLoader::LinkPreviewLoader(Scheduler& mainThread, Options options)
    : core_(std::make_shared<Core>(mainThread, std::move(options))) {}

LinkPreviewLoader::~LinkPreviewLoader() = default;

LinkPreviewRequest LinkPreviewLoader::preview(const Url& url, bool skipCache, bool allowLocal, Completion completion) {
    auto state = std::make_shared<LinkPreviewRequest::State>();
    auto deliver = [state, completion = std::move(completion)](Result result) {
        if (!state->cancelled) completion(std::move(result));
    };
    if (!isPreviewAllowed(url, allowLocal)) {
        // Posted rather than called, so that the completion does not run inside this call.
        core_->scheduler.post([deliver] { deliver(std::unexpected(LinkPreviewError::notAllowed)); });
        return LinkPreviewRequest(state);
    }
    if (skipCache) {
        core_->fetch(url, skipCache, allowLocal, state, deliver);
        return LinkPreviewRequest(state);
    }
    std::weak_ptr<Core> weak = core_;
    // The cache belongs to the queue, so even a lookup hops there and back. Two requests for one
    // address can both miss and both fetch; the later insert then replaces the earlier record.
    core_->queue.async([cache = core_->cache, key = url.absoluteString()] { return cache->find(key); },
                       [weak, url, allowLocal, state, deliver](std::optional<LinkPreview> hit) {
                           auto core = weak.lock();
                           if (!core || state->cancelled) return;
                           if (hit) return deliver(std::move(*hit));
                           core->fetch(url, false, allowLocal, state, deliver);
                       });
    return LinkPreviewRequest(state);
}

LinkPreviewRequest LinkPreviewLoader::image(std::string_view address, bool allowLocal, std::shared_ptr<const ImageDecoder> decoder,
                                            RemoteImageSource::ImageCompletion completion) {
    auto state = std::make_shared<LinkPreviewRequest::State>();
    auto deliver = [state, completion = std::move(completion)](std::shared_ptr<const Image> image) {
        if (!state->cancelled) completion(std::move(image));
    };
    const auto url = Url::parse(address);
    if (!url || !isPreviewAllowed(*url, allowLocal) || !decoder) {
        core_->scheduler.post([deliver] { deliver(nullptr); });
        return LinkPreviewRequest(state);
    }
    HttpRequest request = core_->guardedRequest(*url, allowLocal, nullptr);
    request.headers.set("Accept", "image/avif,image/webp,image/png,image/jpeg,image/*;q=0.8");
    request.maxBodyBytes = maxImageBytes;  // cut off while receiving

    std::weak_ptr<Core> weak = core_;
    HttpCall call = core_->http.send(std::move(request), [weak, state, decoder, deliver](HttpResult result) {
        auto core = weak.lock();
        if (!core || state->cancelled) return;
        state->onCancel = nullptr;
        if (!result || !isTwoHundred(result->status)) return deliver(nullptr);
        // Decoding shares the serial queue with page extraction, so a large image delays cache
        // lookups queued behind it. The captured pointer keeps the decoder alive meanwhile.
        core->queue.async([decoder, body = std::move(result->body)] { return decoder->decode(body); },
                          [deliver](std::shared_ptr<Image> image) {
                              // A decoded image without width counts as a failure.
                              if (!image || image->pixelWidth() <= 0) return deliver(nullptr);
                              deliver(std::move(image));
                          });
    });
    state->onCancel = [call] { call.cancel(); };
    return LinkPreviewRequest(state);
}

}  // namespace quarn
