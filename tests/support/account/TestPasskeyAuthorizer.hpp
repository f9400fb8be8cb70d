#pragma once

#include "account/PasskeyAuthorizer.hpp"
#include "account/PasskeyCeremony.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {
class Scheduler;
class SecretStore;
}  // namespace quarn

namespace quarn::test {

// The account's authorizer as the program builds it (a PasskeyCeremony per
// request, passkeys of this computer in a keyring over `passkeys`), with the
// sheet replaced by a user who answers at once: confirms (saves a new passkey,
// or signs with the first passkey listed), cancels, or there is no window to
// show the sheet over. Every request is logged before the ceremony sees it.
class TestPasskeyAuthorizer final : public PasskeyAuthorizer {
public:
    enum class User { confirms, cancels, noWindow };

    struct Request {
        bool registration = false;
        std::string relyingParty;
        Bytes challenge;
        std::string userName;           // registrations
        Bytes userID;                   // registrations
        std::vector<Bytes> allowed;     // assertions
    };

    // `relyingParty`: the configured one, the only one the ceremony serves.
    TestPasskeyAuthorizer(Scheduler& mainThread, std::string relyingParty, std::shared_ptr<SecretStore> passkeys);

    void registerPasskey(const std::string& relyingParty, const Bytes& challenge, const std::string& userName,
                         const Bytes& userID, RegistrationCompletion completion) override;
    void assertPasskey(const Bytes& challenge, const std::string& relyingParty,
                       const std::vector<Bytes>& allowedCredentials, AssertionCompletion completion) override;

    // Main thread only.
    User user = User::confirms;
    std::vector<Request> requests;
    std::function<void()> onRequest;  // runs as each request is logged
    int sheetsShown = 0;

private:
    PasskeyCeremony::Services services_;
};

}  // namespace quarn::test
