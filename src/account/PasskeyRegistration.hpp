#pragma once

#include "base/Base64.hpp"

namespace quarn {

// A new passkey as the authenticator answered: its identifier, the client data
// it signed over, and the attestation object, all raw.
struct PasskeyRegistration {
    Bytes credentialID;
    Bytes clientDataJSON;
    Bytes attestationObject;

    friend bool operator==(const PasskeyRegistration&, const PasskeyRegistration&) = default;
};

}  // namespace quarn
