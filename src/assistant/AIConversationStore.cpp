#include "assistant/AIConversationStore.hpp"

#include <algorithm>

namespace quarn {

AIConversationStore::AIConversationStore(std::optional<std::filesystem::path> url)
    : store_(std::move(url), std::vector<AIConversationEntry>{}) {}

void AIConversationStore::append(AIConversationEntry entry) {
    std::vector<AIConversationEntry> entries = store_.cached();
    entries.insert(entries.begin(), std::move(entry));
    if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
    store_.save(std::move(entries));
}

void AIConversationStore::remove(const Uuid& id) {
    std::vector<AIConversationEntry> entries = store_.cached();
    std::erase_if(entries, [&](const AIConversationEntry& entry) { return entry.id == id; });
    store_.save(std::move(entries));
}

}  // namespace quarn
