/*
 * Wraps OpenSSL's EVP interface for the sync code: random bytes, SHA-256, HMAC, HKDF,
 * ChaCha20-Poly1305 and X25519. Digest, MAC, KDF and cipher calls share one set of fetched
 * algorithm objects, and contexts and keys are held by owning pointers, so an exception releases
 * them. A failing library call generally throws CryptoError, whereas input from outside that
 * cannot be opened or agreed on gives an empty optional.
 */
#include "sync/Crypto.hpp"

#include "sync/CryptoError.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace quarn::crypto {

namespace {

// Fetched once, on first use (thread-safe static initialisation), and kept for
// the life of the process: a sync job may still run while statics are torn down.
struct Algorithms {
    EVP_MD* sha256 = nullptr;
    EVP_MAC* hmac = nullptr;
    EVP_KDF* hkdf = nullptr;
    EVP_CIPHER* chacha = nullptr;
};

// If the lambda throws, the static stays uninitialised and the next call fetches again.
const Algorithms& algorithms() {
    static const Algorithms fetched = [] {
        Algorithms a;
        a.sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        a.hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        a.hkdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
        a.chacha = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
        // One missing algorithm fails the whole set. The free functions accept null, so those that
        // were not loaded need no check of their own.
        if (!a.sha256 || !a.hmac || !a.hkdf || !a.chacha) {
            EVP_MD_free(a.sha256);
            EVP_MAC_free(a.hmac);
            EVP_KDF_free(a.hkdf);
            EVP_CIPHER_free(a.chacha);
            throw CryptoError("loading the cryptographic algorithms");
        }
        return a;
    }();
    return fetched;
}

// A writable array, because OSSL_PARAM_construct_utf8_string takes a non-const char pointer. The
// parameters keep that pointer, so the name has to outlive the calls using them.
char kSha256Name[] = "SHA256";

// This deleter and the four after it let unique_ptr release OpenSSL objects on every return and
// throw.
struct KdfContextFree {
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The parameter borrows the bytes rather than copying them, so they must stay alive until the
// derivation has run. The cast only satisfies the constructor's signature; the parameters built
// here are inputs.
OSSL_PARAM octets(const char* name, std::span<const uint8_t> bytes) {
    return OSSL_PARAM_construct_octet_string(name, const_cast<uint8_t*>(bytes.data()), bytes.size());
}

// The EVP update calls take int lengths, so a larger size is refused before the cast could change
// its value.
int intLength(std::span<const uint8_t> bytes, const char* operation) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) throw CryptoError(operation);
    return static_cast<int>(bytes.size());
}

// Shared by all three HKDF entry points; the mode decides whether key is the input key or an
// already extracted one. Extract-only needs out to be exactly one SHA-256 digest, 32 bytes.
// Expansion yields at most 255 blocks of 32 bytes, so asking for more than 8160 bytes throws.
void runHkdf(int mode, std::span<const uint8_t> key, std::span<const uint8_t> salt, std::span<const uint8_t> info,
             std::span<uint8_t> out) {
    std::unique_ptr<EVP_KDF_CTX, KdfContextFree> ctx(EVP_KDF_CTX_new(algorithms().hkdf));
    if (!ctx) throw CryptoError("HKDF");
    // Room for digest, mode, key, salt, info and the end marker; another parameter needs a larger
    // array.
    OSSL_PARAM params[6];
    size_t n = 0;
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, kSha256Name, 0);
    params[n++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
    params[n++] = octets(OSSL_KDF_PARAM_KEY, key);
    // An empty salt or info is left out, which HKDF treats the same as an empty one.
    if (!salt.empty()) params[n++] = octets(OSSL_KDF_PARAM_SALT, salt);
    if (!info.empty()) params[n++] = octets(OSSL_KDF_PARAM_INFO, info);
    params[n] = OSSL_PARAM_construct_end();
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) throw CryptoError("HKDF");
}

PkeyPtr privateKey(const SecretKey& key) {
    PkeyPtr pkey(EVP_PKEY_new_raw_private_key_ex(nullptr, "X25519", nullptr, key.bytes().data(), key.kSize));
    if (!pkey) throw CryptoError("X25519 key");
    return pkey;
}

}  // namespace

