#pragma once

#include "base/Base64.hpp"
#include "sync/Crypto.hpp"
#include "sync/SecretKey.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>

namespace quarn {

// HPKE (RFC 9180) in base mode, single shot, for one cipher suite:
// DHKEM(X25519, HKDF-SHA256), HKDF-SHA256, ChaCha20-Poly1305. OpenSSL 3.0 has no
// HPKE; this is built on its X25519, HKDF and AEAD. Keys are raw 32-byte X25519
// keys. A sealed message is the encapsulated key followed by the ciphertext.
class Hpke {
public:
    struct Suite {
        uint16_t kem;   // 0x0020 DHKEM(X25519, HKDF-SHA256)
        uint16_t kdf;   // 0x0001 HKDF-SHA256
        uint16_t aead;  // 0x0003 ChaCha20-Poly1305
        friend bool operator==(const Suite&, const Suite&) = default;
    };
    static constexpr Suite kSuite{0x0020, 0x0001, 0x0003};

    static constexpr size_t kEncapsulatedKeySize = 32;
    static constexpr size_t kPublicKeySize = crypto::kX25519Size;
    static constexpr size_t kTagSize = crypto::kTagSize;

    enum class Failure {
        invalidPublicKey,  // the recipient's or encapsulated key is not 32 bytes
        zeroSharedSecret,  // a low-order key: the Diffie-Hellman result is all zero
        openFailed,        // too short to hold a key and a tag, or the tag does not verify
    };

    static std::expected<Bytes, Failure> seal(std::span<const uint8_t> recipientPublicKey,
                                              std::span<const uint8_t> info, std::span<const uint8_t> aad,
                                              std::span<const uint8_t> plaintext);
    static std::expected<Bytes, Failure> open(const SecretKey& recipientPrivateKey, std::span<const uint8_t> info,
                                              std::span<const uint8_t> aad, std::span<const uint8_t> sealed);

    // A new X25519 private key from the secure random source, and its public key.
    static SecretKey newPrivateKey();
    static std::array<uint8_t, kPublicKeySize> publicKey(const SecretKey& privateKey);

private:
    // The sender's ephemeral key and the context's values are reachable only
    // from tests, which check them against published vectors.
    friend struct HpkeTestAccess;

    struct Context {
        Bytes enc;
        SecretKey sharedSecret;
        SecretKey key;
        crypto::Nonce baseNonce;
    };

    static std::expected<Context, Failure> setUpSender(std::span<const uint8_t> recipientPublicKey,
                                                       std::span<const uint8_t> info,
                                                       const SecretKey& ephemeralPrivateKey);
    static std::expected<Context, Failure> setUpRecipient(std::span<const uint8_t> enc,
                                                          const SecretKey& recipientPrivateKey,
                                                          std::span<const uint8_t> info);
    static std::expected<Bytes, Failure> sealWith(const SecretKey& ephemeralPrivateKey,
                                                  std::span<const uint8_t> recipientPublicKey,
                                                  std::span<const uint8_t> info, std::span<const uint8_t> aad,
                                                  std::span<const uint8_t> plaintext);
};

}  // namespace quarn
