#pragma once

#include "app/SecretStore.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn {

// Secrets kept by the desktop's Secret Service (GNOME Keyring, KWallet, …)
// through libsecret: one item per name, with the attributes `service` and
// `account` of the schema "io.quarn.Browser.Secret", in the default
// collection. Without a reachable Secret Service reads answer nothing and
// writes fail: secrets never fall back to a file.
//
// Calls are synchronous and may come from any thread. A locked item or
// collection is unlocked (which may show the desktop's unlock prompt and
// wait for the user) only off the main thread; on the main thread the call
// answers at once as if the secret could not be reached (nothing, or false),
// so the main loop never waits on a prompt (only on the D-Bus round trips).
class KeychainStore final : public SecretStore {
public:
    static constexpr const char* schemaName = "io.quarn.Browser.Secret";
    static constexpr const char* providerKeysService = "io.quarn.Browser.provider-keys";
    static constexpr const char* accountService = "io.quarn.Browser.account";

    // On the Secret Service of the session bus.
    explicit KeychainStore(std::string service) : service_(std::move(service)) {}

    const std::string& service() const { return service_; }

    std::optional<std::string> read(const std::string& name) const override;
    // The searches go out together and the secrets come back in one call.
    std::vector<std::optional<std::string>> readAll(const std::vector<std::string>& names) const override;
    bool write(const std::optional<std::string>& value, const std::string& name) override;

private:
    std::string service_;
};

}  // namespace quarn
