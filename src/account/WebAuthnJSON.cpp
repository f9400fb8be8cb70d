/*
 * Reads the server's passkey options from JSON and writes an authenticator's answer as credential
 * JSON. Each options record reads its nested records through two templates, which add the key or
 * index to an error on its way out, so that it tells where the bad member was. Binary values are
 * held as base64url text: allowedCredentialIDs decodes the listed identifiers, and the two
 * functions at the end encode the raw answer. Those fill a Credential, whose toJson then produces
 * the object to send.
 */
#include "account/WebAuthnJSON.hpp"

#include "base/Base64.hpp"

namespace quarn::WebAuthnJSON {

namespace {

// The options records are only read, so they have no JSON codec of their own.
template <typename T>
T requiredRecord(const Json& object, std::string_view key) {
    const Json* value = json::member(object, key);
    // Thrown outside the try because this error already names the key; inside, the catch would add
    // it a second time.
    if (!value) throw JsonError("missing", std::string(key));
    try {
        return T::fromJson(*value);
    } catch (const JsonError& e) {
        throw e.insideKey(key);
    }
}

// An absent member gives nullopt and an empty array gives an empty vector. One bad element fails
// the whole list.
template <typename T>
std::optional<std::vector<T>> optionalRecords(const Json& object, std::string_view key) {
    const Json* value = json::member(object, key);
    if (!value) return std::nullopt;
    try {
        json::expectArray(*value);
        std::vector<T> records;
        for (size_t i = 0; i < value->size(); ++i) {
            try {
                records.push_back(T::fromJson((*value)[i]));
            } catch (const JsonError& e) {
                // The index is added here and the key in the outer catch, so a bad third entry is
                // reported at index 2 within `key`.
                throw e.insideIndex(i);
            }
        }
        return records;
    } catch (const JsonError& e) {
        throw e.insideKey(key);
    }
}

}  // namespace

RegistrationOptions::RP RegistrationOptions::RP::fromJson(const Json& j) {
    json::expectObject(j);
    RP rp;
    // Only the id may be absent; relyingParty then falls back to the configured one.
    rp.id = json::optional<std::string>(j, "id");
    rp.name = json::required<std::string>(j, "name");
    return rp;
}

RegistrationOptions::User RegistrationOptions::User::fromJson(const Json& j) {
    json::expectObject(j);
    User user;
    user.id = json::required<std::string>(j, "id");
    user.name = json::required<std::string>(j, "name");
    user.displayName = json::required<std::string>(j, "displayName");
    return user;
}

RegistrationOptions RegistrationOptions::fromJson(const Json& j) {
    json::expectObject(j);
    RegistrationOptions options;
    options.challenge = json::required<std::string>(j, "challenge");
    options.rp = requiredRecord<RP>(j, "rp");
    options.user = requiredRecord<User>(j, "user");
    return options;
}

// An id sent by the server wins, even an empty one. This only chooses: nothing is compared with
// `configured` here.
std::string RegistrationOptions::relyingParty(const std::string& configured) const {
    return rp.id.value_or(configured);
}

AuthenticationOptions::Allowed AuthenticationOptions::Allowed::fromJson(const Json& j) {
    json::expectObject(j);
    return {json::required<std::string>(j, "id")};
}

AuthenticationOptions AuthenticationOptions::fromJson(const Json& j) {
    json::expectObject(j);
    AuthenticationOptions options;
    options.challenge = json::required<std::string>(j, "challenge");
    options.rpId = json::optional<std::string>(j, "rpId");
    options.allowCredentials = optionalRecords<Allowed>(j, "allowCredentials");
    return options;
}

// Same rule as for registration, but the id is a direct member of these options and not part of a
// nested record.
std::string AuthenticationOptions::relyingParty(const std::string& configured) const {
    return rpId.value_or(configured);
}

std::vector<Bytes> AuthenticationOptions::allowedCredentialIDs() const {
    std::vector<Bytes> ids;
    // No list and an empty list give the same empty result.
    if (!allowCredentials) return ids;
    for (const Allowed& allowed : *allowCredentials) {
        if (auto id = base64url::decode(allowed.id)) ids.push_back(std::move(*id));
    }
    return ids;
}

// One record serves both kinds of answer: a registration fills attestationObject and transports,
// an assertion fills authenticatorData, signature and, if there is one, userHandle.
Json Credential::Response::toJson() const {
    Json j = Json::object();
    json::put(j, "clientDataJSON", clientDataJSON);
    json::put(j, "attestationObject", attestationObject);
    json::put(j, "authenticatorData", authenticatorData);
    json::put(j, "signature", signature);
    json::put(j, "userHandle", userHandle);
    json::put(j, "transports", transports);
    return j;
}

Json Credential::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "rawId", rawId);
    json::put(j, "type", type);
    json::put(j, "authenticatorAttachment", authenticatorAttachment);
    // Created before the loop so that the member is there, as an empty object, even when there are
    // no extension results.
    j["clientExtensionResults"] = Json::object();
    for (const auto& [key, value] : clientExtensionResults) j["clientExtensionResults"][key] = value;
    j["response"] = response.toJson();
    return j;
}

}  // namespace quarn::WebAuthnJSON

namespace quarn {

WebAuthnJSON::Credential registrationCredentialJSON(const PasskeyRegistration& registration) {
    WebAuthnJSON::Credential credential;
    credential.id = base64url::encode(registration.credentialID);
    // JSON cannot carry raw bytes, so both members hold the same base64url text.
    credential.rawId = credential.id;
    credential.response.clientDataJSON = base64url::encode(registration.clientDataJSON);
    credential.response.attestationObject = base64url::encode(registration.attestationObject);
    credential.response.transports = std::vector<std::string>{"internal", "hybrid"};
    return credential;
}

// Leaves attestationObject and transports unset, as an assertion has neither. The client data is
// encoded from the bytes in the assertion, not rebuilt, since the signature covers their hash.
WebAuthnJSON::Credential assertionCredentialJSON(const PasskeyAssertion& assertion) {
    WebAuthnJSON::Credential credential;
    credential.id = base64url::encode(assertion.credentialID);
    credential.rawId = credential.id;
    credential.response.clientDataJSON = base64url::encode(assertion.clientDataJSON);
    credential.response.authenticatorData = base64url::encode(assertion.authenticatorData);
    credential.response.signature = base64url::encode(assertion.signature);
    // A missing handle stays unset, while a present but empty one is still set, to an empty
    // string.
    if (assertion.userHandle) credential.response.userHandle = base64url::encode(*assertion.userHandle);
    return credential;
}

}  // namespace quarn
