#pragma once

#include "account/PasskeyAssertion.hpp"
#include "account/PasskeyRegistration.hpp"
#include "base/Json.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The WebAuthn records exchanged with the backend: the options it sends (only
// read; members they do not name are ignored) and the credential sent back
// (only written). Every byte value inside them is base64url text.
namespace quarn::WebAuthnJSON {

struct RegistrationOptions {
    struct RP {
        std::optional<std::string> id;
        std::string name;  // read, never handed to an authenticator
        static RP fromJson(const Json& j);
    };
    struct User {
        std::string id;  // base64url of the user handle
        std::string name;
        std::string displayName;  // read, never handed to an authenticator
        static User fromJson(const Json& j);
    };

    std::string challenge;
    RP rp;
    User user;

    static RegistrationOptions fromJson(const Json& j);

    // The relying party to register with: `rp.id`, else the configured one.
    std::string relyingParty(const std::string& configured) const;
};

struct AuthenticationOptions {
    struct Allowed {
        std::string id;  // base64url of a credential identifier
        static Allowed fromJson(const Json& j);
    };

    std::string challenge;
    std::optional<std::string> rpId;
    std::optional<std::vector<Allowed>> allowCredentials;

    static AuthenticationOptions fromJson(const Json& j);

    // `rpId`, else the configured relying party.
    std::string relyingParty(const std::string& configured) const;
    // The allowed credentials that decode, in order; none given is an empty list.
    std::vector<Bytes> allowedCredentialIDs() const;
};

struct Credential {
    struct Response {
        std::string clientDataJSON;
        std::optional<std::string> attestationObject;
        std::optional<std::string> authenticatorData;
        std::optional<std::string> signature;
        std::optional<std::string> userHandle;
        std::optional<std::vector<std::string>> transports;
        Json toJson() const;
    };

    std::string id;
    std::string rawId;
    std::string type = "public-key";
    std::string authenticatorAttachment = "platform";
    std::map<std::string, std::string> clientExtensionResults;
    Response response;

    Json toJson() const;
};

}  // namespace quarn::WebAuthnJSON

namespace quarn {

WebAuthnJSON::Credential registrationCredentialJSON(const PasskeyRegistration& registration);
WebAuthnJSON::Credential assertionCredentialJSON(const PasskeyAssertion& assertion);

}  // namespace quarn
