/*
 * Holds 32 key bytes from creation to wiping: the factories fill them from a span or from
 * OpenSSL's random generator, and the destructor clears them.
 */
#include "sync/SecretKey.hpp"

#include "sync/CryptoError.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

namespace quarn {

SecretKey::SecretKey(std::span<const uint8_t, kSize> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

std::optional<SecretKey> SecretKey::fromBytes(std::span<const uint8_t> bytes) {
    if (bytes.size() != kSize) return std::nullopt;
    return SecretKey(bytes.first<kSize>());
}

SecretKey SecretKey::random() {
    SecretKey key;
    if (RAND_bytes(key.bytes_.data(), static_cast<int>(kSize)) != 1) throw CryptoError("random key");
    return key;
}

// Declaring the copy operations leaves the class without moves, so std::move on a key copies it
// and the source keeps its bytes until destroyed.
SecretKey::SecretKey(const SecretKey& other) : bytes_(other.bytes_) {}

SecretKey& SecretKey::operator=(const SecretKey& other) {
    bytes_ = other.bytes_;
    return *this;
}

SecretKey::~SecretKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

bool operator==(const SecretKey& a, const SecretKey& b) {
    return CRYPTO_memcmp(a.bytes_.data(), b.bytes_.data(), SecretKey::kSize) == 0;
}

}  // namespace quarn
