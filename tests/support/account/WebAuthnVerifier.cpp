/*
 * Checks WebAuthn registrations and assertions as a relying party does, stopping at the first
 * failed check by throwing Refused. Registration goes from the JSON frame to client data, the CBOR
 * attestation object, authenticator data, the public key and lastly the attestation statement.
 * Assertions take two calls: readAssertion only unpacks the JSON, so the caller can find the
 * stored key and count by credential id, and verifyAssertion then does the checking. No state is
 * kept between calls; the caller holds the challenge, key and sign count.
 */
#include "support/account/WebAuthnVerifier.hpp"

#include "support/account/Base64Url.hpp"
#include "support/account/Cbor.hpp"
#include "sync/Crypto.hpp"

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

namespace quarn::test {

namespace {

using Refused = WebAuthnVerifier::Refused;

// COSE's number for ECDSA with SHA-256, expected both in the credential key and in a packed
// statement.
constexpr int64_t kCoseES256 = -7;

// The reason is built before the call even when the check passes, so an argument must not rely on
// the condition being false.
void require(bool ok, const std::string& reason) {
    if (!ok) throw Refused(reason);
}

// The returned reference points into the JSON object and is valid only while that object lives
// unchanged.
const std::string& stringMember(const Json& object, const char* key) {
    require(object.is_object(), "not an object");
    auto it = object.find(key);
    require(it != object.end() && it->is_string(), std::string("\"") + key + "\" is missing or not text");
    return it->get_ref<const std::string&>();
}

Bytes base64urlMember(const Json& object, const char* key) {
    auto bytes = base64url::decode(stringMember(object, key));
    require(bytes.has_value(), std::string("\"") + key + "\" is not base64url");
    return std::move(*bytes);
}

// type, id = rawId, and the response object.
std::pair<std::string, const Json*> readCredentialFrame(const Json& credential) {
    require(credential.is_object(), "the credential is not an object");
    require(stringMember(credential, "type") == "public-key", "type is not public-key");
    const std::string& id = stringMember(credential, "id");
    require(stringMember(credential, "rawId") == id, "id and rawId differ");
    auto idBytes = base64url::decode(id);
    // Decoding here only proves that the id is well formed; the text form is what gets returned
    // and compared later. WebAuthn limits a credential id to 1023 bytes.
    require(idBytes && !idBytes->empty() && idBytes->size() <= 1023, "the credential id is not base64url");
    auto response = credential.find("response");
    require(response != credential.end() && response->is_object(), "no response object");
    // The id is copied, but the response pointer refers into the caller's credential, which must
    // outlive it.
    return {id, &*response};
}

void checkClientData(std::span<const uint8_t> clientDataJSON, std::string_view type,
                     std::span<const uint8_t> challenge, std::string_view relyingParty) {
    Json clientData;
    try {
        // A parse failure is turned into Refused, so malformed client data reaches the caller as
        // the same exception type as a failed check.
        clientData = json::parse(std::string_view(reinterpret_cast<const char*>(clientDataJSON.data()),
                                                  clientDataJSON.size()));
    } catch (const JsonError&) {
        throw Refused("clientDataJSON is not JSON");
    }
    require(clientData.is_object(), "clientDataJSON is not an object");
    require(stringMember(clientData, "type") == type, "client data type is not " + std::string(type));
    // The expected challenge is encoded and compared as text, so the received member has to match
    // its spelling exactly, not merely decode to the same bytes.
    require(stringMember(clientData, "challenge") == base64url::encode(challenge), "client data challenge differs");
    require(stringMember(clientData, "origin") == "https://" + std::string(relyingParty),
            "client data origin is not https://" + std::string(relyingParty));
    // The member is optional: absent or false passes, while true or a value that is not a boolean
    // is refused.
    if (auto cross = clientData.find("crossOrigin"); cross != clientData.end()) {
        require(cross->is_boolean() && !cross->get<bool>(), "crossOrigin is set");
    }
}

// The key is empty unless the attested credential flag was set, so that flag must be checked
// before the key is dereferenced.
struct AuthenticatorData {
    uint8_t flags = 0;
    uint32_t signCount = 0;
    Bytes credentialId;             // with attested credential data
    std::optional<cbor::Value> key; // with attested credential data
};

AuthenticatorData readAuthenticatorData(std::span<const uint8_t> data, std::string_view relyingParty) {
    // 32 bytes of hash, 1 of flags and 4 of counter make 37. This check keeps the fixed-position
    // reads below inside the data.
    require(data.size() >= 37, "authenticator data is too short");
    const auto rpIdHash = crypto::sha256(std::span(reinterpret_cast<const uint8_t*>(relyingParty.data()),
                                                   relyingParty.size()));
    require(std::equal(rpIdHash.begin(), rpIdHash.end(), data.begin()), "rpIdHash is not that of the relying party");
    AuthenticatorData out;
    out.flags = data[32];
    // Big-endian: bytes 00 00 01 02 give 258. Widening before the shift keeps a high first byte
    // from moving into the sign bit of an int.
    out.signCount = (uint32_t(data[33]) << 24) | (uint32_t(data[34]) << 16) | (uint32_t(data[35]) << 8) | data[36];
    require(out.flags & WebAuthnVerifier::kUserPresent, "user presence flag not set");
    require(out.flags & WebAuthnVerifier::kUserVerified, "user verification flag not set");
    // Flags with 0x10 alone are refused; 0x18, both backup bits, passes.
    require(!(out.flags & WebAuthnVerifier::kBackedUp) || (out.flags & WebAuthnVerifier::kBackupEligible),
            "backed up without being backup eligible");

    size_t at = 37;
    if (out.flags & WebAuthnVerifier::kAttestedCredential) {
        // The 18 bytes are a 16-byte AAGUID and a 2-byte id length, which must be present before
        // the length can be read.
        require(data.size() >= at + 18, "attested credential data is too short");
        at += 16;  // AAGUID
        const size_t idLength = (size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        // The length comes from the data itself, so it is checked against the bytes left before
        // the id is copied. A 16-byte id occupies offsets 55 to 70 and leaves the key starting at
        // 71.
        require(idLength > 0 && idLength <= 1023 && data.size() >= at + idLength, "bad credential id length");
        out.credentialId.assign(data.begin() + at, data.begin() + at + idLength);
        at += idLength;
        size_t used = 0;
        // The key has no length prefix. The decoder reports how many bytes it consumed, and that
        // is how the start of any extension data is found.
        out.key = cbor::decode(data.subspan(at), &used);
        require(out.key.has_value(), "the credential public key is not CBOR");
        at += used;
    }
    // Extension data follows the credential data when both are present. It is decoded to learn its
    // length; its contents are not examined.
    if (out.flags & WebAuthnVerifier::kExtensions) {
        size_t used = 0;
        require(cbor::decode(data.subspan(at), &used).has_value(), "extension data is not CBOR");
        at += used;
    }
    // Flags and contents have to agree: credential data sent with its flag clear is not consumed
    // above and is refused here as trailing bytes.
    require(at == data.size(), "authenticator data has trailing bytes");
    return out;
}

// kty EC2, alg ES256, crv P-256, and a point on the curve.
P256Key readCoseKey(const cbor::Value& key, Bytes& x, Bytes& y) {
    require(key.map() != nullptr, "the COSE key is not a map");
    // A missing label and a value of another type both give nullopt, which equals no expected
    // number, so either one fails the comparisons below.
    auto integer = [&](int64_t label) {
        const cbor::Value* v = key.find(label);
        return v && v->integer() ? std::optional<int64_t>(*v->integer()) : std::nullopt;
    };
    require(integer(1) == 2, "the COSE key type is not EC2");
    require(integer(3) == kCoseES256, "the COSE algorithm is not ES256");
    require(integer(-1) == 1, "the COSE curve is not P-256");
    const cbor::Value* xv = key.find(-2);
    const cbor::Value* yv = key.find(-3);
    require(xv && xv->bytes() && yv && yv->bytes(), "the COSE key lacks its coordinates");
    auto parsed = P256Key::fromPublic(*xv->bytes(), *yv->bytes());
    require(parsed.has_value(), "the COSE key is not a P-256 point");
    // The coordinates are handed out only once the point has been accepted; a refusal leaves x and
    // y untouched.
    x = *xv->bytes();
    y = *yv->bytes();
    return *parsed;
}

// Authenticator data comes first, then the hash of the client data. Both inputs must be the bytes
// as received, since re-encoding could change them and break the signature.
Bytes signedBytes(std::span<const uint8_t> authenticatorData, std::span<const uint8_t> clientDataJSON) {
    Bytes message(authenticatorData.begin(), authenticatorData.end());
    const auto hash = crypto::sha256(clientDataJSON);
    message.insert(message.end(), hash.begin(), hash.end());
    return message;
}

// Frees the certificate on each exit, including the exceptions that require throws while it is
// being checked.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};

// An attestation certificate as packed attestation asks: version 3, not a
// certificate authority, a P-256 key that made the signature.
void verifyPackedCertificate(const cbor::Array& chain, std::span<const uint8_t> message, std::span<const uint8_t> sig) {
    require(!chain.empty() && chain.front().bytes(), "x5c holds no certificate");
    const Bytes& der = *chain.front().bytes();
    // d2i_X509 moves the cursor past what it parsed. Comparing it with the end of the buffer
    // refuses extra bytes after the certificate.
    const unsigned char* cursor = der.data();
    std::unique_ptr<X509, X509Free> certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    require(certificate && cursor == der.data() + der.size(), "the attestation certificate does not parse");
    // The version is stored counting from zero, so 2 stands for version 3.
    require(X509_get_version(certificate.get()) == 2, "the attestation certificate is not version 3");
    require(X509_check_ca(certificate.get()) == 0, "the attestation certificate is a certificate authority");
    // A get0 function lends its result: the key belongs to the certificate and must not be freed
    // here.
    EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    require(key && EVP_PKEY_is_a(key, "EC"), "the attestation certificate has no EC key");
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The outcome is kept in a variable so that the context is freed before require can throw.
    // Comparing with 1 matters because OpenSSL may report errors as negative numbers, which would
    // count as true.
    const bool ok = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(context, sig.data(), sig.size(), message.data(), message.size()) == 1;
    EVP_MD_CTX_free(context);
    require(ok, "the packed attestation signature does not verify");
}

}  // namespace

WebAuthnVerifier::Registration WebAuthnVerifier::verifyRegistration(const Json& credential,
                                                                    std::span<const uint8_t> challenge,
                                                                    std::string_view relyingParty) {
    auto [id, response] = readCredentialFrame(credential);
    const Bytes clientDataJSON = base64urlMember(*response, "clientDataJSON");
    const Bytes attestationObject = base64urlMember(*response, "attestationObject");
    checkClientData(clientDataJSON, "webauthn.create", challenge, relyingParty);

    size_t used = 0;
    const auto attestation = cbor::decode(attestationObject, &used);
    // The map has to fill the whole buffer; bytes left over after it are refused.
    require(attestation && attestation->map() && used == attestationObject.size(),
            "the attestation object is not a CBOR map");
    const cbor::Value* fmt = attestation->find("fmt");
    const cbor::Value* statement = attestation->find("attStmt");
    const cbor::Value* authData = attestation->find("authData");
    require(fmt && fmt->text() && statement && statement->map() && authData && authData->bytes(),
            "the attestation object lacks fmt, attStmt or authData");

    const AuthenticatorData data = readAuthenticatorData(*authData->bytes(), relyingParty);
    // This has to precede readCoseKey, because data.key holds a value only when the flag is set.
    require(data.flags & kAttestedCredential, "attested credential data flag not set");
    // The JSON id lies outside the authenticator data, so it is tied to the id inside by encoding
    // the latter and comparing the texts.
    require(base64url::encode(data.credentialId) == id, "the credential id differs from the authenticator's");

    Registration out;
    const P256Key key = readCoseKey(*data.key, out.x, out.y);
    out.credentialId = id;
    out.signCount = data.signCount;
    // Masking leaves 0x08 or 0, and the conversion to bool turns any nonzero result into true.
    out.backupEligible = data.flags & kBackupEligible;
    out.backedUp = data.flags & kBackedUp;
    out.format = *fmt->text();

    if (out.format == "none") {
        require(statement->map()->empty(), "a \"none\" attestation has a statement");
    } else if (out.format == "packed") {
        const cbor::Value* alg = statement->find("alg");
        const cbor::Value* sig = statement->find("sig");
        require(alg && alg->integer() && *alg->integer() == kCoseES256, "packed attestation is not ES256");
        require(sig && sig->bytes(), "packed attestation has no signature");
        const Bytes message = signedBytes(*authData->bytes(), clientDataJSON);
        // The presence of x5c decides which key must have signed: the certificate's key if it is
        // there, otherwise the credential key just read.
        if (const cbor::Value* x5c = statement->find("x5c")) {
            require(x5c->array() != nullptr, "x5c is not an array");
            verifyPackedCertificate(*x5c->array(), message, *sig->bytes());
        } else {
            require(key.verify(message, *sig->bytes()), "the self attestation signature does not verify");
        }
    } else {
        throw Refused("attestation format \"" + out.format + "\" is not accepted");
    }
    return out;
}

// Only the shape and encoding are checked here. The fields remain unproven claims until
// verifyAssertion accepts them.
WebAuthnVerifier::Assertion WebAuthnVerifier::readAssertion(const Json& credential) {
    auto [id, response] = readCredentialFrame(credential);
    Assertion out;
    out.credentialId = id;
    out.clientDataJSON = base64urlMember(*response, "clientDataJSON");
    out.authenticatorData = base64urlMember(*response, "authenticatorData");
    out.signature = base64urlMember(*response, "signature");
    // A null handle counts as absent, but any other value that is not base64url text is refused.
    if (auto handle = response->find("userHandle"); handle != response->end() && !handle->is_null()) {
        out.userHandle = base64urlMember(*response, "userHandle");
    }
    return out;
}

uint32_t WebAuthnVerifier::verifyAssertion(const Assertion& assertion, std::span<const uint8_t> challenge,
                                           std::string_view relyingParty, const P256Key& key,
                                           uint32_t storedSignCount) {
    checkClientData(assertion.clientDataJSON, "webauthn.get", challenge, relyingParty);
    const AuthenticatorData data = readAuthenticatorData(assertion.authenticatorData, relyingParty);
    // The signature is checked before the counter, so the count compared below is one the key
    // holder signed.
    require(key.verify(signedBytes(assertion.authenticatorData, assertion.clientDataJSON), assertion.signature),
            "the assertion signature does not verify");
    // A counter that does not grow points at a cloned authenticator; one that
    // never counts stays 0 on both sides.
    require(data.signCount > storedSignCount || (data.signCount == 0 && storedSignCount == 0),
            "the sign count did not grow");
    // This is the count to store for the next call. With 5 stored, a reported 6 is returned, while
    // 5 or 0 is refused; with 0 stored, 0 is accepted again.
    return data.signCount;
}

}  // namespace quarn::test
