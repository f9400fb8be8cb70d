#pragma once

#include "base/Base64.hpp"
#include "base/Json.hpp"
#include "support/account/P256Key.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarn::test {

// The relying party's side of WebAuthn as the fake backend runs it, on the wire
// JSON of a credential: client data (type, challenge, origin https://<rp>),
// authenticator data (rpIdHash, UP, UV, AT), a P-256 COSE key, attestation
// "none" or "packed" (self or x5c), and assertion signatures checked with the
// stored key. Every refusal throws WebAuthnVerifier::Refused with the reason.
class WebAuthnVerifier {
public:
    struct Refused : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Authenticator data flags.
    static constexpr uint8_t kUserPresent = 0x01;
    static constexpr uint8_t kUserVerified = 0x04;
    static constexpr uint8_t kBackupEligible = 0x08;
    static constexpr uint8_t kBackedUp = 0x10;
    static constexpr uint8_t kAttestedCredential = 0x40;
    static constexpr uint8_t kExtensions = 0x80;

    struct Registration {
        std::string credentialId;  // base64url, as in the JSON
        Bytes x, y;                // the P-256 public key
        uint32_t signCount = 0;
        bool backupEligible = false;
        bool backedUp = false;
        std::string format;        // "none" or "packed"
    };

    struct Assertion {
        std::string credentialId;  // base64url, as in the JSON
        Bytes clientDataJSON;
        Bytes authenticatorData;
        Bytes signature;
        std::optional<Bytes> userHandle;
    };

    static Registration verifyRegistration(const Json& credential, std::span<const uint8_t> challenge,
                                           std::string_view relyingParty);

    // The credential's parts, before its key is known.
    static Assertion readAssertion(const Json& credential);
    // Checks the assertion against the stored key and sign count; gives the new count.
    static uint32_t verifyAssertion(const Assertion& assertion, std::span<const uint8_t> challenge,
                                    std::string_view relyingParty, const P256Key& key, uint32_t storedSignCount);
};

}  // namespace quarn::test
