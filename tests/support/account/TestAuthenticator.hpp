#pragma once

#include "base/Base64.hpp"
#include "base/Json.hpp"
#include "support/account/P256Key.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn::test {

// A software WebAuthn authenticator with one P-256 credential: makes the bytes of
// a registration (client data and attestation object) and of an assertion
// (client data, authenticator data and signature) the way a platform or a
// security key does, and the wire JSON of the credential. Every field of a
// ceremony starts out right; a test changes one to see it refused.
class TestAuthenticator {
public:
    enum class Attestation { none, packedSelf, packedX5c };

    struct Ceremony {
        std::optional<std::string> type{};       // default webauthn.create / webauthn.get
        std::optional<Bytes> challenge{};        // written into the client data instead
        std::optional<std::string> origin{};     // default https://<relying party>
        std::optional<std::string> rpIdHashOf{}; // default the relying party
        std::optional<uint8_t> flags{};          // default UP|UV (and AT at registration)
        std::optional<uint32_t> signCount{};     // default the authenticator's counter
        bool flipSignatureBit = false;         // assertions and packed attestation
        Attestation attestation = Attestation::none;
    };

    struct Registration {
        Bytes credentialId;
        Bytes clientDataJSON;
        Bytes attestationObject;
    };

    struct Assertion {
        Bytes credentialId;
        Bytes clientDataJSON;
        Bytes authenticatorData;
        Bytes signature;
        std::optional<Bytes> userHandle;
    };

    // The fixed key and credential id unless others are given.
    TestAuthenticator();
    TestAuthenticator(P256Key key, Bytes credentialId);

    const Bytes& credentialId() const { return credentialId_; }
    std::string credentialIdText() const;  // base64url
    const P256Key& key() const { return key_; }

    // Each assertion adds `step` to the counter first; 0 (the default) never counts,
    // as synchronised passkeys do.
    void setCounterStep(uint32_t step) { counterStep_ = step; }
    uint32_t counter() const { return counter_; }

    Registration registration(std::span<const uint8_t> challenge, std::string_view relyingParty) const;
    Registration registration(std::span<const uint8_t> challenge, std::string_view relyingParty,
                              const Ceremony& ceremony) const;
    Assertion assertion(std::span<const uint8_t> challenge, std::string_view relyingParty,
                        std::optional<Bytes> userHandle = std::nullopt);
    Assertion assertion(std::span<const uint8_t> challenge, std::string_view relyingParty,
                        std::optional<Bytes> userHandle, const Ceremony& ceremony);

    // The credential members of a verify body.
    static Json toJson(const Registration& registration);
    static Json toJson(const Assertion& assertion);

private:
    Bytes clientData(std::string_view type, std::span<const uint8_t> challenge, std::string_view relyingParty,
                     const Ceremony& ceremony) const;
    Bytes authenticatorData(std::string_view relyingParty, uint8_t flags, uint32_t signCount,
                            const Ceremony& ceremony, bool attested) const;

    P256Key key_;
    Bytes credentialId_;
    uint32_t counter_ = 0;
    uint32_t counterStep_ = 0;
};

}  // namespace quarn::test
