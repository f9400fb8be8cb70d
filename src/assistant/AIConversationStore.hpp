#pragma once

#include "app/JSONFileStore.hpp"
#include "assistant/AIConversationEntry.hpp"
#include "base/SerialQueue.hpp"

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

namespace quarn {

class Scheduler;

// The assistant's answer history, newest first, kept in one JSON file.
// Clearing is saving the empty list through store(). Main thread.
//
// A full history is megabytes of JSON, so append and remove change the list in
// memory at once (readers see it immediately) and leave encoding and writing to
// a queue of the store's own. Writes run in order and each replaces the file
// atomically; flush() waits for them, and destruction flushes.
class AIConversationStore {
public:
    static constexpr size_t kMaxEntries = 200;

    // Without an address the history lives in memory only. `mainThread` is the
    // scheduler the writing queue belongs to.
    AIConversationStore(std::optional<std::filesystem::path> url, Scheduler& mainThread);
    ~AIConversationStore();
    AIConversationStore(const AIConversationStore&) = delete;
    AIConversationStore& operator=(const AIConversationStore&) = delete;

    JSONFileStore<std::vector<AIConversationEntry>>& store() { return store_; }
    const JSONFileStore<std::vector<AIConversationEntry>>& store() const { return store_; }

    // Adds the entry as the newest; only the 200 newest are kept.
    void append(AIConversationEntry entry);
    // Removes every entry with this id; the list is written even when none had it.
    void remove(const Uuid& id);
    // Returns once every change made so far is in the file.
    void flush();

private:
    // Has the list held now written after the writes already queued.
    void scheduleWrite();

    JSONFileStore<std::vector<AIConversationEntry>> store_;
    // Set while a write is queued that has not yet read the list: a later change
    // then needs no write of its own.
    std::atomic<bool> writeQueued_ = false;
    // Declared last: destroyed first, after its running write has finished.
    SerialQueue writer_;
};

}  // namespace quarn
