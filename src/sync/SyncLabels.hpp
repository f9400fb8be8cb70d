#pragma once

#include <string_view>

// The labels of every derivation and hashed text of synchronisation. Each one
// is written out whole here and nowhere else: every device must use the same
// bytes, and changing one orphans every account's keys, identifiers and codes.
namespace quarn::sync_labels {

// Derives the proof key (key proof and key check) from the account key.
inline constexpr std::string_view kProof = "qrn.sync.v1.proof";
// Derives the key-encryption key from a recovery secret.
inline constexpr std::string_view kRecoveryKeyEncryption = "qrn.sync.v1.recovery-kek";
// Derives the HMAC key of record identifiers from the account key.
inline constexpr std::string_view kRecordIdentifier = "qrn.sync.v1.record-id";
// Hashed in front of the text of an approval code.
inline constexpr std::string_view kApproval = "qrn.sync.v1.approval|";
// Followed directly by a collection name, derives that collection's record key.
inline constexpr std::string_view kRecordEncryptionPrefix = "qrn.sync.v1.record/";
// First part of the HPKE info of the device key hand-over.
inline constexpr std::string_view kHandoverEnvelope = "qrn.sync.v1.handover|";
// Derives, from a recovery secret, the authenticator sent for account recovery.
inline constexpr std::string_view kRecoveryAuthenticator = "qrn.identity.v1.recovery-auth";

}  // namespace quarn::sync_labels
