#pragma once

#include "account/SecurityKeyAuthenticator.hpp"

#include <mutex>

typedef struct fido_dev fido_dev_t;

namespace quarn {

// The first FIDO2 security key plugged in, through libfido2: a resident
// credential (ES256) with user verification, by the key's PIN when it has one
// or its own verification (a fingerprint) otherwise, signed over the SHA-256
// of our client data. Calls block until the user touches the key: make them on
// a worker thread; cancel() from any other thread ends them.
class Fido2Authenticator final : public SecurityKeyAuthenticator {
public:
    Fido2Authenticator();
    ~Fido2Authenticator() override;

    PasskeyResult<PasskeyRegistration> makeCredential(const std::string& relyingParty, const Bytes& clientDataJSON,
                                                      const std::string& userName, const Bytes& userHandle,
                                                      const PinRequest& pin) override;
    PasskeyResult<PasskeyAssertion> getAssertion(const std::string& relyingParty, const Bytes& clientDataJSON,
                                                 const std::vector<Bytes>& allowedCredentials,
                                                 const PinRequest& pin) override;
    void cancel() override;

    // What a libfido2 result other than success means for the user.
    static PasskeyError errorFor(int fidoError);

private:
    // Opens the first key; an error when there is none or the ceremony was cancelled.
    std::optional<PasskeyError> open();
    void close();
    // Runs `attempt` (a libfido2 call taking the PIN or null), asking for the PIN
    // first when the key has one and again after a wrong one.
    PasskeyResult<bool> withPin(const PinRequest& pin, const std::function<int(const char*)>& attempt);

    std::mutex mutex_;
    fido_dev_t* device_ = nullptr;  // open while an operation runs
    bool cancelled_ = false;
};

}  // namespace quarn
