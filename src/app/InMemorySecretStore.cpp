/*
 * Keeps secrets in a map, with one mutex held for the whole of each read or write.
 */
#include "app/InMemorySecretStore.hpp"

namespace quarn {

std::optional<std::string> InMemorySecretStore::read(const std::string& name) const {
    std::lock_guard guard(lock_);
    auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool InMemorySecretStore::write(const std::optional<std::string>& value, const std::string& name) {
    std::lock_guard guard(lock_);
    // An empty value erases the entry, so a later read gives none.
    if (value && !value->empty())
        values_[name] = *value;
    else
        values_.erase(name);
    return true;
}

}  // namespace quarn
