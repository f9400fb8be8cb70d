#pragma once

#include "account/BackendClient.hpp"
#include "account/BackendResult.hpp"
#include "base/Scheduler.hpp"
#include "search/SearchPage.hpp"
#include "search/SearchQuery.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace quarn {

class SerialQueue;

// The one client of the search service: a SearchQuery becomes a SearchPage by
// one backend request, and recent pages are served again from memory for a
// while. The cache holds at most `capacity` pages, each served for `lifetime`
// after it was stored; the page stored earliest is evicted first, and serving a
// page neither refreshes nor protects it. A failed request changes nothing.
//
// Lookups and stores run one at a time on the client's own queue; the wait for
// the backend is not part of them, so while one search waits, others and
// clear() go on. Results and failures are delivered on the main thread.
class SearchClient {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Completion = std::function<void(BackendResult<SearchPage>)>;

    static constexpr size_t kCapacity = 60;
    static constexpr std::chrono::seconds kLifetime{900};

    // A search under way. Cancelling (on the main thread) aborts its transfer,
    // stores nothing, and delivers BackendCancelled instead of any result.
    class Handle {
    public:
        Handle() = default;
        void cancel() const;

    private:
        friend class SearchClient;
        struct Operation;
        explicit Handle(std::shared_ptr<Operation> operation) : operation_(std::move(operation)) {}
        std::shared_ptr<Operation> operation_;
    };

    // The clock is read off the main thread; it must be callable from any thread.
    SearchClient(Scheduler& mainThread, std::shared_ptr<BackendClient> backend,
                 Clock clock = [] { return std::chrono::steady_clock::now(); });
    // Drops pending work; no completion is called afterwards.
    ~SearchClient();

    SearchClient(const SearchClient&) = delete;
    SearchClient& operator=(const SearchClient&) = delete;

    // From the main thread. With bypassCache the stored page is not served, but
    // the answer still replaces it. Failures are the backend client's, unchanged.
    Handle search(SearchQuery query, bool bypassCache, Completion completion);

    // Empties the cache. A request already sent still stores its page.
    void clear();

    // Blocks until every step queued so far has run (for shutdown and tests).
    void waitForQueuedSteps();

private:
    struct Cache;
    void sendRequest(const std::shared_ptr<Handle::Operation>& operation);
    void storeAndFinish(const std::shared_ptr<Handle::Operation>& operation, SearchPage page);

    Scheduler& scheduler_;
    const std::shared_ptr<BackendClient> backend_;
    const std::shared_ptr<Cache> cache_;
    const std::shared_ptr<bool> alive_;  // main thread only; completions hold it weakly
    // Last: destroyed first, so no step runs once the rest is going.
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace quarn
