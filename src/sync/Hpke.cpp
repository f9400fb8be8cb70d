/*
 * Encrypts one message to an X25519 public key and decrypts it with the matching private key. Both
 * directions meet in the same derivation: a Diffie-Hellman result goes through extractAndExpand to
 * a shared secret, and keySchedule turns that and the caller's info into an AEAD key and nonce.
 * sealWith and open add only the message layout and the AEAD call. Nothing is kept between calls,
 * and the two sides agree only if they feed identical bytes, in identical order, to the labelled
 * steps.
 */
#include "sync/Hpke.hpp"

#include <string_view>

namespace quarn {

namespace {

constexpr std::string_view kVersionLabel = "HPKE-v1";
constexpr uint8_t kModeBase = 0x00;
constexpr size_t kSecretSize = 32;  // Nsecret, Nk and Nh of this suite

using SuiteID = std::array<uint8_t, 10>;

// "KEM" || kem_id
constexpr std::array<uint8_t, 5> kKemSuiteID{'K', 'E', 'M', Hpke::kSuite.kem >> 8, Hpke::kSuite.kem & 0xff};
// "HPKE" || kem_id || kdf_id || aead_id
constexpr SuiteID kHpkeSuiteID{'H',
                               'P',
                               'K',
                               'E',
                               Hpke::kSuite.kem >> 8,
                               Hpke::kSuite.kem & 0xff,
                               Hpke::kSuite.kdf >> 8,
                               Hpke::kSuite.kdf & 0xff,
                               Hpke::kSuite.aead >> 8,
                               Hpke::kSuite.aead & 0xff};

void append(Bytes& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
// A view made from a literal leaves out its terminating NUL, so only the label's own characters
// enter the derivation.
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// LabeledExtract(salt, label, ikm) = Extract(salt, "HPKE-v1" || suite_id || label || ikm)
SecretKey labeledExtract(std::span<const uint8_t> suiteID, std::span<const uint8_t> salt, std::string_view label,
                         std::span<const uint8_t> ikm) {
    crypto::WipedBytes labeled;  // may hold a shared secret
    // Exact total, so the appends below fill one allocation; for "eae_prk" with a 32-byte dh that
    // is 7 + 5 + 7 + 32 = 51 bytes.
    labeled.bytes.reserve(kVersionLabel.size() + suiteID.size() + label.size() + ikm.size());
    append(labeled.bytes, kVersionLabel);
    append(labeled.bytes, suiteID);
    append(labeled.bytes, label);
    append(labeled.bytes, ikm);
    return crypto::hkdfExtract(salt, labeled.bytes);
}

// LabeledExpand(prk, label, info, L) = Expand(prk, I2OSP(L, 2) || "HPKE-v1" || suite_id || label || info, L)
void labeledExpand(std::span<const uint8_t> suiteID, const SecretKey& prk, std::string_view label,
                   std::span<const uint8_t> info, std::span<uint8_t> out) {
    // The length goes first, high byte first: a 32-byte output gives 0x00 0x20. Binding it means
    // that asking for another length changes the whole output, not just where it is cut.
    Bytes labeled{static_cast<uint8_t>(out.size() >> 8), static_cast<uint8_t>(out.size() & 0xff)};
    labeled.reserve(2 + kVersionLabel.size() + suiteID.size() + label.size() + info.size());
    append(labeled, kVersionLabel);
    append(labeled, suiteID);
    append(labeled, label);
    append(labeled, info);
    crypto::hkdfExpand(prk.bytes(), labeled, out);
}

// DHKEM's ExtractAndExpand(dh, kem_context).
SecretKey extractAndExpand(const SecretKey& dh, std::span<const uint8_t> kemContext) {
    // The KEM suite id, not the HPKE one, keeps these outputs apart from those of keySchedule.
    SecretKey eaePrk = labeledExtract(kKemSuiteID, {}, "eae_prk", dh.bytes());
    return SecretKey::generate([&](std::span<uint8_t, kSecretSize> out) {
        labeledExpand(kKemSuiteID, eaePrk, "shared_secret", kemContext, out);
    });
}

// Order matters: encapsulated key, then recipient key, whichever side is computing. This ties the
// shared secret to both public keys.
Bytes kemContext(std::span<const uint8_t> enc, std::span<const uint8_t> recipientPublicKey) {
    Bytes context(enc.begin(), enc.end());
    append(context, recipientPublicKey);
    return context;
}

struct Schedule {
    SecretKey key;
    crypto::Nonce baseNonce;
};

// KeySchedule for mode_base: no pre-shared key, so psk and psk_id are empty.
Schedule keySchedule(const SecretKey& sharedSecret, std::span<const uint8_t> info) {
    SecretKey pskIDHash = labeledExtract(kHpkeSuiteID, {}, "psk_id_hash", {});
    SecretKey infoHash = labeledExtract(kHpkeSuiteID, {}, "info_hash", info);
    // Grows to 65 bytes: the mode byte, then two 32-byte hashes. The psk_id hash is computed even
    // though its input is empty, because it still takes its place here.
    Bytes scheduleContext{kModeBase};
    append(scheduleContext, pskIDHash.bytes());
    append(scheduleContext, infoHash.bytes());
    // The shared secret enters as the salt; the input key material is the pre-shared key, empty
    // here.
    SecretKey secret = labeledExtract(kHpkeSuiteID, sharedSecret.bytes(), "secret", {});
    SecretKey key = SecretKey::generate([&](std::span<uint8_t, kSecretSize> out) {
        labeledExpand(kHpkeSuiteID, secret, "key", scheduleContext, out);
    });
    crypto::Nonce baseNonce;
    // Same secret and context as the key; only the label and the requested length set the nonce
    // apart.
    labeledExpand(kHpkeSuiteID, secret, "base_nonce", scheduleContext, baseNonce);
    return {key, baseNonce};
}

}  // namespace

std::expected<Hpke::Context, Hpke::Failure> Hpke::setUpSender(std::span<const uint8_t> recipientPublicKey,
                                                             std::span<const uint8_t> info,
                                                             const SecretKey& ephemeralPrivateKey) {
    if (recipientPublicKey.size() != kPublicKeySize) return std::unexpected(Failure::invalidPublicKey);
    auto dh = crypto::x25519(ephemeralPrivateKey, recipientPublicKey);
    if (!dh) return std::unexpected(Failure::zeroSharedSecret);
    auto ephemeralPublicKey = publicKey(ephemeralPrivateKey);
    Bytes enc(ephemeralPublicKey.begin(), ephemeralPublicKey.end());
    SecretKey sharedSecret = extractAndExpand(*dh, kemContext(enc, recipientPublicKey));
    auto schedule = keySchedule(sharedSecret, info);
    return Context{std::move(enc), sharedSecret, schedule.key, schedule.baseNonce};
}

std::expected<Hpke::Context, Hpke::Failure> Hpke::setUpRecipient(std::span<const uint8_t> enc,
                                                                const SecretKey& recipientPrivateKey,
                                                                std::span<const uint8_t> info) {
    if (enc.size() != kEncapsulatedKeySize) return std::unexpected(Failure::invalidPublicKey);
    auto dh = crypto::x25519(recipientPrivateKey, enc);
    if (!dh) return std::unexpected(Failure::zeroSharedSecret);
    // The public key is recomputed from the private one, so the context matches the sender's only
    // if the sender used this recipient's key. A mismatch is not noticed here: it yields another
    // key, and the tag check in open then fails.
    SecretKey sharedSecret = extractAndExpand(*dh, kemContext(enc, publicKey(recipientPrivateKey)));
    auto schedule = keySchedule(sharedSecret, info);
    return Context{Bytes(enc.begin(), enc.end()), sharedSecret, schedule.key, schedule.baseNonce};
}

std::expected<Bytes, Hpke::Failure> Hpke::sealWith(const SecretKey& ephemeralPrivateKey,
                                                  std::span<const uint8_t> recipientPublicKey,
                                                  std::span<const uint8_t> info, std::span<const uint8_t> aad,
                                                  std::span<const uint8_t> plaintext) {
    auto context = setUpSender(recipientPublicKey, info, ephemeralPrivateKey);
    if (!context) return std::unexpected(context.error());
    // Sequence number 0: the nonce is the base nonce itself.
    Bytes sealed = std::move(context->enc);
    // A 10-byte plaintext gives 32 + 10 + 16 = 58 bytes, and open splits it at offset 32.
    append(sealed, crypto::chachaSeal(context->key, context->baseNonce, aad, plaintext));
    return sealed;
}

std::expected<Bytes, Hpke::Failure> Hpke::seal(std::span<const uint8_t> recipientPublicKey,
                                              std::span<const uint8_t> info, std::span<const uint8_t> aad,
                                              std::span<const uint8_t> plaintext) {
    // A new ephemeral key for each message is what makes the fixed sequence number acceptable:
    // reusing one with the same recipient and info would repeat both key and nonce.
    return sealWith(newPrivateKey(), recipientPublicKey, info, aad, plaintext);
}

std::expected<Bytes, Hpke::Failure> Hpke::open(const SecretKey& recipientPrivateKey, std::span<const uint8_t> info,
                                              std::span<const uint8_t> aad, std::span<const uint8_t> sealed) {
    // Must come before first(), which is undefined on a shorter span. The shortest message
    // accepted is 48 bytes, a sealed empty plaintext.
    if (sealed.size() < kEncapsulatedKeySize + kTagSize) return std::unexpected(Failure::openFailed);
    auto context = setUpRecipient(sealed.first(kEncapsulatedKeySize), recipientPrivateKey, info);
    if (!context) return std::unexpected(context.error());
    auto plaintext = crypto::chachaOpen(context->key, context->baseNonce, aad, sealed.subspan(kEncapsulatedKeySize));
    if (!plaintext) return std::unexpected(Failure::openFailed);
    return std::move(*plaintext);
}

SecretKey Hpke::newPrivateKey() { return SecretKey::random(); }

std::array<uint8_t, Hpke::kPublicKeySize> Hpke::publicKey(const SecretKey& privateKey) {
    return crypto::x25519PublicKey(privateKey);
}

}  // namespace quarn
