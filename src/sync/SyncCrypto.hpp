#pragma once

#include "base/Base64.hpp"
#include "sync/Hpke.hpp"
#include "sync/SecretKey.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Every cryptographic rule of end-to-end encrypted synchronisation, as pure
// functions callable from any thread: keys derived from the account key, the
// key proof and check, record identifiers, sealed records, the account key
// wrapped under a recovery secret, recovery kits and their text, approval codes
// and the parameters of the device key hand-over. Library failures throw
// CryptoError; nothing here logs.
namespace quarn::SyncCrypto {

enum class Failure {
    malformed,    // the input cannot be decoded
    wrongKey,     // it decodes but does not open with the given secret, or holds no account key
    unsupported,  // the input cannot be expressed (a recovery kit whose user id does not fit)
};

struct RecoveryKit {
    std::string userID;
    SecretKey secret;
    friend bool operator==(const RecoveryKit&, const RecoveryKit&) = default;
};

inline constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
inline constexpr std::string_view kRecoveryKeyPrefix = "QRN1";
// The key version written into the associated data of sealed records.
inline constexpr int64_t kRecordKeyVersion = 1;

// HKDF-SHA256 of the input key, no salt, the label's bytes as info: 32 bytes.
SecretKey deriveKey(const SecretKey& inputKey, std::string_view label);

// Standard base64 (44 characters) of the key derived with the proof label.
std::string keyProof(const SecretKey& accountKey);
// Lower-case hex of the SHA-256 of the key proof's text: 64 characters.
std::string keyCheck(const SecretKey& accountKey);

// 24 base64url characters: the first 18 bytes of HMAC-SHA256 over
// collection, 0x00, record key, under the key derived with the identifier label.
std::string recordIdentifier(std::string_view recordKey, std::string_view collection, const SecretKey& accountKey);
// collection "|" identifier "|" key version in decimal.
Bytes recordAAD(std::string_view collection, std::string_view identifier, int64_t keyVersion);

// A record's clear text sealed under its collection's record key (derived per
// call) with a fresh nonce: the standard base64 of nonce, ciphertext and tag.
std::string sealRecord(const SecretKey& accountKey, std::string_view collection, std::string_view identifier,
                       int64_t keyVersion, std::string_view clearText);
// `malformed` for text that is not base64 or too short for a box, `wrongKey`
// when the box does not open under that key, collection, identifier and version.
std::expected<std::string, Failure> openRecord(const SecretKey& accountKey, std::string_view collection,
                                               std::string_view identifier, int64_t keyVersion,
                                               std::string_view payload);

// The account key sealed under the recovery secret's key-encryption key with
// the associated text: base64 of nonce, ciphertext and tag (80 characters).
std::string wrapAccountKey(const SecretKey& accountKey, std::string_view associatedText,
                           const SecretKey& recoverySecret);
std::expected<SecretKey, Failure> unwrapAccountKey(std::string_view wrapped, std::string_view associatedText,
                                                   const SecretKey& recoverySecret);

RecoveryKit newRecoveryKit(std::string userID);
// "QRN1-XXXX-XXXX-…". `unsupported` (and no text) for a user id that is empty,
// longer than 255 UTF-8 bytes or not UTF-8: its text could not be read back.
std::expected<std::string, Failure> recoveryKeyText(const RecoveryKit& kit);
// Accepts any case, and any dashes, spaces and line breaks between characters.
std::optional<RecoveryKit> parseRecoveryKey(std::string_view text);

// "ddd ddd", from the SHA-256 of the approval label and the text.
std::string approvalCode(std::string_view text);

// The HPKE info of the key hand-over: envelope label, first, "|", second.
Bytes envelopeInfo(std::string_view first, std::string_view second);
// DHKEM(X25519, HKDF-SHA256), HKDF-SHA256, ChaCha20-Poly1305, base mode.
const Hpke::Suite& hpkeSuite();

// RFC 4648 base32, most significant bit first, without padding.
std::string base32Encode(std::span<const uint8_t> bytes);
// Nothing for any character outside the alphabet (case-sensitive); trailing
// bits that make no whole byte are dropped.
std::optional<Bytes> base32Decode(std::string_view text);

}  // namespace quarn::SyncCrypto
