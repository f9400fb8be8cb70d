/*
 * Checks HPKE sealing first against the RFC 9180 vectors, then by round trips and refusals with
 * fresh keys. The vector test fixes the ephemeral key through HpkeTestAccess, so the intermediate
 * values can be compared, while the others use only the public seal and open. A sealed message is
 * one byte string, the encapsulated key followed by ciphertext and tag. Both sides must supply the
 * same info and additional data, or opening fails.
 */
#include "sync/Hpke.hpp"
#include "sync/SyncCrypto.hpp"

#include "support/sync/HpkeTestAccess.hpp"
#include "support/sync/SecretPrinters.hpp"
#include "sync/PublishedVectors.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using test::vectors::ascii;
using test::vectors::hex;

// hex() throws on malformed text and value() on any length but 32 bytes, so a mistyped vector ends
// the test with an exception.
SecretKey keyFromHex(std::string_view text) { return SecretKey::fromBytes(hex(text)).value(); }

// Public keys come as fixed-size arrays; copying them into Bytes lets them compare with what hex()
// returns.
template <typename Container>
Bytes bytesOf(const Container& c) {
    return Bytes(c.begin(), c.end());
}

TEST(Hpke, BaseModeMatchesRfc9180) {
    namespace v = test::vectors::hpke;
    SecretKey recipient = keyFromHex(v::kSkRm);
    SecretKey ephemeral = keyFromHex(v::kSkEm);
    EXPECT_EQ(bytesOf(Hpke::publicKey(recipient)), hex(v::kPkRm));
    EXPECT_EQ(bytesOf(Hpke::publicKey(ephemeral)), hex(v::kPkEm));

    // Passing the ephemeral key in place of a random one makes the key schedule repeatable.
    auto sender = HpkeTestAccess::setUpSender(hex(v::kPkRm), hex(v::kInfo), ephemeral);
    ASSERT_TRUE(sender.has_value());
    EXPECT_EQ(sender->enc, hex(v::kEnc));
    EXPECT_EQ(sender->sharedSecret, hex(v::kSharedSecret));
    EXPECT_EQ(sender->key, hex(v::kKey));
    EXPECT_EQ(sender->baseNonce, hex(v::kBaseNonce));

    // 32 bytes of encapsulated key, then 45 of ciphertext and tag for the 29-byte plaintext: 77 in
    // all.
    Bytes expected = hex(std::string(v::kEnc) + std::string(v::kCiphertext));
    auto sealed = HpkeTestAccess::sealWith(ephemeral, hex(v::kPkRm), hex(v::kInfo), hex(v::kAad), hex(v::kPlaintext));
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(*sealed, expected);

    // The recipient needs no separate encapsulated key, since open takes it from the front of the
    // message.
    auto opened = Hpke::open(recipient, hex(v::kInfo), hex(v::kAad), expected);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, hex(v::kPlaintext));
}

TEST(Hpke, SuiteIsX25519HkdfSha256ChaCha20Poly1305) {
    // In the order KEM, KDF, AEAD. HPKE mixes these identifiers into its key derivation, so
    // messages sealed under another suite do not open.
    EXPECT_EQ(SyncCrypto::hpkeSuite(), (Hpke::Suite{0x0020, 0x0001, 0x0003}));
}

struct Pair {
    SecretKey privateKey = Hpke::newPrivateKey();
    // Computed from the member above, so privateKey must stay declared first.
    std::array<uint8_t, 32> publicKey = Hpke::publicKey(privateKey);
};