// OPENSSL_cleanse is used because a plain memset just before the memory is released may be
// optimised away.
WipedBytes::~WipedBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

// The size is tested first, so the cast to int is reached only when the value fits. On failure out
// must not be used.
void randomBytes(std::span<uint8_t> out) {
    if (out.size() > static_cast<size_t>(INT_MAX) || RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
        throw CryptoError("random source");
}

Digest sha256(std::span<const uint8_t> data) {
    Digest digest;
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, algorithms().sha256, nullptr) != 1 ||
        length != digest.size())
        throw CryptoError("SHA-256");
    return digest;
}

Digest hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> message) {
    std::unique_ptr<EVP_MAC_CTX, MacContextFree> ctx(EVP_MAC_CTX_new(algorithms().hmac));
    if (!ctx) throw CryptoError("HMAC-SHA256");
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, kSha256Name, 0),
                           OSSL_PARAM_construct_end()};
    Digest mac;
    size_t length = 0;
    if (EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), message.data(), message.size()) != 1 ||
        EVP_MAC_final(ctx.get(), mac.data(), &length, mac.size()) != 1 || length != mac.size())
        throw CryptoError("HMAC-SHA256");
    return mac;
}

void hkdf(std::span<const uint8_t> inputKey, std::span<const uint8_t> salt, std::span<const uint8_t> info,
          std::span<uint8_t> out) {
    runHkdf(EVP_KDF_HKDF_MODE_EXTRACT_AND_EXPAND, inputKey, salt, info, out);
}

// The salt comes first here, but runHkdf takes the key first. The result is written straight into
// the span that SecretKey::generate provides, so no extra copy has to be wiped.
SecretKey hkdfExtract(std::span<const uint8_t> salt, std::span<const uint8_t> inputKey) {
    return SecretKey::generate([&](std::span<uint8_t, SecretKey::kSize> out) {
        runHkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, inputKey, salt, {}, out);
    });
}

// Expects a key that has already been through extraction, such as the one from hkdfExtract, and so
// passes no salt.
void hkdfExpand(std::span<const uint8_t> pseudorandomKey, std::span<const uint8_t> info, std::span<uint8_t> out) {
    runHkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, pseudorandomKey, {}, info, out);
}

// Returns the ciphertext with the tag appended, the layout chachaOpen splits again: 100 bytes of
// plaintext become 116 with the 16-byte tag. The nonce is not part of the result, so the caller
// must keep it for opening, and must not use it twice with the same key.
Bytes chachaSeal(const SecretKey& key, std::span<const uint8_t, kNonceSize> nonce, std::span<const uint8_t> aad,
                 std::span<const uint8_t> plaintext) {
    constexpr const char* kOperation = "ChaCha20-Poly1305 seal";
    int aadLength = intLength(aad, kOperation);
    int plainLength = intLength(plaintext, kOperation);
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex2(ctx.get(), algorithms().chacha, key.bytes().data(), nonce.data(), nullptr) != 1)
        throw CryptoError(kOperation);
    Bytes sealed(plaintext.size() + kTagSize);
    int length = 0;
    // A null output buffer marks the input as associated data, which has to be fed before any
    // plaintext. The call still sets length, which is why the ciphertext bytes are counted
    // separately in written.
    if (aadLength > 0 && EVP_EncryptUpdate(ctx.get(), nullptr, &length, aad.data(), aadLength) != 1)
        throw CryptoError(kOperation);
    int written = 0;
    if (plainLength > 0) {
        if (EVP_EncryptUpdate(ctx.get(), sealed.data(), &length, plaintext.data(), plainLength) != 1)
            throw CryptoError(kOperation);
        written = length;
    }
    if (EVP_EncryptFinal_ex(ctx.get(), sealed.data() + written, &length) != 1) throw CryptoError(kOperation);
    written += length;
    // The tag exists only after the final call. It goes right behind the ciphertext, so the count
    // must equal the plaintext size for it to fill the last kTagSize bytes exactly.
    if (static_cast<size_t>(written) != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize), sealed.data() + written) != 1)
        throw CryptoError(kOperation);
    return sealed;
}

