#pragma once

#include "account/PasskeyAuthorizer.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// A FIDO2 security key, as one passkey ceremony uses it. The two operations
// block until the key answers (the user touches it): call them on a worker
// thread. Both ask for resident credentials and user verification.
class SecurityKeyAuthenticator {
public:
    // Asked on the worker when the key wants its PIN; blocks until the user
    // answers. `retry`: the PIN given before was wrong. None: the user cancelled.
    using PinRequest = std::function<std::optional<std::string>(bool retry)>;

    virtual ~SecurityKeyAuthenticator() = default;

    virtual PasskeyResult<PasskeyRegistration> makeCredential(const std::string& relyingParty,
                                                              const Bytes& clientDataJSON,
                                                              const std::string& userName, const Bytes& userHandle,
                                                              const PinRequest& pin) = 0;

    // `allowedCredentials` empty: any passkey of the relying party on the key.
    virtual PasskeyResult<PasskeyAssertion> getAssertion(const std::string& relyingParty, const Bytes& clientDataJSON,
                                                         const std::vector<Bytes>& allowedCredentials,
                                                         const PinRequest& pin) = 0;

    // Ends a waiting operation (it then answers `cancelled`). Any thread.
    virtual void cancel() = 0;
};

}  // namespace quarn
