#pragma once

#include "base/Base64.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace quarn::test {

// A P-256 key on OpenSSL: a private one that signs (a test authenticator's), or a
// public one read from its coordinates that verifies (what a backend stores).
class P256Key {
public:
    // A fixed private key, so that tests see the same credential every run.
    static P256Key fixed();
    static P256Key generate();
    // PKCS #8 PEM text of a P-256 private key. Throws std::runtime_error.
    static P256Key fromPrivatePem(std::string_view pem);
    // Nothing when the point is not on the curve or a coordinate is not 32 bytes.
    static std::optional<P256Key> fromPublic(std::span<const uint8_t> x, std::span<const uint8_t> y);

    Bytes x() const;
    Bytes y() const;

    // ECDSA with SHA-256 over the message, DER-encoded. Needs the private key.
    Bytes sign(std::span<const uint8_t> message) const;
    bool verify(std::span<const uint8_t> message, std::span<const uint8_t> derSignature) const;

    EVP_PKEY* get() const { return key_.get(); }

private:
    struct Free {
        void operator()(EVP_PKEY* key) const;
    };
    explicit P256Key(EVP_PKEY* key) : key_(key, Free{}) {}
    std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace quarn::test
