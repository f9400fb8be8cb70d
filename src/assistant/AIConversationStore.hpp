#pragma once

#include "app/JSONFileStore.hpp"
#include "assistant/AIConversationEntry.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace quarn {

// The assistant's answer history, newest first, kept in one JSON file.
// Clearing is saving the empty list through store(). Main thread.
class AIConversationStore {
public:
    static constexpr size_t kMaxEntries = 200;

    // Without an address the history lives in memory only.
    explicit AIConversationStore(std::optional<std::filesystem::path> url);

    JSONFileStore<std::vector<AIConversationEntry>>& store() { return store_; }
    const JSONFileStore<std::vector<AIConversationEntry>>& store() const { return store_; }

    // Adds the entry as the newest; only the 200 newest are kept.
    void append(AIConversationEntry entry);
    // Removes every entry with this id; the list is written even when none had it.
    void remove(const Uuid& id);

private:
    JSONFileStore<std::vector<AIConversationEntry>> store_;
};

}  // namespace quarn
