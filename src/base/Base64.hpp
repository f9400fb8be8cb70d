#pragma once

// Standard Base64 (RFC 4648 alphabet, padded), the stored form of byte data,
// and its URL-safe variant.

#include "base/Json.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

using Bytes = std::vector<uint8_t>;

namespace base64 {

std::string encode(std::span<const uint8_t> bytes);

// Only the standard alphabet with its padding, length a multiple of four, no
// white space; anything else gives nothing.
std::optional<Bytes> decode(std::string_view text);

}  // namespace base64

// base64url (RFC 4648 section 5), the form of bytes in WebAuthn records.
namespace base64url {

// The URL alphabet, without padding.
std::string encode(std::span<const uint8_t> bytes);

// Accepts the URL or the standard alphabet, with or without padding; anything
// else (white space included) gives nothing.
std::optional<Bytes> decode(std::string_view text);

}  // namespace base64url

// Byte data as a Base64 string:
//     json::optional<Bytes, Base64Codec>(j, "interactionState")
struct Base64Codec {
    static Bytes decode(const Json& j);
    static Json encode(const Bytes& bytes) { return base64::encode(bytes); }
};

}  // namespace quarn
