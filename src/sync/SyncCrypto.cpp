/*
 * Derives purpose-bound keys and identifiers from the account key, seals and opens records and the
 * wrapped account key, and turns recovery kits into typed text and back. Every derived key comes
 * from a secret and a label, so different labels separate the uses of one secret. Sealing and
 * opening share one box layout; collection, identifier and version, or the associated text, are
 * authenticated but not stored in the box, so the caller must supply the same values both ways. No
 * function keeps state between calls.
 */
#include "sync/SyncCrypto.hpp"

#include "base/Text.hpp"
#include "sync/Crypto.hpp"
#include "sync/CryptoError.hpp"
#include "sync/SyncLabels.hpp"

#include <openssl/crypto.h>

#include <cstdio>

namespace quarn::SyncCrypto {

namespace {

// The size of a box around an empty plaintext, and so the shortest input openBox accepts: 12 + 16
// = 28 bytes for ChaCha20-Poly1305.
constexpr size_t kBoxOverhead = crypto::kNonceSize + crypto::kTagSize;
constexpr size_t kMaxUserIDBytes = 255;
constexpr size_t kRecoveryGroupSize = 4;

// The span borrows the text, which must outlive it; a temporary passed here lasts until the end of
// the full expression.
std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Combined box: nonce, ciphertext, tag.
Bytes sealBox(const SecretKey& key, std::span<const uint8_t> aad, std::span<const uint8_t> plaintext) {
    // Each box needs a fresh nonce, because repeating one under the same key would reveal
    // relations between the plaintexts. It goes in front of the ciphertext, where openBox reads it
    // back.
    crypto::Nonce nonce;
    crypto::randomBytes(nonce);
    Bytes box(nonce.begin(), nonce.end());
    Bytes sealed = crypto::chachaSeal(key, nonce, aad, plaintext);
    box.insert(box.end(), sealed.begin(), sealed.end());
    return box;
}

// Decodes and opens a base64 box: `malformed` before any key is used,
// `wrongKey` when it does not authenticate.
std::expected<Bytes, Failure> openBox(const SecretKey& key, std::span<const uint8_t> aad, std::string_view text) {
    auto box = base64::decode(text);
    // The length check must come before `first` and `subspan`, which have undefined behaviour on a
    // box shorter than the nonce.
    if (!box || box->size() < kBoxOverhead) return std::unexpected(Failure::malformed);
    auto nonce = std::span<const uint8_t>(*box).first<crypto::kNonceSize>();
    auto opened = crypto::chachaOpen(key, nonce, aad, std::span<const uint8_t>(*box).subspan(crypto::kNonceSize));
    if (!opened) return std::unexpected(Failure::wrongKey);
    return std::move(*opened);
}

// The collection enters through the label, so a record copied into another collection fails on the
// key as well as on the associated data.
SecretKey recordKey(const SecretKey& accountKey, std::string_view collection) {
    std::string label;
    label.reserve(sync_labels::kRecordEncryptionPrefix.size() + collection.size());
    label.append(sync_labels::kRecordEncryptionPrefix).append(collection);
    return deriveKey(accountKey, label);
}

}  // namespace

SecretKey deriveKey(const SecretKey& inputKey, std::string_view label) {
    // The callback writes into the span it is handed, so no separate buffer with the derived bytes
    // arises here.
    return SecretKey::generate(
        [&](std::span<uint8_t, SecretKey::kSize> out) { crypto::hkdf(inputKey.bytes(), {}, bytesOf(label), out); });
}

std::string keyProof(const SecretKey& accountKey) {
    return base64::encode(deriveKey(accountKey, sync_labels::kProof).bytes());
}

std::string keyCheck(const SecretKey& accountKey) {
    // The hash covers the 44 base64 characters, not the 32 bytes behind them; hashing the decoded
    // bytes would give a different check.
    auto digest = crypto::sha256(bytesOf(keyProof(accountKey)));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string check;
    check.reserve(2 * digest.size());
    for (uint8_t b : digest) {
        check += kHex[b >> 4];
        check += kHex[b & 0x0f];
    }
    return check;
}

std::string recordIdentifier(std::string_view recordKey, std::string_view collection, const SecretKey& accountKey) {
    // The MAC is deterministic, so the same record gets the same identifier on every device
    // holding the account key, while nobody without that key can recompute it.
    SecretKey macKey = deriveKey(accountKey, sync_labels::kRecordIdentifier);
    Bytes message;
    message.reserve(collection.size() + 1 + recordKey.size());
    message.insert(message.end(), collection.begin(), collection.end());
    message.push_back(0x00);  // keeps "ab" + "c" apart from "a" + "bc"
    message.insert(message.end(), recordKey.begin(), recordKey.end());
    auto mac = crypto::hmacSha256(macKey.bytes(), message);
    // 18 bytes are a multiple of three, so they fill 18 * 8 / 6 = 24 characters without padding.
    // The loop below swaps in the URL alphabet; the erase matters once the length is no longer a
    // multiple of three.
    std::string identifier = base64::encode(std::span<const uint8_t>(mac).first(18));
    for (char& c : identifier) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    std::erase(identifier, '=');
    return identifier;
}

// Order and separators are part of the stored format: changing them would make existing records
// fail to open. Collection "notes", identifier "abc" and version 1 give "notes|abc|1".
Bytes recordAAD(std::string_view collection, std::string_view identifier, int64_t keyVersion) {
    std::string aad;
    aad.append(collection).append("|").append(identifier).append("|").append(std::to_string(keyVersion));
    return Bytes(aad.begin(), aad.end());
}

std::string sealRecord(const SecretKey& accountKey, std::string_view collection, std::string_view identifier,
                       int64_t keyVersion, std::string_view clearText) {
    return base64::encode(
        sealBox(recordKey(accountKey, collection), recordAAD(collection, identifier, keyVersion), bytesOf(clearText)));
}

std::expected<std::string, Failure> openRecord(const SecretKey& accountKey, std::string_view collection,
                                               std::string_view identifier, int64_t keyVersion,
                                               std::string_view payload) {
    auto opened = openBox(recordKey(accountKey, collection), recordAAD(collection, identifier, keyVersion), payload);
    if (!opened) return std::unexpected(opened.error());
    // The clear text comes back byte for byte; whether it is UTF-8 or JSON is not checked here.
    return std::string(opened->begin(), opened->end());
}

std::string wrapAccountKey(const SecretKey& accountKey, std::string_view associatedText,
                           const SecretKey& recoverySecret) {
    SecretKey keyEncryptionKey = deriveKey(recoverySecret, sync_labels::kRecoveryKeyEncryption);
    return base64::encode(sealBox(keyEncryptionKey, bytesOf(associatedText), accountKey.bytes()));
}

std::expected<SecretKey, Failure> unwrapAccountKey(std::string_view wrapped, std::string_view associatedText,
                                                   const SecretKey& recoverySecret) {
    SecretKey keyEncryptionKey = deriveKey(recoverySecret, sync_labels::kRecoveryKeyEncryption);
    auto opened = openBox(keyEncryptionKey, bytesOf(associatedText), wrapped);
    if (!opened) return std::unexpected(opened.error());
    // Moved, not copied, so the opened key bytes do not stay behind in a second buffer.
    crypto::WipedBytes key{std::move(*opened)};
    auto accountKey = SecretKey::fromBytes(key.bytes);
    if (!accountKey) return std::unexpected(Failure::wrongKey);
    return *accountKey;
}

RecoveryKit newRecoveryKit(std::string userID) { return RecoveryKit{std::move(userID), SecretKey::random()}; }

std::expected<std::string, Failure> recoveryKeyText(const RecoveryKit& kit) {
    // The length field is one byte; user ids come from the backend, so a longer
    // one is refused rather than cut.
    if (kit.userID.size() > kMaxUserIDBytes) return std::unexpected(Failure::unsupported);
    crypto::WipedBytes payload;
    // Length byte, user id, secret. A 36-byte user id gives 1 + 36 + 32 = 69 bytes, hence 111
    // base32 characters in 28 groups, the last one of three characters.
    payload.bytes.reserve(1 + kit.userID.size() + SecretKey::kSize);
    payload.bytes.push_back(static_cast<uint8_t>(kit.userID.size()));
    payload.bytes.insert(payload.bytes.end(), kit.userID.begin(), kit.userID.end());
    payload.bytes.insert(payload.bytes.end(), kit.secret.bytes().begin(), kit.secret.bytes().end());
    std::string encoded = base32Encode(payload.bytes);

    std::string text(kRecoveryKeyPrefix);
    // Room for every group's dash, including a short last group. Growing step by step would leave
    // copies of the secret text in freed memory.
    text.reserve(text.size() + encoded.size() + encoded.size() / kRecoveryGroupSize + 1);
    for (size_t i = 0; i < encoded.size(); i += kRecoveryGroupSize) {
        text += '-';
        text.append(encoded, i, kRecoveryGroupSize);
    }
    // This text contains the secret too. OPENSSL_cleanse is used because the compiler may drop an
    // ordinary fill of memory that is about to be freed.
    OPENSSL_cleanse(encoded.data(), encoded.size());
    // Never show a text that cannot be typed back (an empty or ill-formed user id).
    auto parsed = parseRecoveryKey(text);
    if (!parsed || *parsed != kit) {
        OPENSSL_cleanse(text.data(), text.size());
        return std::unexpected(Failure::unsupported);
    }
    return text;
}

std::optional<RecoveryKit> parseRecoveryKey(std::string_view text) {
    // With case and separators gone, "qrn1-abcd" becomes "QRN1ABCD" and the prefix can be cut by
    // length. That must happen before decoding, as the digit 1 is not in the base32 alphabet.
    std::string kept = text::lettersAndNumbers(text::toUpper(text));
    std::optional<RecoveryKit> kit;
    if (kept.starts_with(kRecoveryKeyPrefix)) {
        if (auto decoded = base32Decode(std::string_view(kept).substr(kRecoveryKeyPrefix.size()))) {
            crypto::WipedBytes bytes{std::move(*decoded)};
            const Bytes& b = bytes.bytes;
            // At least 34 bytes: length, one byte of user id, 32 of secret. The size test comes
            // first, so reading b[0] is valid and the subtraction cannot wrap; the exact match
            // then refuses cut or extended texts.
            if (b.size() >= 1 + 1 + SecretKey::kSize && b[0] == b.size() - 1 - SecretKey::kSize) {
                std::string userID(b.begin() + 1, b.end() - SecretKey::kSize);
                if (text::isValidUtf8(userID))
                    kit.emplace(RecoveryKit{std::move(userID),
                                            SecretKey(std::span<const uint8_t>(b).last<SecretKey::kSize>())});
            }
        }
    }
    OPENSSL_cleanse(kept.data(), kept.size());
    return kit;
}

std::string approvalCode(std::string_view text) {
    // Six digits are what people compare comfortably, not a cryptographic
    // binding: a malicious backend could search for a device key of its own
    // with the same code. The code only has to match across devices.
    std::string message(sync_labels::kApproval);
    message.append(text);
    auto digest = crypto::sha256(bytesOf(message));
    // The first four digest bytes, read as a big-endian number: 00 0f 42 41 is 1000001, which the
    // modulo turns into 1 and the format into "000 001".
    uint32_t n = static_cast<uint32_t>(digest[0]) << 24 | static_cast<uint32_t>(digest[1]) << 16 |
                 static_cast<uint32_t>(digest[2]) << 8 | static_cast<uint32_t>(digest[3]);
    n %= 1'000'000;
    char code[8];
    std::snprintf(code, sizeof code, "%03u %03u", n / 1000, n % 1000);
    return code;
}

// HPKE mixes the info into its key schedule, so both sides must pass the two texts in the same
// order or the envelope does not open.
Bytes envelopeInfo(std::string_view first, std::string_view second) {
    std::string info(sync_labels::kHandoverEnvelope);
    info.append(first).append("|").append(second);
    return Bytes(info.begin(), info.end());
}

const Hpke::Suite& hpkeSuite() { return Hpke::kSuite; }

std::string base32Encode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    uint32_t buffer = 0;
    int bits = 0;
    for (uint8_t b : bytes) {
        buffer = (buffer << 8 | b) & 0xfff;  // at most 4 + 8 bits are ever pending
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += kBase32Alphabet[(buffer >> bits) & 0x1f];
        }
    }
    // Leftover bits move to the top of a last character and zeros fill the rest: the byte 0xff
    // gives 11111 and 11100, written "74".
    if (bits > 0) out += kBase32Alphabet[(buffer << (5 - bits)) & 0x1f];
    return out;
}

std::optional<Bytes> base32Decode(std::string_view text) {
    Bytes out;
    // Rounded down to whole bytes (111 characters hold 69), so the pushes below do not reallocate.
    out.reserve(text.size() * 5 / 8);
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        auto index = kBase32Alphabet.find(c);
        if (index == std::string_view::npos) {
            // What was decoded so far may be part of a recovery secret, so it is wiped before the
            // text is refused.
            OPENSSL_cleanse(out.data(), out.size());
            return std::nullopt;
        }
        buffer = (buffer << 5 | static_cast<uint32_t>(index)) & 0x1fff;  // at most 7 + 5 bits are pending
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    // Up to seven pending bits are ignored whatever their value, so "74" and "75" both decode to
    // 0xff.
    return out;
}

}  // namespace quarn::SyncCrypto