// Returns nothing when the input is too short, too large or fails authentication; throws when
// OpenSSL fails before the tag is checked. The key, nonce and associated data must equal those
// used for sealing.
std::optional<Bytes> chachaOpen(const SecretKey& key, std::span<const uint8_t, kNonceSize> nonce,
                                std::span<const uint8_t> aad, std::span<const uint8_t> sealed) {
    constexpr const char* kOperation = "ChaCha20-Poly1305 open";
    // Input of exactly kTagSize bytes goes on: it is a sealed empty message.
    if (sealed.size() < kTagSize) return std::nullopt;
    // Nothing this large was ever sealed here.
    if (sealed.size() > static_cast<size_t>(INT_MAX) || aad.size() > static_cast<size_t>(INT_MAX))
        return std::nullopt;
    auto ciphertext = sealed.first(sealed.size() - kTagSize);
    auto tag = sealed.last(kTagSize);
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex2(ctx.get(), algorithms().chacha, key.bytes().data(), nonce.data(), nullptr) != 1)
        throw CryptoError(kOperation);
    Bytes plaintext(ciphertext.size());
    int length = 0;
    if (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) != 1)
        throw CryptoError(kOperation);
    int written = 0;
    if (!ciphertext.empty()) {
        if (EVP_DecryptUpdate(ctx.get(), plaintext.data(), &length, ciphertext.data(),
                              static_cast<int>(ciphertext.size())) != 1)
            throw CryptoError(kOperation);
        written = length;
    }
    // The expected tag must be set before the final call, which does the comparison.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize),
                            const_cast<uint8_t*>(tag.data())) != 1)
        throw CryptoError(kOperation);
    if (EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + written, &length) != 1) {
        // Forged or damaged: drop what was decrypted, unauthenticated.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        // A rejected message is an ordinary outcome, so its entries are removed from the thread's
        // error queue, where later OpenSSL code might take them for its own.
        ERR_clear_error();
        return std::nullopt;
    }
    return plaintext;
}

std::array<uint8_t, kX25519Size> x25519PublicKey(const SecretKey& privateKeyBytes) {
    auto pkey = privateKey(privateKeyBytes);
    std::array<uint8_t, kX25519Size> publicKey;
    size_t length = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(pkey.get(), publicKey.data(), &length) != 1 || length != publicKey.size())
        throw CryptoError("X25519 public key");
    return publicKey;
}

// A peer key of the wrong size or one that gives no usable secret returns nothing, while trouble
// with our own key or the context throws.
std::optional<SecretKey> x25519(const SecretKey& privateKeyBytes, std::span<const uint8_t> peerPublicKey) {
    if (peerPublicKey.size() != kX25519Size) return std::nullopt;
    auto pkey = privateKey(privateKeyBytes);
    PkeyPtr peer(EVP_PKEY_new_raw_public_key_ex(nullptr, "X25519", nullptr, peerPublicKey.data(), kX25519Size));
    if (!peer) {
        ERR_clear_error();
        return std::nullopt;
    }
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1) throw CryptoError("X25519");
    std::array<uint8_t, kX25519Size> shared{};
    size_t length = shared.size();
    // OpenSSL itself refuses a low-order peer (its result would be all zero).
    bool derived = EVP_PKEY_derive_set_peer_ex(ctx.get(), peer.get(), 0) == 1 &&
                   EVP_PKEY_derive(ctx.get(), shared.data(), &length) == 1 && length == shared.size();
    static constexpr std::array<uint8_t, kX25519Size> kZero{};
    std::optional<SecretKey> result;
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the comparison does not
    // reveal anything about the secret through timing.
    if (derived && CRYPTO_memcmp(shared.data(), kZero.data(), shared.size()) != 0) result.emplace(shared);
    // The local copy is wiped whether or not a result was made from it.
    OPENSSL_cleanse(shared.data(), shared.size());
    if (!result) ERR_clear_error();
    return result;
}

}  // namespace quarn::crypto
