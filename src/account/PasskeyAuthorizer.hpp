#pragma once

#include "account/PasskeyAssertion.hpp"
#include "account/PasskeyError.hpp"
#include "account/PasskeyRegistration.hpp"

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace quarn {

template <typename T>
using PasskeyResult = std::expected<T, PasskeyError>;

// Creates and uses the account's passkeys. Both operations are asynchronous:
// they are started on the main thread and complete there, exactly once.
// (`register` and `assert` are taken by C++, hence the longer names.)
class PasskeyAuthorizer {
public:
    using RegistrationCompletion = std::function<void(PasskeyResult<PasskeyRegistration>)>;
    using AssertionCompletion = std::function<void(PasskeyResult<PasskeyAssertion>)>;

    virtual ~PasskeyAuthorizer() = default;

    // A new passkey for the user on the relying party, signed over the challenge.
    virtual void registerPasskey(const std::string& relyingParty, const Bytes& challenge, const std::string& userName,
                                 const Bytes& userID, RegistrationCompletion completion) = 0;

    // A signature over the challenge by a passkey of the relying party; when
    // `allowedCredentials` is not empty, only by one of those.
    virtual void assertPasskey(const Bytes& challenge, const std::string& relyingParty,
                               const std::vector<Bytes>& allowedCredentials, AssertionCompletion completion) = 0;
};

}  // namespace quarn
