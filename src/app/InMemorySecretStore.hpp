#pragma once

#include "app/SecretStore.hpp"

#include <map>
#include <mutex>

namespace quarn {

// Secrets held for the life of the process only (test hosts).
class InMemorySecretStore final : public SecretStore {
public:
    std::optional<std::string> read(const std::string& name) const override;
    bool write(const std::optional<std::string>& value, const std::string& name) override;  // always true

private:
    mutable std::mutex lock_;
    std::map<std::string, std::string> values_;
};

}  // namespace quarn
