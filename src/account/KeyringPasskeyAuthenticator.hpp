#pragma once

#include "account/PasskeyAuthorizer.hpp"
#include "base/Base64.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quarn {

class SecretStore;

// Passkeys of this computer: P-256 keys that live only in the account's secret
// store (the desktop keyring), one item per relying party holding every passkey
// of that relying party. Whoever shares the store (another computer with the
// same synchronised keyring) shares the passkeys.
//
// Every call reads or writes the store and may wait for the keyring to be
// unlocked: call off the main thread. The caller has done user verification
// (the confirmation in the passkey sheet); the authenticator data says so.
class KeyringPasskeyAuthenticator {
public:
    // A stored passkey as the sheet lists it; the private key stays inside.
    struct Passkey {
        Bytes credentialID;
        std::string userName;
        friend bool operator==(const Passkey&, const Passkey&) = default;
    };

    // The store item of a relying party's passkeys.
    static std::string itemName(const std::string& relyingParty) { return "passkeys." + relyingParty; }

    explicit KeyringPasskeyAuthenticator(std::shared_ptr<SecretStore> store);

    // A new key and credential identifier, stored before anything is answered:
    // a passkey that could not be stored is never reported. The attestation
    // object has format "none".
    PasskeyResult<PasskeyRegistration> makeCredential(const std::string& relyingParty, const Bytes& clientDataJSON,
                                                      const std::string& userName, const Bytes& userHandle);

    // The stored passkeys of the relying party, oldest first.
    std::vector<Passkey> passkeys(const std::string& relyingParty) const;

    // A signature by the stored passkey over authenticator data ‖ SHA-256(client data).
    PasskeyResult<PasskeyAssertion> getAssertion(const std::string& relyingParty, const Bytes& clientDataJSON,
                                                 const Bytes& credentialID) const;

private:
    std::shared_ptr<SecretStore> store_;
    // Registrations read, extend and write the item: one at a time.
    std::mutex writing_;
};

}  // namespace quarn
