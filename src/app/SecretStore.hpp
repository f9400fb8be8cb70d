#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarn {

// Where secrets live (API keys, the account's session and keys): never in a
// JSON store or the settings. Implementations may be called from any thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret kept under `name`, or nothing when there is none or it cannot
    // be read (locked, unreachable, not UTF-8). Never throws.
    virtual std::optional<std::string> read(const std::string& name) const = 0;

    // What read() answers for each of `names`, in order. A store that can
    // fetch several items in one exchange answers them together.
    virtual std::vector<std::optional<std::string>> readAll(const std::vector<std::string>& names) const {
        std::vector<std::optional<std::string>> values;
        values.reserve(names.size());
        for (const auto& name : names) values.push_back(read(name));
        return values;
    }

    // Keeps `value` under `name`, replacing what was there; nothing or an
    // empty text deletes it (deleting what does not exist succeeds). Answers
    // whether it succeeded; a failure leaves the store as it was. Never throws.
    virtual bool write(const std::optional<std::string>& value, const std::string& name) = 0;
};

}  // namespace quarn
