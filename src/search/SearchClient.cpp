/*
 * Answers a search from memory or by a backend request, moving between the client's queue and the
 * main thread. The lookup runs on the queue; back on the main thread a hit is delivered, while a
 * miss goes through sendRequest to storeAndFinish, which stores the page on the queue before
 * answering. One shared Operation follows the search through these steps and carries the flags by
 * which a cancel stops the later ones. The cache has no lock, so it must be reached only through
 * queue steps.
 */
#include "search/SearchClient.hpp"

#include "base/SerialQueue.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <vector>

namespace quarn {

struct SearchClient::Handle::Operation {
    SearchQuery query;
    Completion completion;
    Scheduler* scheduler = nullptr;
    std::weak_ptr<bool> client;
    bool finished = false;  // main thread: the caller has been answered (or will be, for a cancel)

    // Empty until sendRequest assigns it. A cancel during the lookup therefore stops no transfer;
    // the step after the lookup sees `finished` and sends nothing.
    HttpCall call;                       // main thread
    std::atomic<bool> cancelled{false};  // read by the queue's steps

    // Main thread. At most one answer reaches the caller.
    void finish(BackendResult<SearchPage> result) {
        // The first outcome wins: a page that arrives between cancel() and its posted answer is
        // dropped here.
        if (finished) return;
        finished = true;
        if (client.expired()) return;
        auto done = std::move(completion);
        // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
        completion = nullptr;
        done(std::move(result));
    }
};

// Touched only by steps on the client's queue.
struct SearchClient::Cache {
    struct Entry {
        std::chrono::steady_clock::time_point at;
        SearchPage page;
    };
    Clock clock;
    std::unordered_map<SearchQuery, Entry> entries;
    std::vector<SearchQuery> order;  // least recently stored first

    std::optional<SearchPage> fresh(const SearchQuery& query) const {
        auto found = entries.find(query);
        if (found == entries.end()) return std::nullopt;
        // An age equal to the lifetime is already stale: a page is served after 899 seconds, not
        // after 900. The stale entry stays until it is replaced, evicted or cleared.
        if (clock() - found->second.at >= kLifetime) return std::nullopt;
        return found->second.page;
    }

    void store(const SearchQuery& query, const SearchPage& page) {
        entries.insert_or_assign(query, Entry{clock(), page});
        // A query stored again moves to the back, so `order` lists each key of `entries` exactly
        // once. With 60 pages held, a 61st query evicts the front one from both; storing a known
        // query evicts nothing.
        std::erase(order, query);
        order.push_back(query);
        while (order.size() > kCapacity) {
            entries.erase(order.front());
            order.erase(order.begin());
        }
    }

    void clear() {
        entries.clear();
        order.clear();
    }
};

void SearchClient::Handle::cancel() const {
    if (!operation_ || operation_->finished) return;
    // Set before the transfer is aborted, so whatever the aborted call reports is ignored, and a
    // second cancel() returns above.
    operation_->finished = true;
    operation_->cancelled = true;
    operation_->call.cancel();
    // Answered later, like every other outcome, never from inside cancel().
    operation_->scheduler->post([operation = operation_] {
        if (operation->client.expired() || !operation->completion) return;
        auto done = std::move(operation->completion);
        operation->completion = nullptr;
        done(std::unexpected(BackendFailure(BackendCancelled{})));
    });
}

SearchClient::SearchClient(Scheduler& mainThread, std::shared_ptr<BackendClient> backend, Clock clock)
    : scheduler_(mainThread),
      backend_(std::move(backend)),
      cache_(std::make_shared<Cache>(Cache{std::move(clock), {}, {}})),
      alive_(std::make_shared<bool>(true)),
      queue_(std::make_unique<SerialQueue>(mainThread)) {}

// Defined here because the unique_ptr needs the complete SerialQueue to delete it.
SearchClient::~SearchClient() = default;

SearchClient::Handle SearchClient::search(SearchQuery query, bool bypassCache, Completion completion) {
    auto operation = std::make_shared<Handle::Operation>();
    operation->query = std::move(query);
    operation->completion = std::move(completion);
    operation->scheduler = &scheduler_;
    operation->client = alive_;

    std::weak_ptr<bool> alive = alive_;
    queue_->async(
        [cache = cache_, operation, bypassCache]() -> std::optional<SearchPage> {
            // An empty result stands for a bypass, a cancel or a miss alike; the next step tells a
            // cancel apart by `finished`.
            if (bypassCache || operation->cancelled) return std::nullopt;
            return cache->fresh(operation->query);
        },
        [this, alive, operation](std::optional<SearchPage> hit) {
            // `alive` is tested before `this` is used, since the client may have been destroyed
            // while the lookup ran.
            if (alive.expired() || operation->finished) return;
            if (hit) {
                operation->finish(std::move(*hit));
                return;
            }
            sendRequest(operation);
        });
    return Handle(operation);
}

void SearchClient::sendRequest(const std::shared_ptr<Handle::Operation>& operation) {
    BackendClient::Request request;
    request.method = "POST";
    request.path = "/api/search";
    request.body = BackendClient::encode(operation->query);
    request.authorized = true;

    std::weak_ptr<bool> alive = alive_;
    operation->call = backend_->send<SearchPage>(
        std::move(request), [this, alive, operation](BackendResult<SearchPage> result) {
            if (alive.expired() || operation->finished) return;
            if (!result) {
                operation->finish(std::move(result));
                return;
            }
            storeAndFinish(operation, std::move(*result));
        });
}

void SearchClient::storeAndFinish(const std::shared_ptr<Handle::Operation>& operation, SearchPage page) {
    // Shared by both steps: the queue copies the page into the cache, and only then does the main
    // thread move it out to the caller.
    auto shared = std::make_shared<SearchPage>(std::move(page));
    queue_->async(
        [cache = cache_, operation, shared] {
            if (!operation->cancelled) cache->store(operation->query, *shared);
        },
        [alive = std::weak_ptr<bool>(alive_), operation, shared] {
            if (alive.expired()) return;
            operation->finish(std::move(*shared));
        });
}

void SearchClient::clear() {
    // Takes its turn in the queue: lookups queued earlier still see the old pages, later ones do
    // not.
    queue_->async([cache = cache_] { cache->clear(); });
}

void SearchClient::waitForQueuedSteps() { queue_->waitForJobs(); }

}  // namespace quarn