TEST(Hpke, SealsAndOpensOnlyForTheRightRecipientInfoAndData) {
    Pair recipient, other;
    Bytes info = ascii("info"), aad = ascii("aad"), plaintext = ascii("the account key, say");
    auto sealed = Hpke::seal(recipient.publicKey, info, aad, plaintext);
    ASSERT_TRUE(sealed.has_value());
    // For this 20-byte plaintext, 32 + 20 + 16 = 68 bytes.
    EXPECT_EQ(sealed->size(), Hpke::kEncapsulatedKeySize + plaintext.size() + Hpke::kTagSize);

    auto opened = Hpke::open(recipient.privateKey, info, aad, *sealed);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, plaintext);

    // A fresh ephemeral key each time.
    auto again = Hpke::seal(recipient.publicKey, info, aad, plaintext);
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(Bytes(sealed->begin(), sealed->begin() + 32), Bytes(again->begin(), again->begin() + 32));

    // Gives nullopt when open succeeds, so an unexpected success also fails the comparisons below.
    auto failure = [&](const SecretKey& key, const Bytes& i, const Bytes& a, const Bytes& s) {
        auto result = Hpke::open(key, i, a, s);
        return result ? std::nullopt : std::optional(result.error());
    };
    EXPECT_EQ(failure(other.privateKey, info, aad, *sealed), Hpke::Failure::openFailed);
    EXPECT_EQ(failure(recipient.privateKey, ascii("info2"), aad, *sealed), Hpke::Failure::openFailed);
    EXPECT_EQ(failure(recipient.privateKey, info, ascii("aad2"), *sealed), Hpke::Failure::openFailed);
    EXPECT_EQ(failure(recipient.privateKey, info, aad, Bytes(sealed->begin(), sealed->end() - 1)),
              Hpke::Failure::openFailed);
    // Both ends of the encapsulated key, the first ciphertext byte and the last tag byte. At 31
    // the flip hits a bit that X25519 ignores in a public key; opening still fails because HPKE
    // also derives the shared secret from the encapsulated key's bytes.
    for (size_t at : {size_t{0}, size_t{31}, size_t{32}, sealed->size() - 1}) {
        Bytes flipped = *sealed;
        flipped[at] ^= 0x80;
        EXPECT_TRUE(failure(recipient.privateKey, info, aad, flipped).has_value()) << "byte " << at;
    }
    // 47 bytes, one less than the sealed form of an empty plaintext.
    EXPECT_EQ(failure(recipient.privateKey, info, aad, Bytes(Hpke::kEncapsulatedKeySize + Hpke::kTagSize - 1, 1)),
              Hpke::Failure::openFailed);
}

TEST(Hpke, RefusesLowOrderAndMisSizedKeys) {
    Pair recipient;
    // X25519 with a low-order point gives an all-zero result whatever the private key, so such a
    // secret would protect nothing.
    Bytes lowOrder = hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
    auto sealToLowOrder = Hpke::seal(lowOrder, {}, {}, ascii("x"));
    ASSERT_FALSE(sealToLowOrder.has_value());
    EXPECT_EQ(sealToLowOrder.error(), Hpke::Failure::zeroSharedSecret);
    auto sealToZero = Hpke::seal(Bytes(32, 0), {}, {}, ascii("x"));
    ASSERT_FALSE(sealToZero.has_value());
    EXPECT_EQ(sealToZero.error(), Hpke::Failure::zeroSharedSecret);

    // A message whose encapsulated key is a low-order point.
    Bytes forged = lowOrder;
    // 72 bytes is past the 48-byte minimum, so the refusal comes from the key agreement and not
    // from the length.
    forged.resize(lowOrder.size() + 40, 7);
    auto openForged = Hpke::open(recipient.privateKey, {}, {}, forged);
    ASSERT_FALSE(openForged.has_value());
    EXPECT_EQ(openForged.error(), Hpke::Failure::zeroSharedSecret);

    for (size_t size : {size_t{0}, size_t{31}, size_t{33}}) {
        Bytes key(recipient.publicKey.begin(), recipient.publicKey.end());
        // Empties the key, cuts one byte off or appends one.
        key.resize(size, 1);
        auto result = Hpke::seal(key, {}, {}, ascii("x"));
        ASSERT_FALSE(result.has_value()) << size;
        EXPECT_EQ(result.error(), Hpke::Failure::invalidPublicKey) << size;
    }
}

TEST(Hpke, KeyHandOverEnvelopeHoldsTheAccountKeyForOneDevice) {
    Pair device;
    SecretKey accountKey = SecretKey::random();
    Bytes info = SyncCrypto::envelopeInfo("user-1", "device-A");
    auto sealed = Hpke::seal(device.publicKey, info, {}, accountKey.bytes());
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->size(), 80u);
    // 80 bytes make 26 full groups of three and a rest of two, so 27 groups of four characters.
    EXPECT_EQ(base64::encode(*sealed).size(), 108u);

    auto opened = Hpke::open(device.privateKey, info, {}, *sealed);
    ASSERT_TRUE(opened.has_value());
    // An empty result from fromBytes compares unequal to a key, so a wrong length fails here too.
    EXPECT_TRUE(SecretKey::fromBytes(*opened) == accountKey);
    // Sealed for device A, it does not open as device B's, nor for another user.
    EXPECT_FALSE(Hpke::open(device.privateKey, SyncCrypto::envelopeInfo("user-1", "device-B"), {}, *sealed));
    EXPECT_FALSE(Hpke::open(device.privateKey, SyncCrypto::envelopeInfo("user-2", "device-A"), {}, *sealed));
}

}  // namespace
}  // namespace quarn
