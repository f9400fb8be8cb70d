/*
 * Holds known inputs and results for HKDF, HMAC, ChaCha20-Poly1305, X25519, base32, base64 and
 * HPKE, with two helpers that turn the text into bytes. Families with several cases are tables to
 * loop over, each entry with its own label or plain text; single cases are named constants in a
 * namespace per algorithm. The constants stay text until a test passes them to hex() or ascii(),
 * and choosing the wrong helper gives an exception or wrong bytes. The data is constant and
 * inline, so several test files can include it without clashing definitions.
 */
#pragma once

// Published test vectors, copied from their RFCs. Hex text unless noted.

#include "base/Base64.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

namespace quarn::test::vectors {

// Reads two digits per byte, high digit first: "1c" gives 1 << 4 | 12 = 28. Capitals, spaces and
// prefixes such as 0x throw, and empty text gives no bytes.
inline Bytes hex(std::string_view text) {
    auto nibble = [](char c) -> uint8_t {
        if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
        throw std::invalid_argument("not lower-case hex");
    };
    // Checked before the loop, which reads text[i + 1] and would run past the end on an odd
    // length.
    if (text.size() % 2) throw std::invalid_argument("odd hex length");
    Bytes out;
    for (size_t i = 0; i < text.size(); i += 2) out.push_back(static_cast<uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
    return out;
}

// Copies the characters as they are, without a terminating zero.
inline Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

// RFC 5869, appendix A: test cases 1 to 3 (HKDF-SHA256).
struct HkdfCase {
    // The name is a label for failure messages, while the other strings here and below are hex.
    std::string_view name, ikm, salt, info;
    // Counts output bytes, not hex digits: 42 goes with an okm of 84 digits.
    size_t length;
    std::string_view prk, okm;
};
// HKDF-SHA256 expands in blocks of 32 bytes, and no length here is a multiple of that. 42 needs
// two blocks with 10 bytes kept of the second, 82 needs three with 18 kept of the last, so both
// the chaining and the final cut are exercised.
inline constexpr HkdfCase kHkdf[] = {
    {"basic", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42,
     "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
     "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
    {"longer inputs",
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f"
     "303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f",
     "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f"
     "909192939495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeaf",
     "b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf"
     "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     82, "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
     "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b8"
     "367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
    {"no salt, no info", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "", 42,
     "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
     "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
};

// RFC 4231, section 4: HMAC-SHA-256. Case 5's result is cut to 128 bits.
struct HmacCase {
    // The mac may be shorter than the 32 bytes HMAC-SHA-256 yields, so compare only as many
    // leading bytes as it holds: 16 in case 5, 32 in the others.
    std::string_view name, key, data, mac;
};
// The keys of cases 6 and 7 are longer than SHA-256's 64-byte block. HMAC hashes such a key first,
// a path the shorter keys of the other cases don't reach.
inline constexpr HmacCase kHmacSha256[] = {
    {"case 1", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "4869205468657265",
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {"case 2", "4a656665", "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"case 3", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd",
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    {"case 4", "0102030405060708090a0b0c0d0e0f10111213141516171819",
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd",
     "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    {"case 5 (truncated)", "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c", "546573742057697468205472756e636174696f6e",
     "a3b6167473100ee06e0c796c2955552b"},
    {"case 6", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a65204b6579202d2048617368204b6579204669727374",
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {"case 7", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "5468697320697320612074657374207573696e672061206c6172676572207468616e20626c6f636b2d73697a65206b657920616e642061"
     "206c6172676572207468616e20626c6f636b2d73697a6520646174612e20546865206b6579206e6565647320746f2062652068617368"
     "6564206265666f7265206265696e6720757365642062792074686520484d414320616c676f726974686d2e",
     "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
};

// RFC 8439, section 2.8.2: AEAD_CHACHA20_POLY1305.
namespace chacha20poly1305 {
inline constexpr std::string_view kKey = "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f";
// 12 bytes, the full nonce length the RFC 8439 construction takes.
inline constexpr std::string_view kNonce = "070000004041424344454647";
inline constexpr std::string_view kAad = "50515253c0c1c2c3c4c5c6c7";
// Needs ascii(), unlike the rest of this namespace: hex() would throw at the first letter.
inline constexpr std::string_view kPlaintext =  // ASCII
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";
// As long as the plaintext, because ChaCha20 is a stream cipher and adds no padding. The tag is
// not included.
inline constexpr std::string_view kCiphertext =
    "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
    "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
    "3ff4def08e4b7a9de576d26586cec64b6116";
// Kept apart from the ciphertext, so compare a sealed result that joins the two with kCiphertext
// followed by kTag.
inline constexpr std::string_view kTag = "1ae10b594f09e26a7e902ecbd0600691";
}  // namespace chacha20poly1305

// RFC 7748, section 6.1: X25519.
namespace x25519 {
// Either private key combined with the other side's public key must give kShared, so these values
// check key derivation and agreement in both directions.
inline constexpr std::string_view kAlicePrivate = "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
inline constexpr std::string_view kAlicePublic = "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
inline constexpr std::string_view kBobPrivate = "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb";
inline constexpr std::string_view kBobPublic = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";
// The bare X25519 result, before any hashing; hpke::kSharedSecret, by contrast, has been through
// HKDF.
inline constexpr std::string_view kShared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
}  // namespace x25519

// RFC 4648, section 10 (ASCII input; base32 shown here without its padding).
struct EncodingCase {
    // The plain text goes through ascii(). The base64 column keeps its padding, so an encoder that
    // drops the equals signs won't match it.
    std::string_view plain, base32, base64;
};
// Lengths 0 to 6 reach every remainder of base64's three-byte groups: "fo" leaves two bytes,
// giving three characters and one equals sign. For base32, with groups of five bytes, "foobar" is
// 48 bits and takes ten characters of five bits.
inline constexpr EncodingCase kEncodings[] = {
    {"", "", ""},
    {"f", "MY", "Zg=="},
    {"fo", "MZXQ", "Zm8="},
    {"foo", "MZXW6", "Zm9v"},
    {"foob", "MZXW6YQ", "Zm9vYg=="},
    {"fooba", "MZXW6YTB", "Zm9vYmE="},
    {"foobar", "MZXW6YTBOI", "Zm9vYmFy"},
};

// RFC 9180, appendix A.2.1: DHKEM(X25519, HKDF-SHA256), HKDF-SHA256,
// ChaCha20Poly1305, mode_base.
namespace hpke {
// Enters the key schedule, so sender and recipient must both pass it for kKey and kBaseNonce to
// come out.
inline constexpr std::string_view kInfo = "4f6465206f6e2061204772656369616e2055726e";
// A sender normally draws this key at random for each message; the results below hold only when it
// is fixed to this value.
inline constexpr std::string_view kSkEm = "f4ec9b33b792c372c1d2c2063507b684ef925b8c75a42dbcbf57d63ccd381600";
inline constexpr std::string_view kPkEm = "1afa08d3dec047a643885163f1180476fa7ddb54c6a8029ea33f95796bf2ac4a";
inline constexpr std::string_view kSkRm = "8057991eef8f1f1af18f4a9491d16a1ce333f695d4db8e38da75975c4478e0fb";
inline constexpr std::string_view kPkRm = "4310ee97d88cc1f088a5576c77ab0cf5c3ac797f3d95139c6c84b5429c59662a";
// The same bytes as kPkEm, since with this KEM the encapsulated key is the ephemeral public key
// itself.
inline constexpr std::string_view kEnc = "1afa08d3dec047a643885163f1180476fa7ddb54c6a8029ea33f95796bf2ac4a";
// Derived by HKDF from the X25519 result together with kEnc and kPkRm, so changing either public
// key changes it.
inline constexpr std::string_view kSharedSecret = "0bb6202e9deea7bd6d04b1f90d84b28bfff86969887a6487502c23681ad6ccda";
inline constexpr std::string_view kKey = "ad2744de8e17f4ebba575b3f5f5a8fa1f69c2a07f6e7500bc60ca6e3e3ec1c91";
// HPKE combines this with the message's sequence number by exclusive or. At number 0 it is used
// unchanged, so sealing once with kKey and this nonce gives kCiphertext.
inline constexpr std::string_view kBaseNonce = "5c4d98150661b848853b547f";
// Sequence number 0.
inline constexpr std::string_view kPlaintext = "4265617574792069732074727574682c20747275746820626561757479";
inline constexpr std::string_view kAad = "436f756e742d30";
// Ends with the 16-byte tag, unlike the ChaCha20-Poly1305 vector above: 29 bytes of plaintext
// become 45.
inline constexpr std::string_view kCiphertext =
    "1c5250d8034ec2b784ba2cfd69dbdb8af406cfe3ff938e131f0def8c8b60b4db21993c62ce81883d2dd1b51a28";
}  // namespace hpke

}  // namespace quarn::test::vectors
