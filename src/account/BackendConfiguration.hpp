#pragma once

#include "base/Url.hpp"

#include <string>

namespace quarn {

class UserDefaults;

// Where the backend lives: the base address every request path is resolved
// against (always with a host) and the passkey relying party.
struct BackendConfiguration {
    static constexpr const char* kDefaultHost = "api.quarn.io";

    Url baseURL;
    std::string relyingParty;

    // https://api.quarn.io with that host as relying party.
    static const BackendConfiguration& builtInDefault();

    bool operator==(const BackendConfiguration&) const = default;
};

// QRNBackendURL when it parses as an https address with a host, or an http
// address of this machine (localhost, 127.0.0.0/8, [::1]), with QRNRelyingParty
// when given (taken as it is, even empty) or the default relying party;
// otherwise the built-in default. QRNRelyingParty alone is ignored.
BackendConfiguration loadBackendConfiguration(const UserDefaults& defaults);

}  // namespace quarn
