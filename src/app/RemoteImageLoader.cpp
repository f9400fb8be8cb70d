/*
 * Loads images over HTTP in two layers. image answers from the cache or calls fetchData, which
 * builds the request and hands it to Core; Core starts it or queues it under its host key. When a
 * request ends or is cancelled, its slot goes back through finished, which starts the next one
 * waiting. A downloaded body moves on to decodeQueue, and the decoded image enters the cache
 * before it is delivered. The callbacks check a State shared with the returned handle, so a
 * cancelled request does not reach its completion.
 */
#include "app/RemoteImageLoader.hpp"

#include "base/SerialQueue.hpp"
#include "base/Url.hpp"

#include <deque>
#include <map>

namespace quarn {

namespace {

std::shared_ptr<RemoteImageLoader>& sharedLoader() {
    static std::shared_ptr<RemoteImageLoader> loader;
    return loader;
}

// Requests are counted per host and port.
std::string hostKeyOf(const std::string& url) {
    // Host example.org with port 8080 gives the key "example.org:8080". An address that cannot be
    // parsed is its own key, so it shares a limit only with identical ones.
    auto parsed = Url::parse(url);
    if (!parsed) return url;
    std::string key = parsed->host();
    if (auto port = parsed->port()) key += ":" + std::to_string(*port);
    return key;
}

}  // namespace

// The loader owns this through a shared_ptr so that callbacks can hold it weakly: a request or
// decode still under way does not keep it alive once the loader is gone.
struct RemoteImageLoader::Core : std::enable_shared_from_this<Core> {
    struct Waiting {
        HttpRequest request;
        std::shared_ptr<RemoteImageRequest::State> state;
        HttpClient::Completion done;
    };

    Core(Scheduler& scheduler, std::shared_ptr<const ImageDecoder> decoder, Options options)
        : scheduler(scheduler),
          decoder(std::move(decoder)),
          options(options),
          cache(options.cacheCostLimit),
          http(scheduler, options.http),
          decodeQueue(scheduler) {}

    void enqueue(const std::string& host, Waiting waiting) {
        // Looking up a new host creates its count at 0. With a limit of 6, the sixth request still
        // launches because the count is 5 at this test; the seventh waits.
        if (active[host] < options.maxConnectionsPerHost) {
            launch(host, std::move(waiting));
            return;
        }
        // The state is kept aside because waiting is moved into the queue on the next line.
        auto state = waiting.state;
        queued[host].push_back(std::move(waiting));
        // A waiting request is skipped when its turn comes.
        state->onCancel = [] {};
    }

    void launch(const std::string& host, Waiting waiting) {
        ++active[host];
        // Both the HTTP completion and a cancel give the slot back. This shared flag lets only the
        // first of them count, otherwise active would drop twice for one request.
        auto released = std::make_shared<bool>(false);
        std::weak_ptr<Core> weak = weak_from_this();
        auto release = [weak, host, released] {
            if (*released) return;
            *released = true;
            if (auto core = weak.lock()) core->finished(host);
        };
        HttpCall call = http.send(std::move(waiting.request),
                                  [release, state = waiting.state, done = std::move(waiting.done)](HttpResult result) {
                                      // The slot is freed even for a cancelled request, and before
                                      // done runs, so the next waiting request does not depend on
                                      // what the completion does.
                                      release();
                                      if (!state->cancelled) done(std::move(result));
                                  });
        // For a request that had been queued, this replaces the empty handler set by enqueue,
        // because there is now a transfer to abort.
        waiting.state->onCancel = [call, release] {
            call.cancel();
            release();
        };
    }

    void finished(const std::string& host) {
        // A host with nothing running has no entry, which keeps the map from growing with every
        // host ever contacted.
        if (--active[host] <= 0) active.erase(host);
        auto it = queued.find(host);
        while (it != queued.end() && !it->second.empty()) {
            Waiting next = std::move(it->second.front());
            it->second.pop_front();
            // Cancelled requests never took a slot, so they are dropped without touching active,
            // and the search goes on to the next in line.
            if (next.state->cancelled) continue;
            // next has already been moved out of the queue, so the empty queue can go before the
            // launch. With six running and two waiting, one ending takes the count to 5, then back
            // to 6 with one left waiting.
            if (it->second.empty()) queued.erase(it);
            launch(host, std::move(next));
            return;
        }
        if (it != queued.end() && it->second.empty()) queued.erase(it);
    }

