#pragma once

#include "base/Base64.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The byte formats an authenticator produces: the client data we sign over,
// authenticator data, COSE keys and attestation objects (CBOR, via libcbor).
namespace quarn::webauthn {

inline constexpr uint8_t kUserPresent = 0x01;
inline constexpr uint8_t kUserVerified = 0x04;
inline constexpr uint8_t kAttestedCredential = 0x40;

inline constexpr std::string_view kCreate = "webauthn.create";
inline constexpr std::string_view kGet = "webauthn.get";

// {"type":…,"challenge":"<base64url>","origin":"https://<rp>","crossOrigin":false},
// compact and in this order.
Bytes clientData(std::string_view type, std::span<const uint8_t> challenge, std::string_view relyingParty);

// The COSE form of a P-256 public key for ES256: {1:2, 3:-7, -1:1, -2:x, -3:y}.
Bytes coseES256Key(std::span<const uint8_t> x, std::span<const uint8_t> y);

// rpIdHash ‖ flags ‖ sign count, then, with a credential, the zero AAGUID, the
// identifier's length and the identifier, and its COSE key.
Bytes authenticatorData(std::string_view relyingParty, uint8_t flags, uint32_t signCount);
Bytes authenticatorData(std::string_view relyingParty, uint8_t flags, uint32_t signCount,
                        std::span<const uint8_t> credentialID, std::span<const uint8_t> coseKey);

// {"fmt": fmt, "attStmt": <the statement, itself CBOR>, "authData": <bytes>}.
// Nothing when the statement is not one well-formed CBOR map.
std::optional<Bytes> attestationObject(std::string_view fmt, std::span<const uint8_t> attestationStatement,
                                       std::span<const uint8_t> authenticatorData);

// The content of a CBOR byte string that fills `data` exactly; nothing otherwise.
std::optional<Bytes> unwrapByteString(std::span<const uint8_t> data);

}  // namespace quarn::webauthn
