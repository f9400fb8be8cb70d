#pragma once

#include "base/Base64.hpp"

#include <optional>

namespace quarn {

// A passkey's signature over a challenge, with what it signed, raw.
struct PasskeyAssertion {
    Bytes credentialID;
    Bytes clientDataJSON;
    Bytes authenticatorData;
    Bytes signature;
    std::optional<Bytes> userHandle;

    friend bool operator==(const PasskeyAssertion&, const PasskeyAssertion&) = default;
};

}  // namespace quarn
