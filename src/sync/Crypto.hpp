#pragma once

#include "base/Base64.hpp"
#include "sync/SecretKey.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// The primitives of synchronisation on OpenSSL's EVP interface: SHA-256,
// HMAC-SHA256, HKDF-SHA256 (RFC 5869), ChaCha20-Poly1305 (RFC 8439) and
// X25519 (RFC 7748). The algorithm objects are fetched once; every call makes
// its own context, so any thread may call. Failures of the library itself throw
// CryptoError.
namespace quarn::crypto {

inline constexpr size_t kDigestSize = 32;
inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;
inline constexpr size_t kX25519Size = 32;

using Digest = std::array<uint8_t, kDigestSize>;
using Nonce = std::array<uint8_t, kNonceSize>;

// A buffer that held key material, wiped before it is freed.
struct WipedBytes {
    Bytes bytes;
    ~WipedBytes();
};

// Fills `out` from the system's secure random source.
void randomBytes(std::span<uint8_t> out);

Digest sha256(std::span<const uint8_t> data);
Digest hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> message);

// Extract then expand. An empty salt is RFC 5869's default (32 zero bytes).
void hkdf(std::span<const uint8_t> inputKey, std::span<const uint8_t> salt, std::span<const uint8_t> info,
          std::span<uint8_t> out);
SecretKey hkdfExtract(std::span<const uint8_t> salt, std::span<const uint8_t> inputKey);
void hkdfExpand(std::span<const uint8_t> pseudorandomKey, std::span<const uint8_t> info, std::span<uint8_t> out);

// Ciphertext followed by the 16-byte tag.
Bytes chachaSeal(const SecretKey& key, std::span<const uint8_t, kNonceSize> nonce, std::span<const uint8_t> aad,
                 std::span<const uint8_t> plaintext);
// Nothing when the box is shorter than a tag or does not authenticate.
std::optional<Bytes> chachaOpen(const SecretKey& key, std::span<const uint8_t, kNonceSize> nonce,
                                std::span<const uint8_t> aad, std::span<const uint8_t> sealed);

std::array<uint8_t, kX25519Size> x25519PublicKey(const SecretKey& privateKey);
// The shared secret; nothing when the peer's key is not 32 bytes or is a
// low-order point (the result would be all zero).
std::optional<SecretKey> x25519(const SecretKey& privateKey, std::span<const uint8_t> peerPublicKey);

}  // namespace quarn::crypto
