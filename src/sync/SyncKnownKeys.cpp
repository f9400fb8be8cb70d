/*
 * Keeps a set of keys as one newline-joined text under a meta key: storeKnownKeys writes it and
 * knownKeys splits it again, with no escaping of the separator.
 */
#include "sync/SyncKnownKeys.hpp"

namespace quarn {

std::unordered_set<std::string> knownKeys(SyncDatabase& mirror, std::string_view metaKey) {
    std::unordered_set<std::string> keys;
    const auto value = mirror.metaValue(metaKey);
    if (!value) return keys;
    std::string_view rest = *value;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const auto piece = rest.substr(0, end);
        if (!piece.empty()) keys.emplace(piece);
        // The last piece has no newline after it; without this exit npos + 1 would wrap to 0 and
        // the loop would never end.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return keys;
}

void storeKnownKeys(SyncDatabase& mirror, std::string_view metaKey, const std::vector<std::string>& live,
                    const std::unordered_set<std::string>& local) {
    std::string joined;
    for (const auto& key : live) {
        if (!local.contains(key)) continue;
        if (!joined.empty()) joined += '\n';
        joined += key;
    }
    mirror.setMetaValue(metaKey, joined);
}

}  // namespace quarn
