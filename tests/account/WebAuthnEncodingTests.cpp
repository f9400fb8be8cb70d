/*
 * Checks the CBOR and JSON wrapping put around what a security key returns. A software
 * authenticator makes a registration and an assertion, the test takes them apart into raw pieces,
 * lets the code under test put them together again, and has a separate verifier judge the outcome.
 * Malformed pieces must give nullopt instead of a partly built result.
 */
#include "account/WebAuthnEncoding.hpp"
#include "account/WebAuthnJSON.hpp"
#include "support/account/Cbor.hpp"
#include "support/account/TestAuthenticator.hpp"
#include "support/account/WebAuthnVerifier.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::TestAuthenticator;
using quarn::test::WebAuthnVerifier;
namespace cbor = quarn::test::cbor;

namespace {

const std::string kRelyingParty = "quarn.test";

// What libfido2 hands over for a new credential: the format, the attestation
// statement as CBOR, and the raw authenticator data.
struct SecurityKeyCredential {
    std::string fmt;
    Bytes attestationStatement;
    Bytes authenticatorData;
};

// A packed registration with an attestation certificate, as a security key
// makes it, taken apart the way libfido2 gives it.
SecurityKeyCredential splitRegistration(const TestAuthenticator::Registration& registration) {
    // All three entries must be present, as each lookup is dereferenced unchecked. The statement
    // is encoded again from its decoded form, so the byte comparison in the registration test
    // relies on this encoder giving back the same bytes.
    const auto object = cbor::decode(registration.attestationObject);
    return {*object->find("fmt")->text(), cbor::encode(*object->find("attStmt")),
            *object->find("authData")->bytes()};
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace

TEST(WebAuthnEncoding, ClientDataIsCompactAndInOrder) {
    // The bytes 251 and 255 encode to "-_8", which holds both characters in which base64url
    // differs from plain base64 and would need padding there. The bare host also gains its https
    // scheme in the origin.
    EXPECT_EQ(webauthn::clientData(webauthn::kGet, Bytes{251, 255}, "quarn.test"),
              bytesOf(R"({"type":"webauthn.get","challenge":"-_8","origin":"https://quarn.test","crossOrigin":false})"));
}

TEST(WebAuthnEncoding, ASecurityKeysPackedRegistrationIsAssembledAndVerifies) {
    TestAuthenticator key(test::P256Key::generate(), Bytes(48, 0x5a));
    const Bytes challenge{1, 2, 3, 4, 5};
    TestAuthenticator::Ceremony packed;
    packed.attestation = TestAuthenticator::Attestation::packedX5c;
    const auto recorded = key.registration(challenge, kRelyingParty, packed);
    const SecurityKeyCredential parts = splitRegistration(recorded);
    ASSERT_EQ(parts.fmt, "packed");

    const auto assembled = webauthn::attestationObject(parts.fmt, parts.attestationStatement, parts.authenticatorData);
    ASSERT_TRUE(assembled);
    // Equal bytes, not just equal meaning: the order of the map's keys and the form of its lengths
    // have to match the authenticator's own.
    EXPECT_EQ(*assembled, recorded.attestationObject);
    const PasskeyRegistration registration{recorded.credentialId, recorded.clientDataJSON, *assembled};
    const auto verified = WebAuthnVerifier::verifyRegistration(registrationCredentialJSON(registration).toJson(),
                                                               challenge, kRelyingParty);
    EXPECT_EQ(verified.format, "packed");

    // Its assertion: libfido2 gives the authenticator data wrapped in a CBOR byte string.
    const Bytes signInChallenge{9, 8, 7};
    // One step from the stored count of 0 passed below gives the count of 1 that the verification
    // has to return.
    key.setCounterStep(1);
    const auto signedIn = key.assertion(signInChallenge, kRelyingParty, Bytes{0x42});
    const Bytes wrapped = cbor::encode(cbor::Value(signedIn.authenticatorData));
    const auto authData = webauthn::unwrapByteString(wrapped);
    ASSERT_TRUE(authData);
    const PasskeyAssertion assertion{signedIn.credentialId, signedIn.clientDataJSON, *authData, signedIn.signature,
                                     signedIn.userHandle};
    const auto read = WebAuthnVerifier::readAssertion(assertionCredentialJSON(assertion).toJson());
    // The public key comes from the verified registration, so the assertion is checked against the
    // key that the assembled object carried.
    EXPECT_EQ(WebAuthnVerifier::verifyAssertion(read, signInChallenge, kRelyingParty,
                                                *test::P256Key::fromPublic(verified.x, verified.y), 0),
              1u);
}

TEST(WebAuthnEncoding, MalformedSecurityKeyPartsAreRefused) {
    // Stays the same throughout and is accepted further down with a good statement, so each
    // refusal is due to the statement alone.
    const Bytes authData(37, 1);
    // The statement must be one CBOR map, and nothing more.
    for (const Bytes& statement : {Bytes{}, Bytes{0x80}, Bytes{0xa0, 0x00}, Bytes{0xa1, 0x61}, Bytes{0x41, 0x00}}) {
        EXPECT_EQ(webauthn::attestationObject("packed", statement, authData), std::nullopt);
    }
    EXPECT_TRUE(webauthn::attestationObject("none", Bytes{0xa0}, authData));

    EXPECT_EQ(webauthn::unwrapByteString(Bytes{0x42, 0x01, 0x02}), (Bytes{0x01, 0x02}));
    // In turn: nothing, a string shorter than its length says, one with a byte left over, a text
    // string, and a byte string of indefinite length, which is refused although CBOR allows it.
    for (const Bytes& wrapped : {Bytes{}, Bytes{0x42, 0x01}, Bytes{0x42, 0x01, 0x02, 0x03}, Bytes{0x62, 0x61, 0x62},
                                 Bytes{0x5f, 0x41, 0x01, 0xff}}) {
        EXPECT_EQ(webauthn::unwrapByteString(wrapped), std::nullopt);
    }
}
