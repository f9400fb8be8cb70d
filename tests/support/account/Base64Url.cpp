/*
 * Converts between standard base64 and the URL form by swapping two characters and the padding,
 * leaving the bit work to the base64 module.
 */
#include "support/account/Base64Url.hpp"

#include <algorithm>

namespace quarn::test::base64url {

std::string encode(std::span<const uint8_t> bytes) {
    std::string text = base64::encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::optional<Bytes> decode(std::string_view text) {
    // Full groups have four characters and a last one has two or three; a single leftover
    // character holds six bits, less than a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string standard;
    standard.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '+' || c == '/' || c == '=') return std::nullopt;
        standard += c == '-' ? '+' : c == '_' ? '/' : c;
    }
    while (standard.size() % 4 != 0) standard += '=';
    // "-_8" arrives here as "+/8=" and gives the bytes FB FF. "AB" is turned down, because its
    // byte 00 is spelled "AA".
    auto bytes = base64::decode(standard);
    // Reject texts whose unused trailing bits are set: each value has one spelling.
    if (bytes && encode(*bytes) != text) return std::nullopt;
    return bytes;
}

}  // namespace quarn::test::base64url
