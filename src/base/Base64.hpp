#pragma once

// Standard Base64 (RFC 4648 alphabet, padded), the stored form of byte data.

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

// Byte data as a Base64 string:
//     json::optional<Bytes, Base64Codec>(j, "interactionState")
struct Base64Codec {
    static Bytes decode(const Json& j);
    static Json encode(const Bytes& bytes) { return base64::encode(bytes); }
};

}  // namespace quarn
