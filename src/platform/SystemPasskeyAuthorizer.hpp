#pragma once

#include "account/PasskeyAuthorizer.hpp"
#include "account/PasskeyCeremony.hpp"

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Window;
}

namespace quarn {

class Scheduler;
class SecretStore;

// The account's passkeys on Linux: each request is a PasskeyCeremony whose
// sheet is shown over the anchor window, with passkeys of this computer kept in
// the account's secret store and FIDO2 security keys through libfido2. Only
// the configured relying party is served.
class SystemPasskeyAuthorizer final : public PasskeyAuthorizer {
public:
    // The window to show the sheet over, or null (main thread).
    using Anchor = std::function<Gtk::Window*()>;
    using SecurityKeyFactory = std::function<std::shared_ptr<SecurityKeyAuthenticator>()>;

    // `accountSecrets`: the account's secret store. `securityKey` null: libfido2.
    SystemPasskeyAuthorizer(Scheduler& mainThread, std::string relyingParty, std::shared_ptr<SecretStore> accountSecrets,
                            Anchor anchor, SecurityKeyFactory securityKey = nullptr);

    void registerPasskey(const std::string& relyingParty, const Bytes& challenge, const std::string& userName,
                         const Bytes& userID, RegistrationCompletion completion) override;
    void assertPasskey(const Bytes& challenge, const std::string& relyingParty,
                       const std::vector<Bytes>& allowedCredentials, AssertionCompletion completion) override;

private:
    PasskeyCeremony::Services services_;
};

}  // namespace quarn
