/*
 * Checks the cryptographic primitives and text encodings used by sync against published test
 * vectors, and the refusals that callers depend on. Vectors are hex or plain text, turned into
 * bytes by small helpers before each call. Besides matching known results, the tests make sure
 * that altered boxes, wrong keys and unusable peer keys give no value.
 */
#include "sync/Crypto.hpp"
#include "sync/SyncCrypto.hpp"

#include "support/sync/SecretPrinters.hpp"
#include "sync/PublishedVectors.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using test::vectors::ascii;
using test::vectors::hex;

// Copies a result of whatever container type into Bytes, so that it can be compared with a decoded
// vector.
template <typename Container>
Bytes bytesOf(const Container& c) {
    return Bytes(c.begin(), c.end());
}

SecretKey keyFromHex(std::string_view text) { return SecretKey::fromBytes(hex(text)).value(); }

TEST(Crypto, HkdfMatchesRfc5869) {
    for (const auto& c : test::vectors::kHkdf) {
        // The size of the output buffer tells HKDF how many bytes to produce, so it is set from
        // the vector first.
        Bytes okm(c.length);
        crypto::hkdf(hex(c.ikm), hex(c.salt), hex(c.info), okm);
        EXPECT_EQ(okm, hex(c.okm)) << c.name;

        // The two halves are also run apart. If only the combined call fails, the fault lies in
        // how it joins them.
        SecretKey prk = crypto::hkdfExtract(hex(c.salt), hex(c.ikm));
        EXPECT_EQ(bytesOf(prk.bytes()), hex(c.prk)) << c.name;
        Bytes expanded(c.length);
        crypto::hkdfExpand(prk.bytes(), hex(c.info), expanded);
        EXPECT_EQ(expanded, hex(c.okm)) << c.name;
    }
}

TEST(Crypto, DerivedKeyIsHkdfWithoutSaltAndTheLabelAsInfo) {
    // An absent salt is 32 zero bytes (RFC 5869); the label's bytes are the info.
    SecretKey input = keyFromHex("000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0");
    Bytes expected(32);
    crypto::hkdf(input.bytes(), Bytes(32, 0), ascii("some label"), expected);
    EXPECT_EQ(bytesOf(SyncCrypto::deriveKey(input, "some label").bytes()), expected);
    // One more character in the label must give an unrelated key, which lets one input key serve
    // several purposes.
    EXPECT_FALSE(SyncCrypto::deriveKey(input, "some label") == SyncCrypto::deriveKey(input, "some label2"));
}

TEST(Crypto, HmacSha256MatchesRfc4231) {
    for (const auto& c : test::vectors::kHmacSha256) {
        auto mac = crypto::hmacSha256(hex(c.key), hex(c.data));
        Bytes expected = hex(c.mac);
        // Only as many leading bytes as the vector lists are compared, because RFC 4231 includes a
        // case whose output is truncated to 16 of the 32 bytes.
        EXPECT_EQ(Bytes(mac.begin(), mac.begin() + static_cast<ptrdiff_t>(expected.size())), expected) << c.name;
    }
}

TEST(Crypto, ChaCha20Poly1305MatchesRfc8439) {
    namespace v = test::vectors::chacha20poly1305;
    SecretKey key = keyFromHex(v::kKey);
    Bytes nonceBytes = hex(v::kNonce);
    crypto::Nonce nonce;
    std::copy(nonceBytes.begin(), nonceBytes.end(), nonce.begin());
    // A sealed box is the ciphertext followed directly by its tag, in one buffer.
    Bytes sealed = hex(std::string(v::kCiphertext) + std::string(v::kTag));

    EXPECT_EQ(crypto::chachaSeal(key, nonce, hex(v::kAad), ascii(v::kPlaintext)), sealed);
    EXPECT_EQ(crypto::chachaOpen(key, nonce, hex(v::kAad), sealed), ascii(v::kPlaintext));

    // Any change to the box, its associated data or its key fails to open.
    for (size_t at : {size_t{0}, sealed.size() / 2, sealed.size() - crypto::kTagSize, sealed.size() - 1}) {
        // Each round starts from an intact copy, so exactly one bit differs. The positions cover
        // the first byte, the middle, the first byte of the tag and the last.
        Bytes altered = sealed;
        altered[at] ^= 0x01;
        EXPECT_EQ(crypto::chachaOpen(key, nonce, hex(v::kAad), altered), std::nullopt) << "byte " << at;
    }
    EXPECT_EQ(crypto::chachaOpen(key, nonce, {}, sealed), std::nullopt);
    EXPECT_EQ(crypto::chachaOpen(SecretKey::random(), nonce, hex(v::kAad), sealed), std::nullopt);
    // One byte too short to hold even a tag. It has to be refused before the ciphertext length is
    // worked out, as that would fall below zero.
    EXPECT_EQ(crypto::chachaOpen(key, nonce, hex(v::kAad), std::span(sealed).first(crypto::kTagSize - 1)),
              std::nullopt);

    // An empty message is a tag alone, and opens to nothing.
    Bytes tagOnly = crypto::chachaSeal(key, nonce, {}, {});
    EXPECT_EQ(tagOnly.size(), crypto::kTagSize);
    // An empty result is a success and differs from nullopt, which means the box did not open.
    EXPECT_EQ(crypto::chachaOpen(key, nonce, {}, tagOnly), Bytes{});
}

