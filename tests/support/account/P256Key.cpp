#include "support/account/P256Key.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <stdexcept>

namespace quarn::test {

namespace {

constexpr const char* kFixedKeyPem = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgXeQvCb6giog+gY2K
JzmqBtYy9h6bYnZHe1ac1ujP6PahRANCAARsSCmr/lDx2vPApd+2fSNTS+6F+YPx
TIi8zQeTw6zu16+5PD72yhaUHx898AUCGFiPD+X3PlbNAd1rB9nI1T+h
-----END PRIVATE KEY-----
)";

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("P-256 key: ") + what);
}

Bytes coordinate(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    check(EVP_PKEY_get_bn_param(key, name, &bn) == 1, "coordinate");
    Bytes out(32);
    const int written = BN_bn2binpad(bn, out.data(), static_cast<int>(out.size()));
    BN_free(bn);
    check(written == 32, "coordinate size");
    return out;
}

bool isP256(EVP_PKEY* key) {
    char group[64] = {};
    size_t length = 0;
    return EVP_PKEY_is_a(key, "EC") &&
           EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) == 1 &&
           std::string_view(group, length) == "prime256v1";
}

}  // namespace

void P256Key::Free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

P256Key P256Key::fixed() { return fromPrivatePem(kFixedKeyPem); }

P256Key P256Key::generate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "generate");
    return P256Key(key);
}

P256Key P256Key::fromPrivatePem(std::string_view pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    check(key != nullptr, "PEM");
    P256Key out(key);
    check(isP256(key), "not P-256");
    return out;
}

std::optional<P256Key> P256Key::fromPublic(std::span<const uint8_t> x, std::span<const uint8_t> y) {
    if (x.size() != 32 || y.size() != 32) return std::nullopt;
    Bytes point{0x04};
    point.insert(point.end(), x.begin(), x.end());
    point.insert(point.end(), y.begin(), y.end());

    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    const bool made = params && context && EVP_PKEY_fromdata_init(context) == 1 &&
                      EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    if (!made) return std::nullopt;
    P256Key out(key);
    // Reading the point already refuses one off the curve; this also refuses the
    // point at infinity and anything outside the group.
    EVP_PKEY_CTX* checker = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    const bool valid = checker && EVP_PKEY_public_check(checker) == 1;
    EVP_PKEY_CTX_free(checker);
    if (!valid) return std::nullopt;
    return out;
}

Bytes P256Key::x() const { return coordinate(key_.get(), OSSL_PKEY_PARAM_EC_PUB_X); }
Bytes P256Key::y() const { return coordinate(key_.get(), OSSL_PKEY_PARAM_EC_PUB_Y); }

Bytes P256Key::sign(std::span<const uint8_t> message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    Bytes signature;
    bool ok = EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_.get()) == 1 &&
              EVP_DigestSign(context, nullptr, &length, message.data(), message.size()) == 1;
    if (ok) {
        signature.resize(length);
        ok = EVP_DigestSign(context, signature.data(), &length, message.data(), message.size()) == 1;
        signature.resize(length);
    }
    EVP_MD_CTX_free(context);
    check(ok, "sign");
    return signature;
}

bool P256Key::verify(std::span<const uint8_t> message, std::span<const uint8_t> derSignature) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key_.get()) == 1 &&
                    EVP_DigestVerify(context, derSignature.data(), derSignature.size(), message.data(),
                                     message.size()) == 1;
    EVP_MD_CTX_free(context);
    return ok;
}

}  // namespace quarn::test
