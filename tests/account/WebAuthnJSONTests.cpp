/*
 * Checks the JSON exchanged with a passkey server in both directions. Credentials are written from
 * byte fields and compared member by member, with bytes as unpadded base64url. Options are read
 * from JSON, where a missing or null required member throws JsonError, while an optional one falls
 * back to a configured value or an empty list.
 */
#include "account/WebAuthnJSON.hpp"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// Takes the general Credential type, so the registration and assertion responses must both come
// out in full when the caller knows no more than that.
Json writtenCredential(const WebAuthnJSON::Credential& credential) { return credential.toJson(); }

// Lists the keys in the order Json iterates them, which is alphabetical, so expected lists have to
// be written that way.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

}  // namespace

TEST(WebAuthnJSON, RegistrationCredentialHasExactlyItsMembers) {
    // Short bytes with known encodings: 251, 255 gives "-_8", the text {} gives "e30" and 0xa0
    // gives "oA".
    const PasskeyRegistration registration{{251, 255}, {'{', '}'}, {0xa0}};
    const Json j = writtenCredential(registrationCredentialJSON(registration));
    // Whole objects are compared, so an extra member fails the test just as a missing one does.
    EXPECT_EQ(j, Json::parse(R"({
        "id": "-_8", "rawId": "-_8", "type": "public-key", "authenticatorAttachment": "platform",
        "clientExtensionResults": {},
        "response": {"clientDataJSON": "e30", "attestationObject": "oA", "transports": ["internal", "hybrid"]}
    })"));
}

TEST(WebAuthnJSON, AssertionCredentialWritesAUserHandleOnlyWhenThereIsOne) {
    // Without a user handle the member must be left out altogether; a null in its place would fail
    // the comparison below.
    PasskeyAssertion assertion{{1, 2, 3}, {'{', '}'}, {9, 9}, {0x30, 0x01}, std::nullopt};
    Json j = writtenCredential(assertionCredentialJSON(assertion));
    EXPECT_EQ(j, Json::parse(R"({
        "id": "AQID", "rawId": "AQID", "type": "public-key", "authenticatorAttachment": "platform",
        "clientExtensionResults": {},
        "response": {"clientDataJSON": "e30", "authenticatorData": "CQk", "signature": "MAE"}
    })"));

    // The single byte 0xfb encodes to "-w", again without padding.
    assertion.userHandle = Bytes{0xfb};
    j = writtenCredential(assertionCredentialJSON(assertion));
    EXPECT_EQ(keysOf(j["response"]),
              (std::vector<std::string>{"authenticatorData", "clientDataJSON", "signature", "userHandle"}));
    EXPECT_EQ(j["response"]["userHandle"], "-w");
}

TEST(WebAuthnJSON, RegistrationOptionsNeedTheirRequiredMembers) {
    const Json full = Json::parse(R"({
        "challenge": "AQID", "rp": {"id": "quarn.test", "name": "Quarn"},
        "user": {"id": "-_8", "name": "ada", "displayName": "Ada"},
        "timeout": 60000, "attestation": "none"
    })");
    const auto options = WebAuthnJSON::RegistrationOptions::fromJson(full);
    EXPECT_EQ(options.challenge, "AQID");
    EXPECT_EQ(options.rp.id, "quarn.test");
    EXPECT_EQ(options.user.name, "ada");
    // An id sent by the server wins over the configured one.
    EXPECT_EQ(options.relyingParty("configured.test"), "quarn.test");

    // The relying party's id may be absent or null: the configured one is used.
    for (const Json& rp : {Json{{"name", "Quarn"}}, Json{{"id", nullptr}, {"name", "Quarn"}}}) {
        Json j = full;
        j["rp"] = rp;
        const auto decoded = WebAuthnJSON::RegistrationOptions::fromJson(j);
        EXPECT_EQ(decoded.rp.id, std::nullopt) << rp;
        EXPECT_EQ(decoded.relyingParty("configured.test"), "configured.test") << rp;
    }

    // Each entry is a path: one name for a top-level member, two for a member inside "rp" or
    // "user". The id of "rp" is not listed because it may be left out.
    const std::vector<std::vector<std::string>> missing = {
        {"challenge"}, {"rp"}, {"user"}, {"rp", "name"}, {"user", "id"}, {"user", "name"}, {"user", "displayName"}};
    for (const auto& path : missing) {
        // Absent and null must be refused alike, so the seven paths make fourteen cases.
        for (bool asNull : {false, true}) {
            Json j = full;
            Json* parent = &j;
            // Stops one name short of the end, to reach the object that holds the member. For
            // {"user", "id"} that is "user"; for {"challenge"} the loop does not run and the
            // parent stays the root.
            for (size_t i = 0; i + 1 < path.size(); ++i) parent = &(*parent)[path[i]];
            if (asNull) (*parent)[path.back()] = nullptr;
            else parent->erase(path.back());
            EXPECT_THROW(WebAuthnJSON::RegistrationOptions::fromJson(j), JsonError)
                << path.back() << (asNull ? " null" : " absent");
        }
    }
    Json wrongKind = full;
    // A number where text is expected must throw and not be converted.
    wrongKind["user"]["id"] = 12;
    EXPECT_THROW(WebAuthnJSON::RegistrationOptions::fromJson(wrongKind), JsonError);
}

TEST(WebAuthnJSON, AuthenticationOptionsFallBackAndSkipUndecodableCredentials) {
    struct Case {
        const char* json;
        std::string relyingParty;
        std::vector<Bytes> allowed;
    };
    // The last case mixes three ids: "AQ" gives the byte 1, "Ag==" gives 2 in spite of its
    // padding, and the one that is not base64url is dropped without failing the others.
    const Case cases[] = {
        {R"({"challenge": "AQID"})", "configured.test", {}},
        {R"({"challenge": "AQID", "rpId": null, "allowCredentials": null})", "configured.test", {}},
        {R"({"challenge": "AQID", "rpId": "quarn.test", "allowCredentials": []})", "quarn.test", {}},
        {R"({"challenge": "AQID", "allowCredentials": [
             {"id": "AQ", "type": "public-key"}, {"id": "not base64url!"}, {"id": "Ag==", "transports": ["usb"]}]})",
         "configured.test",
         {{1}, {2}}},
    };
    for (const Case& c : cases) {
        const auto options = WebAuthnJSON::AuthenticationOptions::fromJson(Json::parse(c.json));
        EXPECT_EQ(options.challenge, "AQID") << c.json;
        EXPECT_EQ(options.relyingParty("configured.test"), c.relyingParty) << c.json;
        EXPECT_EQ(options.allowedCredentialIDs(), c.allowed) << c.json;
    }

    // A listed credential with no id at all throws, unlike one whose id merely cannot be decoded.
    // A single object in place of the list and a top-level array are refused too.
    for (const char* bad : {R"({})", R"({"challenge": null})", R"({"challenge": "AQID", "rpId": 3})",
                            R"({"challenge": "AQID", "allowCredentials": [{"type": "public-key"}]})",
                            R"({"challenge": "AQID", "allowCredentials": {"id": "AQ"}})", R"([])"}) {
        EXPECT_THROW(WebAuthnJSON::AuthenticationOptions::fromJson(Json::parse(bad)), JsonError) << bad;
    }
}
