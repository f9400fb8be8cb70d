#include "flow/FlowStore.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarn {

// One thread that writes the store's current trail whenever a newer one waits,
// one write at a time.
struct FlowStore::Writer {
    explicit Writer(JSONFileStore<FlowTrail>& store) : store(store), thread([this] { run(); }) {}

    ~Writer() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    void post() {
        {
            std::lock_guard lock(mutex);
            pending = true;
            ++posted;
        }
        wake.notify_all();
    }

    void waitUntilWritten() {
        std::unique_lock lock(mutex);
        const uint64_t target = posted;
        written.wait(lock, [&] { return done >= target; });
    }

    void run() {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [&] { return pending || stopping; });
            if (!pending) return;  // stopping with nothing left to write
            pending = false;
            const uint64_t upTo = posted;
            lock.unlock();
            store.writeCurrent();  // a failure is logged by the store; the next save retries
            lock.lock();
            done = upTo;
            written.notify_all();
        }
    }

    JSONFileStore<FlowTrail>& store;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable written;
    bool pending = false;
    uint64_t posted = 0;
    uint64_t done = 0;
    bool stopping = false;
    std::thread thread;  // last: starts once the rest is ready
};

FlowStore::FlowStore(std::optional<std::filesystem::path> file) : store(std::move(file), FlowTrail{}) {}

FlowStore::~FlowStore() = default;

bool FlowStore::change(const std::function<void(FlowTrail&)>& operation) {
    const FlowTrail before = store.cached();
    // Room for the one node a visit adds, so that adding it moves nothing.
    FlowTrail after;
    after.nodes.reserve(before.nodes.size() + 1);
    after = before;
    operation(after);
    if (after == before) return false;
    save(std::move(after));
    return true;
}

void FlowStore::save(FlowTrail trail) {
    store.assign(std::move(trail));
    if (!store.url()) return;
    if (!writer_) writer_ = std::make_unique<Writer>(store);
    writer_->post();
}

void FlowStore::waitUntilWritten() {
    if (writer_) writer_->waitUntilWritten();
}

}  // namespace quarn