    Scheduler& scheduler;
    std::shared_ptr<const ImageDecoder> decoder;
    const Options options;
    RemoteImageCache cache;
    std::map<std::string, int> active;
    std::map<std::string, std::deque<Waiting>> queued;
    // Members are destroyed in reverse order, so the decode queue and the HTTP client go first,
    // while the cache and the maps above still exist.
    HttpClient http;
    SerialQueue decodeQueue;
};

RemoteImageLoader::RemoteImageLoader(Scheduler& mainThread, std::shared_ptr<const ImageDecoder> decoder, Options options)
    : core_(std::make_shared<Core>(mainThread, std::move(decoder), std::move(options))) {}

RemoteImageLoader::~RemoteImageLoader() = default;

// The raw pointer does not keep the loader alive: a later setShared may destroy it, so callers
// should not store it.
RemoteImageLoader* RemoteImageLoader::shared() { return sharedLoader().get(); }

void RemoteImageLoader::setShared(std::shared_ptr<RemoteImageLoader> loader) { sharedLoader() = std::move(loader); }

RemoteImageCache& RemoteImageLoader::cache() { return core_->cache; }

int RemoteImageLoader::activeRequests(const std::string& hostKey) const {
    auto it = core_->active.find(hostKey);
    return it == core_->active.end() ? 0 : it->second;
}

std::shared_ptr<const Image> RemoteImageLoader::cachedImage(const std::string& url) const {
    return core_->cache.get(url);
}

RemoteImageRequest RemoteImageLoader::fetchData(const std::string& url, std::function<void(FetchResult)> completion) {
    auto state = std::make_shared<RemoteImageRequest::State>();
    HttpRequest request = HttpRequest::get(url);
    request.headers.set("Accept", acceptHeader);
    request.connectTimeout = std::chrono::seconds(15);
    request.idleTimeout = std::chrono::seconds(60);
    request.totalTimeout = std::chrono::seconds(60);
    request.maxBodyBytes = core_->options.maxBodyBytes;
    request.redirects = HttpRequest::RedirectPolicy::followAll();

    auto done = [completion = std::move(completion)](HttpResult result) {
        if (!result) {
            // An oversized body is reported as a bad response rather than a transport failure, but
            // the HTTP error still travels along.
            if (result.error().kind == HttpError::Kind::TooLarge) {
                return completion(std::unexpected(FetchError{FetchError::Kind::badServerResponse, result.error()}));
            }
            return completion(std::unexpected(FetchError{FetchError::Kind::transport, result.error()}));
        }
        if (result->status < 200 || result->status > 299) {
            // The exchange itself worked and only the status is outside 200 to 299, so there is no
            // HTTP error to attach.
            return completion(std::unexpected(FetchError{FetchError::Kind::badServerResponse, std::nullopt}));
        }
        completion(std::move(result->body));
    };
    core_->enqueue(hostKeyOf(url), Core::Waiting{std::move(request), state, std::move(done)});
    return RemoteImageRequest(state);
}

RemoteImageRequest RemoteImageLoader::image(const std::string& url, ImageCompletion completion) {
    auto state = std::make_shared<RemoteImageRequest::State>();
    // The flag is tested at delivery, so a cancel made after the result was posted still silences
    // the completion.
    auto deliver = [state, completion](std::shared_ptr<const Image> image) {
        if (!state->cancelled) completion(std::move(image));
    };

    if (auto hit = core_->cache.get(url)) {
        // Posting lets the caller receive its handle before the completion runs, as it does for a
        // download.
        core_->scheduler.post([deliver, hit] { deliver(hit); });
        return RemoteImageRequest(state);
    }
    const auto parsed = Url::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) {
        core_->scheduler.post([deliver] { deliver(nullptr); });
        return RemoteImageRequest(state);
    }

    std::weak_ptr<Core> weak = core_;
    // The download has a State of its own, separate from the one returned here; the two are linked
    // by the onCancel set at the end.
    RemoteImageRequest download = fetchData(parsed->absoluteString(), [weak, state, url, deliver](FetchResult result) {
        auto core = weak.lock();
        if (!core || state->cancelled) return;
        if (!result) return deliver(nullptr);
        // The decoder runs on the queue's thread; the result comes back to the main thread.
        state->onCancel = [] {};
        // The decode step holds only the decoder and the bytes, not the core. The transfer is
        // over, so a cancel from here on takes effect through the check made when the decoded
        // image comes back.
        core->decodeQueue.async(
            [decoder = core->decoder, bytes = std::move(*result)] { return decoder->decode(bytes); },
            [weak, state, url, deliver](std::shared_ptr<const Image> image) {
                auto core = weak.lock();
                if (!core || state->cancelled) return;
                if (!image || image->pixelWidth() <= 0) return deliver(nullptr);
                // The key is the address as the caller wrote it, not the parsed form that was
                // downloaded, because lookups use the caller's spelling.
                core->cache.insert(url, image);
                deliver(std::move(image));
            });
    });
    // Cancelling the image request cancels the download it waits for.
    state->onCancel = [download] { download.cancel(); };
    return RemoteImageRequest(state);
}

}  // namespace quarn
