#include "assistant/AIConversationStore.hpp"

#include <algorithm>

namespace quarn {

AIConversationStore::AIConversationStore(std::optional<std::filesystem::path> url, Scheduler& mainThread)
    : store_(std::move(url), std::vector<AIConversationEntry>{}), writer_(mainThread) {}

AIConversationStore::~AIConversationStore() { flush(); }

void AIConversationStore::append(AIConversationEntry entry) {
    std::vector<AIConversationEntry> entries = store_.cached();
    entries.insert(entries.begin(), std::move(entry));
    if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
    store_.assign(std::move(entries));
    scheduleWrite();
}

void AIConversationStore::remove(const Uuid& id) {
    std::vector<AIConversationEntry> entries = store_.cached();
    std::erase_if(entries, [&](const AIConversationEntry& entry) { return entry.id == id; });
    store_.assign(std::move(entries));
    scheduleWrite();
}

void AIConversationStore::flush() { writer_.waitForJobs(); }

void AIConversationStore::scheduleWrite() {
    if (!store_.url() || writeQueued_.exchange(true)) return;
    // The queue is destroyed before the store and waits for its running job, so
    // the job may use the store directly.
    writer_.async([this] {
        // Cleared before the list is read: a change made after this point queues
        // a write of its own.
        writeQueued_.store(false);
        store_.writeCurrent();  // a failure is in the diagnostics log; the list stays in memory
    });
}

}  // namespace quarn
