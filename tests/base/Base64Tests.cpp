/*
 * Checks two Base64 forms over byte vectors: the standard one, whose decoder insists on exact
 * padding, and the URL one, which writes no padding but reads more than it writes. Malformed text
 * is expected to give an empty optional, while the JSON codec built on the standard form throws
 * instead.
 */
#include "base/Base64.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    // RFC 4648, section 10.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(base64::encode(bytesOf(plain)), encoded) << plain;
        EXPECT_EQ(base64::decode(encoded), bytesOf(plain)) << encoded;
    }
}

TEST(Base64, KeepsEveryByteValueAndLongInput) {
    Bytes all(256);
    // All 256 byte values together produce both "+" and "/", which the two searches below confirm,
    // so the round trip covers the alphabet's special characters.
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(base64::decode(base64::encode(all)), all);
    auto encoded = base64::encode(all);
    EXPECT_NE(encoded.find('+'), std::string::npos);
    EXPECT_NE(encoded.find('/'), std::string::npos);

    // Longer than the chunks the codec works in.
    Bytes big(7'000'001);
    // The added i / 7 keeps the pattern from simply repeating every 256 bytes, so a lost or
    // swapped chunk would show. The length is two more than a multiple of three, so the text also
    // ends in padding.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 + i / 7);
    EXPECT_EQ(base64::decode(base64::encode(big)), big);
}

TEST(Base64, RejectsAnythingButPaddedStandardText) {
    for (std::string_view bad : {"Zg", "Zg=", "Zm8", "Zm9vY", "Z===", "Zg=a", "=Zg=", "Zm 9v", "Zm9v\n", "Zm-_",
                                 "Zm9v====", "Zm=v"}) {
        EXPECT_EQ(base64::decode(bad), std::nullopt) << bad;
    }
}

TEST(Base64, JsonCodecNeedsABase64String) {
    EXPECT_EQ(Base64Codec::decode(Json("Zm9v")), bytesOf("foo"));
    EXPECT_EQ(Base64Codec::encode(bytesOf("foo")), Json("Zm9v"));
    // Three characters without their "=" are refused here just as by the plain decoder, but as an
    // exception.
    EXPECT_THROW(Base64Codec::decode(Json("Zm9")), JsonError);
    EXPECT_THROW(Base64Codec::decode(Json(12)), JsonError);
    EXPECT_THROW(Base64Codec::decode(Json::array()), JsonError);
}

TEST(Base64Url, EncodesWithoutPaddingInTheUrlAlphabet) {
    // 251, 255 are the bits 111110 111111 1111, filled up with two zeros: values 62, 63 and 60,
    // hence "-_8".
    const std::pair<Bytes, std::string_view> cases[] = {
        {{}, ""}, {{251, 255}, "-_8"}, {bytesOf("f"), "Zg"}, {bytesOf("fo"), "Zm8"}, {bytesOf("foo"), "Zm9v"},
        {{0xfb, 0xef, 0xbe}, "----"}, {{0xff, 0xff, 0xff}, "____"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64url::encode(bytes), text) << text;
        EXPECT_EQ(base64url::decode(text), bytes) << text;
    }
}

TEST(Base64Url, DecodesPaddedAndStandardFormsButNothingElse) {
    // Either alphabet is accepted, with or without padding, but padding that is present must be
    // right: "Zg==" passes while "Zg===" fails. Five characters fail because the fifth carries
    // only six bits.
    const std::pair<std::string_view, std::optional<Bytes>> cases[] = {
        {"-_8", Bytes{251, 255}},
        {"-_8=", Bytes{251, 255}},
        {"+/8=", Bytes{251, 255}},
        {"+/8", Bytes{251, 255}},
        {"Zg==", bytesOf("f")},
        {"Zg", bytesOf("f")},
        // One more than a multiple of four can hold no whole byte.
        {"Zm9vY", std::nullopt},
        {"-_8-_", std::nullopt},
        {"abcde", std::nullopt},
        {"-_ 8", std::nullopt},
        {"-_8\n", std::nullopt},
        {" -_8", std::nullopt},
        {"-_8.", std::nullopt},
        {"Z=g", std::nullopt},
        {"Zg===", std::nullopt},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(base64url::decode(text), bytes) << text;
}

}  // namespace
}  // namespace quarn
