/*
 * Produces, in software, the bytes a WebAuthn client and authenticator return, and wraps them as
 * credential JSON. Both ceremonies take the same path: clientData writes the JSON,
 * authenticatorData the binary record, and a signature covers that record followed by the SHA-256
 * of the client data. Ceremony overrides go in while those bytes are built, before signing, so a
 * changed field still carries a matching signature; only flipSignatureBit acts afterwards. The
 * key, the credential id and the counter are shared by both ceremonies, and the counter moves in
 * assertion alone.
 */
#include "support/account/TestAuthenticator.hpp"

#include "support/account/Base64Url.hpp"
#include "support/account/Cbor.hpp"
#include "support/account/WebAuthnVerifier.hpp"
#include "sync/Crypto.hpp"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace quarn::test {

namespace {

using Verifier = WebAuthnVerifier;

// The sixteen bytes run from 0xC0 to 0xCF, so default-constructed authenticators all answer with
// the same credential id.
Bytes fixedCredentialId() {
    Bytes id(16);
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(0xC0 + i);
    return id;
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

void append(Bytes& out, std::span<const uint8_t> more) { out.insert(out.end(), more.begin(), more.end()); }

// Writes the most significant byte first: value 16 at width 2 shifts by 8 and then 0, giving 00
// 10. Bits above the width are dropped by the cast.
void appendBigEndian(Bytes& out, uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The last byte of a DER signature belongs to its s value.
void flipLastBit(Bytes& signature) {
    // Calling back() on an empty vector is undefined, hence the guard. Changing one bit of the
    // value leaves the DER tags and lengths as they were, so the signature still parses but no
    // longer matches.
    if (!signature.empty()) signature.back() ^= 0x01;
}

// Lets unique_ptr release the certificate through OpenSSL, also when one of the throws below
// leaves the function early.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};

// A one-day attestation certificate as security keys carry: version 3, not a CA,
// the organisational unit packed attestation asks for.
Bytes attestationCertificate(const P256Key& key) {
    std::unique_ptr<X509, X509Free> certificate(X509_new());
    X509* cert = certificate.get();
    // The encoded version counts from zero, so 2 means version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_NAME* name = X509_get_subject_name(cert);
    auto add = [&](const char* field, const char* value) {
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
    };
    add("C", "SE");
    add("O", "Test Keys");
    add("OU", "Authenticator Attestation");
    add("CN", "Test Security Key");
    // Issuer and subject are the same name, and the key signed below is also the key that signs:
    // the certificate is self-signed.
    X509_set_issuer_name(cert, name);
    // Offsets are seconds from now. Starting an hour back keeps the certificate valid for a clock
    // that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key.get());
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* constraints = X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, "critical,CA:FALSE");
    // X509_add_ext stores a copy, so the original is still owned here and has to be freed.
    // Position -1 appends.
    X509_add_ext(cert, constraints, -1);
    X509_EXTENSION_free(constraints);
    // Signing has to come after every field and extension is set, because the signature covers
    // them all.
    if (X509_sign(cert, key.get(), EVP_sha256()) <= 0) throw std::runtime_error("attestation certificate: sign");
    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer itself; it is copied into Bytes and then
    // released with OPENSSL_free.
    const int length = i2d_X509(cert, &der);
    if (length <= 0) throw std::runtime_error("attestation certificate: encode");
    Bytes out(der, der + length);
    OPENSSL_free(der);
    return out;
}

}  // namespace

TestAuthenticator::TestAuthenticator() : TestAuthenticator(P256Key::fixed(), fixedCredentialId()) {}

TestAuthenticator::TestAuthenticator(P256Key key, Bytes credentialId)
    : key_(std::move(key)), credentialId_(std::move(credentialId)) {}

std::string TestAuthenticator::credentialIdText() const { return base64url::encode(credentialId_); }

// The signature depends on the hash of these exact bytes, so callers keep the returned buffer and
// send it unchanged instead of writing the JSON a second time.
Bytes TestAuthenticator::clientData(std::string_view type, std::span<const uint8_t> challenge,
                                    std::string_view relyingParty, const Ceremony& ceremony) const {
    Json data = Json::object();
    data["type"] = ceremony.type.value_or(std::string(type));
    // The explicit span gives both branches of the conditional one type without copying the
    // override.
    data["challenge"] = base64url::encode(ceremony.challenge ? std::span<const uint8_t>(*ceremony.challenge) : challenge);
    data["origin"] = ceremony.origin.value_or("https://" + std::string(relyingParty));
    data["crossOrigin"] = false;
    return bytesOf(json::write(data));
}

// The fixed part is 32 bytes of hash, 1 of flags and 4 of counter, 37 in all. The attested
// parameter alone decides whether credential data follows; overriding the flags changes only the
// flag byte, so a test can make flags and contents disagree.
Bytes TestAuthenticator::authenticatorData(std::string_view relyingParty, uint8_t flags, uint32_t signCount,
                                           const Ceremony& ceremony, bool attested) const {
    const std::string hashed = ceremony.rpIdHashOf.value_or(std::string(relyingParty));
    const auto rpIdHash = crypto::sha256(bytesOf(hashed));
    Bytes out(rpIdHash.begin(), rpIdHash.end());
    out.push_back(ceremony.flags.value_or(flags));
    appendBigEndian(out, ceremony.signCount.value_or(signCount), 4);
    if (attested) {
        out.insert(out.end(), 16, 0);  // AAGUID: none given
        appendBigEndian(out, credentialId_.size(), 2);
        append(out, credentialId_);
        // COSE labels: 1 is the key type (2, EC2), 3 the algorithm (-7, ES256), -1 the curve (1,
        // P-256), -2 and -3 the coordinates. readCoseKey in the verifier expects these same
        // values.
        const cbor::Map coseKey = {{1, 2}, {3, -7}, {-1, 1}, {-2, key_.x()}, {-3, key_.y()}};
        append(out, cbor::encode(coseKey));
    }
    return out;
}

TestAuthenticator::Registration TestAuthenticator::registration(std::span<const uint8_t> challenge,
                                                                std::string_view relyingParty) const {
    return registration(challenge, relyingParty, Ceremony{});
}

TestAuthenticator::Assertion TestAuthenticator::assertion(std::span<const uint8_t> challenge,
                                                          std::string_view relyingParty,
                                                          std::optional<Bytes> userHandle) {
    return assertion(challenge, relyingParty, std::move(userHandle), Ceremony{});
}

TestAuthenticator::Registration TestAuthenticator::registration(std::span<const uint8_t> challenge,
                                                                std::string_view relyingParty,
                                                                const Ceremony& ceremony) const {
    Registration out;
    out.credentialId = credentialId_;
    out.clientDataJSON = clientData("webauthn.create", challenge, relyingParty, ceremony);
    const uint8_t flags = Verifier::kUserPresent | Verifier::kUserVerified | Verifier::kAttestedCredential;
    const Bytes authData = authenticatorData(relyingParty, flags, counter_, ceremony, true);

    cbor::Map statement;
    std::string format = "none";
    // Without attestation the statement stays an empty map and nothing is signed, so
    // flipSignatureBit has no effect on such a registration.
    if (ceremony.attestation != Attestation::none) {
        format = "packed";
        Bytes message = authData;
        const auto hash = crypto::sha256(out.clientDataJSON);
        message.insert(message.end(), hash.begin(), hash.end());
        // With x5c a new key signs and its certificate travels in the statement. Self attestation
        // signs with the credential key, whose public half is already in authData.
        const P256Key signer = ceremony.attestation == Attestation::packedX5c ? P256Key::generate() : key_;
        Bytes signature = signer.sign(message);
        if (ceremony.flipSignatureBit) flipLastBit(signature);
        statement.emplace_back("alg", -7);
        statement.emplace_back("sig", std::move(signature));
        if (ceremony.attestation == Attestation::packedX5c) {
            statement.emplace_back("x5c", cbor::Array{attestationCertificate(signer)});
        }
    }
    const cbor::Map object = {{"fmt", format}, {"attStmt", statement}, {"authData", authData}};
    out.attestationObject = cbor::encode(object);
    return out;
}

TestAuthenticator::Assertion TestAuthenticator::assertion(std::span<const uint8_t> challenge,
                                                          std::string_view relyingParty,
                                                          std::optional<Bytes> userHandle, const Ceremony& ceremony) {
    // The step is added before the count is written: from 0 with step 1, the first assertion
    // reports 1. A signCount override changes the reported number but leaves counter_ alone.
    counter_ += counterStep_;
    Assertion out;
    out.credentialId = credentialId_;
    out.userHandle = std::move(userHandle);
    out.clientDataJSON = clientData("webauthn.get", challenge, relyingParty, ceremony);
    // An assertion carries no attested credential data, so the record ends after the 37 fixed
    // bytes.
    out.authenticatorData =
        authenticatorData(relyingParty, Verifier::kUserPresent | Verifier::kUserVerified, counter_, ceremony, false);
    Bytes message = out.authenticatorData;
    const auto hash = crypto::sha256(out.clientDataJSON);
    message.insert(message.end(), hash.begin(), hash.end());
    out.signature = key_.sign(message);
    if (ceremony.flipSignatureBit) flipLastBit(out.signature);
    return out;
}

Json TestAuthenticator::toJson(const Registration& registration) {
    const std::string id = base64url::encode(registration.credentialId);
    return Json{{"id", id},
                {"rawId", id},
                {"type", "public-key"},
                {"authenticatorAttachment", "platform"},
                {"clientExtensionResults", Json::object()},
                {"response",
                 {{"clientDataJSON", base64url::encode(registration.clientDataJSON)},
                  {"attestationObject", base64url::encode(registration.attestationObject)},
                  {"transports", Json::array({"internal", "hybrid"})}}}};
}

Json TestAuthenticator::toJson(const Assertion& assertion) {
    const std::string id = base64url::encode(assertion.credentialId);
    Json response = {{"clientDataJSON", base64url::encode(assertion.clientDataJSON)},
                     {"authenticatorData", base64url::encode(assertion.authenticatorData)},
                     {"signature", base64url::encode(assertion.signature)}};
    // Without a handle the member is left out altogether, not written as null.
    if (assertion.userHandle) response["userHandle"] = base64url::encode(*assertion.userHandle);
    return Json{{"id", id},
                {"rawId", id},
                {"type", "public-key"},
                {"authenticatorAttachment", "platform"},
                {"clientExtensionResults", Json::object()},
                {"response", response}};
}

}  // namespace quarn::test