TEST(Crypto, X25519MatchesRfc7748) {
    namespace v = test::vectors::x25519;
    SecretKey alice = keyFromHex(v::kAlicePrivate);
    SecretKey bob = keyFromHex(v::kBobPrivate);
    EXPECT_EQ(bytesOf(crypto::x25519PublicKey(alice)), hex(v::kAlicePublic));
    EXPECT_EQ(bytesOf(crypto::x25519PublicKey(bob)), hex(v::kBobPublic));

    // Each side combines its own private key with the other's public key, and both must reach the
    // same shared secret.
    auto aliceShared = crypto::x25519(alice, hex(v::kBobPublic));
    auto bobShared = crypto::x25519(bob, hex(v::kAlicePublic));
    // Stops the test here if either exchange was refused, since the lines below dereference both
    // results.
    ASSERT_TRUE(aliceShared && bobShared);
    EXPECT_EQ(bytesOf(aliceShared->bytes()), hex(v::kShared));
    EXPECT_EQ(bytesOf(bobShared->bytes()), hex(v::kShared));
}

TEST(Crypto, X25519RefusesLowOrderAndMisSizedPeerKeys) {
    SecretKey own = keyFromHex(test::vectors::x25519::kAlicePrivate);
    const std::string_view lowOrder[] = {
        "0000000000000000000000000000000000000000000000000000000000000000",  // 0
        "0100000000000000000000000000000000000000000000000000000000000000",  // 1
        "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",  // order 8
        "5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157",  // order 8
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p - 1
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p, which is 0
    };
    // X25519 clamps the private key to a multiple of 8, so a point whose order divides 8 gives an
    // all-zero secret for every private key. Such a secret would be known to anyone, so the
    // exchange returns nothing.
    for (auto point : lowOrder) EXPECT_EQ(crypto::x25519(own, hex(point)), std::nullopt) << point;

    Bytes good = hex(test::vectors::x25519::kBobPublic);
    // A peer key must be exactly 32 bytes: 31 are refused, and so are 33 although the first 32
    // form a valid key.
    EXPECT_EQ(crypto::x25519(own, std::span(good).first(31)), std::nullopt);
    good.push_back(0);
    EXPECT_EQ(crypto::x25519(own, good), std::nullopt);
}

TEST(Crypto, Base32AndBase64MatchRfc4648) {
    // Both directions are compared with the published text. A round trip alone would miss a
    // mistake shared by encoder and decoder.
    for (const auto& c : test::vectors::kEncodings) {
        EXPECT_EQ(SyncCrypto::base32Encode(ascii(c.plain)), c.base32) << c.plain;
        EXPECT_EQ(SyncCrypto::base32Decode(c.base32), ascii(c.plain)) << c.plain;
        EXPECT_EQ(base64::encode(ascii(c.plain)), c.base64) << c.plain;
        EXPECT_EQ(base64::decode(c.base64), ascii(c.plain)) << c.plain;
    }
}

TEST(Crypto, Sha256OfKnownTexts) {
    // FIPS 180-2 examples.
    EXPECT_EQ(bytesOf(crypto::sha256(ascii("abc"))),
              hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(bytesOf(crypto::sha256({})), hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

}  // namespace
}  // namespace quarn
