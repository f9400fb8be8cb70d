#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quarn {

// 32 bytes of key material: the account key, keys derived from it, recovery
// secrets and X25519 private keys. Every copy is wiped when it is destroyed,
// comparison takes the same time for any contents, and there is deliberately
// no text, stream or JSON form.
class SecretKey {
public:
    static constexpr size_t kSize = 32;

    explicit SecretKey(std::span<const uint8_t, kSize> bytes);
    // Exactly 32 bytes, else nothing.
    static std::optional<SecretKey> fromBytes(std::span<const uint8_t> bytes);
    // From the system's secure random source; throws CryptoError when it fails.
    static SecretKey random();
    // Lets a primitive write its output straight into the key's storage.
    template <typename Fill>
    static SecretKey generate(Fill&& fill) {
        SecretKey key;
        fill(std::span<uint8_t, kSize>(key.bytes_));
        return key;
    }

    SecretKey(const SecretKey& other);
    SecretKey& operator=(const SecretKey& other);
    ~SecretKey();

    std::span<const uint8_t, kSize> bytes() const { return bytes_; }

    friend bool operator==(const SecretKey& a, const SecretKey& b);

private:
    SecretKey() = default;
    std::array<uint8_t, kSize> bytes_{};
};

}  // namespace quarn
