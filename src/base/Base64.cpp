/*
 * Converts bytes to and from Base64 with OpenSSL's block functions, feeding them large inputs in
 * chunks because they take int lengths. The URL-safe variant only swaps two characters and handles
 * the padding around the standard functions, so validation happens in base64::decode() alone.
 * Base64Codec turns a failed decode into a JsonError.
 */
#include "base/Base64.hpp"

#include <openssl/evp.h>

namespace quarn {

namespace base64 {

namespace {

bool isAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string encode(std::span<const uint8_t> bytes) {
    // Four characters for every started group of three: 5 bytes give 4 * (7 / 3) = 8.
    // EVP_EncodeBlock also writes a closing zero, which after the last chunk falls on the string's
    // own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    if (bytes.empty()) return out;
    // EVP_EncodeBlock takes an int length; encode in chunks that are whole
    // groups of three so the pieces join without padding in between.
    constexpr size_t kChunk = 3 * (1 << 20);
    size_t written = 0;
    for (size_t offset = 0; offset < bytes.size(); offset += kChunk) {
        size_t n = std::min(kChunk, bytes.size() - offset);
        written += static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                       bytes.data() + offset, static_cast<int>(n)));
    }
    out.resize(written);
    return out;
}

std::optional<Bytes> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    // The length is a non-zero multiple of four here, so the second last character exists.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    // Checked up front because EVP_DecodeBlock itself skips leading white space. An '=' anywhere
    // but in the final padding fails here too.
    for (size_t i = 0; i < text.size() - padding; ++i)
        if (!isAlphabet(text[i])) return std::nullopt;
    if (text.empty()) return Bytes{};

    Bytes out(text.size() / 4 * 3);
    // A multiple of four, so no group is split and padding can occur only in the last chunk.
    // "TQ==" decodes to 3 bytes, of which the 2 for the padding are cut off below.
    constexpr size_t kChunk = 4 * (1 << 20);
    size_t written = 0;
    for (size_t offset = 0; offset < text.size(); offset += kChunk) {
        size_t n = std::min(kChunk, text.size() - offset);
        int got = EVP_DecodeBlock(out.data() + written, reinterpret_cast<const unsigned char*>(text.data() + offset),
                                  static_cast<int>(n));
        if (got < 0) return std::nullopt;
        written += static_cast<size_t>(got);
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    out.resize(written - padding);
    return out;
}

}  // namespace base64

namespace base64url {

std::string encode(std::span<const uint8_t> bytes) {
    std::string text = base64::encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return text;
}

std::optional<Bytes> decode(std::string_view text) {
    // "TQ" is padded to "TQ==" and decodes to one byte. A single left-over character, as in "A",
    // becomes "A===", which base64::decode() refuses because only two '=' count as padding.
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    while (standard.size() % 4 != 0) standard += '=';
    return base64::decode(standard);
}

}  // namespace base64url

Bytes Base64Codec::decode(const Json& j) {
    auto text = JsonCodec<std::string>::decode(j);
    if (auto bytes = base64::decode(text)) return std::move(*bytes);
    throw JsonError("expected Base64 data");
}

}  // namespace quarn
